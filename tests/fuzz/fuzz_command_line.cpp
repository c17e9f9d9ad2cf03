// The program's command line: any UTF-16 line splits without a crash into words of valid
// UTF-8, none of them holding the line's end (U+0000).
#include "command_line.h"

#include <cstdlib>
#include <string>

namespace {
bool validUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + size_t(length) > s.size())
            return false;
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80)
                return false;
        }
        i += size_t(length);
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string line(size / 2, u'\0');
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    for (const std::string& word : host::splitCommandLine(line)) {
        if (!validUtf8(word) || word.find('\0') != std::string::npos)
            std::abort();
    }
    return 0;
}

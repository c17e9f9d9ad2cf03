#include "process_command_line.h"

#include "host/command_line.h"

#include <windows.h>

#include <cwchar>

namespace host::windows {

std::vector<std::string> processCommandLineWords()
{
    const wchar_t* line = GetCommandLineW();
    if (!line)
        return {};
    // wchar_t is a UTF-16 code unit on Windows
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const std::wstring_view wide(line);
    const std::u16string text(wide.begin(), wide.end());
    return host::splitCommandLine(text);
}

} // namespace host::windows

/*
 * Splits a UTF-16 command line into UTF-8 words by Windows quoting rules, leaving out the program
 * name. The name is skipped under a simpler rule, in which backslashes have no meaning. The rest
 * is read in one pass that holds back each run of backslashes until the next character shows
 * whether they belong to a quote. Each word is converted only once complete.
 */
#include "command_line.h"

#include <optional>

namespace host {
namespace {

constexpr char16_t quote = u'"';
constexpr char16_t backslash = u'\\';

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// UTF-16 to UTF-8; nothing when the text holds an unpaired surrogate.
std::optional<std::string> toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isHighSurrogate(text[i])) {
            if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1]))
                return std::nullopt;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (isLowSurrogate(text[i])) {
            return std::nullopt;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Where the first word after the program name may begin.
std::size_t endOfProgramName(std::u16string_view line)
{
    // A name whose quote is never closed takes the whole line, leaving no words.
    if (!line.empty() && line.front() == quote) {
        const std::size_t closing = line.find(quote, 1);
        return closing == std::u16string_view::npos ? line.size() : closing + 1;
    }
    std::size_t i = 0;
    while (i < line.size() && !isBlank(line[i]))
        ++i;
    return i;
}

} // namespace

std::vector<std::string> splitCommandLine(std::u16string_view commandLine)
{
    const std::u16string_view line = commandLine.substr(0, commandLine.find(u'\0'));
    std::vector<std::string> words;
    std::size_t i = endOfProgramName(line);
    for (;;) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;

        std::u16string word;
        bool quoted = false;
        std::size_t backslashes = 0;
        for (; i < line.size(); ++i) {
            const char16_t c = line[i];
            if (c == backslash) {
                ++backslashes;
                continue;
            }
            if (c == quote) {
                // Backslashes before a quote count in pairs: three and a quote give one backslash
                // and a literal quote.
                word.append(backslashes / 2, backslash);
                if (backslashes % 2 == 1) {
                    word += quote;
                } else if (quoted && i + 1 < line.size() && line[i + 1] == quote) {
                    // A doubled quote inside quotes gives one literal quote and ends the quoted
                    // part, so "a""b c" splits after a"b.
                    word += quote;
                    quoted = false;
                    ++i;
                } else {
                    quoted = !quoted;
                }
                backslashes = 0;
                continue;
            }
            // Not followed by a quote, the held backslashes are ordinary text, as in C:\dir.
            // Adding them before the blank test keeps one that ends a word.
            word.append(backslashes, backslash);
            backslashes = 0;
            if (!quoted && isBlank(c))
                break;
            word += c;
        }
        word.append(backslashes, backslash);
        // A word with an unpaired surrogate becomes empty instead of vanishing, so later words
        // keep their positions.
        words.push_back(toUtf8(word).value_or(std::string()));
    }
    return words;
}

} // namespace host

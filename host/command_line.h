#pragma once

// The program's command line, split the way Windows' CommandLineToArgvW splits it.
// Plain C++20: no Windows or Qt header, so the rules are tested on every platform.

#include <string>
#include <string_view>
#include <vector>

namespace host {

// Splits a whole command line (the program name first) into words and returns the
// words after the program name, each converted from UTF-16 to UTF-8.
//
// The program name follows its own rules: when it begins with a quote it runs to the
// next quote, whatever lies between (a word may follow that quote at once); otherwise
// it runs to the first space or tab, quotes and backslashes included. The other words
// are separated by spaces and tabs only:
// - a quote starts or ends a quoted part, in which spaces and tabs are kept;
// - 2n backslashes before a quote give n backslashes, and the quote acts as above;
// - 2n+1 backslashes before a quote give n backslashes and a literal quote;
// - backslashes anywhere else are kept as they are;
// - inside a quoted part, two quotes in a row give one literal quote and end the
//   quoted part.
// A word that is not valid UTF-16 (an unpaired surrogate) becomes an empty text. The
// line ends at its first U+0000, as it does for the system.
std::vector<std::string> splitCommandLine(std::u16string_view commandLine);

} // namespace host

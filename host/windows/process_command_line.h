#pragma once

#include <string>
#include <vector>

namespace host::windows {

// The words after the program name on this process's UTF-16 command line, as UTF-8
// (host::splitCommandLine); a word that is not valid UTF-16 is an empty text.
std::vector<std::string> processCommandLineWords();

} // namespace host::windows

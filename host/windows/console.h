#pragma once

namespace host::windows {

// Gives the program's log lines a console. The program is a GUI program and starts
// without one: it attaches to its parent's console (started from a terminal) or, when
// it has none and a debugger is present, creates its own. Standard output and
// standard error then go to that console ("CONOUT$"), unless the parent redirected
// them to a file or a pipe, which are kept; a stream that cannot be reopened gets its
// descriptor duplicated onto 1 (2 for standard error). The C++ streams are kept in
// step with the C ones. Returns whether a console is attached.
bool attachConsoleForLogs();

} // namespace host::windows

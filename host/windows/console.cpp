#include "console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace host::windows {
namespace {

// Whether the parent gave this standard handle a file or a pipe of its own.
bool redirected(DWORD standardHandle)
{
    const HANDLE handle = GetStdHandle(standardHandle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

void sendToConsole(FILE* stream, int descriptor)
{
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stream), descriptor);
}

} // namespace

bool attachConsoleForLogs()
{
    // looked at before attaching, which may replace the standard handles
    const bool outputRedirected = redirected(STD_OUTPUT_HANDLE);
    const bool errorRedirected = redirected(STD_ERROR_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !(IsDebuggerPresent() && AllocConsole()))
        return false;
    // log lines are UTF-8
    SetConsoleOutputCP(CP_UTF8);
    if (!outputRedirected)
        sendToConsole(stdout, 1);
    if (!errorRedirected)
        sendToConsole(stderr, 2);
    std::ios::sync_with_stdio();
    return true;
}

} // namespace host::windows

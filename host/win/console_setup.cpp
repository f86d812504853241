#include "console_setup.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

// Whether the C runtime's descriptor has nothing to write to: it started without a
// handle for it (-2), or the handle is not one.
bool IsMissingOrInvalid(int descriptor)
{
    const intptr_t handle = _get_osfhandle(descriptor);
    if (handle == -1 || handle == -2 || handle == 0)
        return true;
    return GetFileType(reinterpret_cast<HANDLE>(handle)) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

// Points the descriptor, the system's standard handle and the C stream at the console.
void ReopenOnConsole(int descriptor, DWORD standardHandle, FILE* stream)
{
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
    if (opened < 0) {
        CloseHandle(console);
        return;
    }
    if (opened != descriptor) {
        _dup2(opened, descriptor);
        _close(opened);
    }
    SetStdHandle(standardHandle, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
    // The stream has a descriptor of its own: the runtime cannot hand it a given one.
    FILE* reopened = nullptr;
    freopen_s(&reopened, "CONOUT$", "w", stream);
}

// A stream started on a file or a pipe keeps it; only those with nowhere to go get
// the console.
void ReopenMissingOutputOnConsole()
{
    if (IsMissingOrInvalid(1))
        ReopenOnConsole(1, STD_OUTPUT_HANDLE, stdout);
    if (IsMissingOrInvalid(2))
        ReopenOnConsole(2, STD_ERROR_HANDLE, stderr);
}

} // namespace

void AttachConsoleOrOpenForDebugger()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS) || (IsDebuggerPresent() && AllocConsole()))
        ReopenMissingOutputOnConsole();
}

// The handle table behind HANDLE values on Linux: each handle names one
// kernel object (an open file or a thread) and CloseHandle releases it.
#pragma once

#include "platform/system/win_api.h"

enum class HandleKind { File, Thread };

// A new handle for the descriptor fd (-1 for a thread), or
// INVALID_HANDLE_VALUE when none is free.
HANDLE NewHandle(HandleKind kind, int fd);

// The descriptor behind handle if it is an open handle of that kind, else -1.
int HandleFd(HANDLE handle, HandleKind kind);

// Handles open: files and threads whose handle is not closed (as Windows'
// GetProcessHandleCount counts them).
int OpenHandles();

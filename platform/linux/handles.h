// The handle table behind HANDLE values on Linux: each handle names one
// kernel object (today an open file) and CloseHandle releases it.
#pragma once

#include "platform/linux/win_api.h"

enum class HandleKind { File };

// A new handle for the descriptor fd, or INVALID_HANDLE_VALUE when none is free.
HANDLE NewHandle(HandleKind kind, int fd);

// The descriptor behind handle if it is an open handle of that kind, else -1.
int HandleFd(HANDLE handle, HandleKind kind);

// The operating-system calls the player makes. On Windows these are the
// system's own; on Linux our layer in platform/linux provides the same calls
// with the behaviour the player relies on.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/linux/win_api.h"
#endif

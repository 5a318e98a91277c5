// The operating-system calls the player makes. On Windows these are the
// system's own; on Linux our stand-ins in platform/system provide the same calls
// with the behaviour the player relies on.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/system/win_api.h"
#endif

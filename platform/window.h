// The window calls the program makes: the dialog manager, message boxes,
// icons and common controls. On Windows these are the system's own.
#pragma once

#include "platform/platform.h"

#ifdef _WIN32
#include <commctrl.h>
#endif

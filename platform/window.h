// The window calls the program makes: the dialog manager, message boxes,
// icons and common controls. On Windows these are the system's own; on
// Linux our layer provides them (platform/window/window_api.h, drawn with GTK
// in the library brantwell_window).
#pragma once

#include "platform/platform.h"

#ifdef _WIN32
#include <commctrl.h>
#else
#include "platform/window/window_api.h"
#endif

// What the GTK parts of the window calls share among themselves. Only the
// files of the library brantwell_window include it.
#pragma once

// First, so that GLib keeps the TRUE and FALSE of Windows (1 and 0).
#include "platform/window/window_api.h"

#include <gtk/gtk.h>

// Whether GTK was started on a display (by the program's main).
bool WindowSystemReady();

// A text of the program's code page as UTF-8, as GTK takes texts; UTF-8 is
// kept as it is. Free it with g_free.
gchar* TextFromProgram(const char* text);

// The program's code page from here on: the one of the character set its
// dialog's font names, as a Windows system of that language reads the
// program's texts. Windows-1252 until a dialog names one.
void UseCodePageOfCharset(uint8_t charset);

// The picture of an icon; borrowed, null for a null icon.
GdkPixbuf* IconPixbuf(HICON icon);

// The BITMAP resource `number` of the program as a new picture, or null.
GdkPixbuf* LoadBitmapPixbuf(HINSTANCE instance, uint16_t number);

// Runs the main loop until *done is set by one of its handlers. Loops nest:
// an outer loop whose flag is set ends after the inner ones have ended.
void RunModalLoop(const bool* done);

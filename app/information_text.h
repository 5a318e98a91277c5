// The text of the information box that the "?" button shows.
#pragma once

// Holds one null-terminated string, joined by the compiler from adjacent literals, that the dialog
// passes to MessageBoxA, and checks its size during compilation.
constexpr char INFORMATION_TEXT[] =
    "Brantwell plays a piece of music for as long as\r\n"
    "this window stays open.\r\n"
    "\r\n"
    "The song is an Extended Module (XM) of its own:\r\n"
    "twelve channels of instruments made in code, mixed\r\n"
    "live by the program's own module player at\r\n"
    "44,100 Hz in 16-bit stereo, looping without end.\r\n"
    "Nothing is read from disk, and nothing written to it.\r\n"
    "\r\n"
    "To move the window, press the left mouse button\r\n"
    "anywhere on the picture or on the empty frame\r\n"
    "below it, and drag it to wherever you want it.\r\n"
    "\r\n"
    "To stop the music and leave, press Close, or press\r\n"
    "Alt+F4 on the keyboard.\r\n"
    "\r\n"
    "Brantwell: one small window, and one long song.";

// Counts each \r\n as two characters and leaves out the terminating null, hence the minus 1 below:
// the first line gives 47 + 2 = 49. Any edit that changes the text's length must change this
// number too, or the build stops.
constexpr int INFORMATION_LENGTH = 600;
static_assert(sizeof INFORMATION_TEXT - 1 == INFORMATION_LENGTH, "the information text is 600 characters");

// What the tools need of the system around them, the same on both builds: a
// steady clock, whether a standard stream is a terminal, keys read from the
// terminal one at a time without echo, and a flag raised by Ctrl+C or a
// request to end (SIGINT, SIGTERM; on Windows the console's Ctrl+C and
// Ctrl+Break). On Linux the terminal is put in raw mode, no line editing
// and no echo, and put back on every way out; on Windows the console's own
// key reading (_kbhit, _getch) needs no mode.
#pragma once

#include <cstdint>

// Milliseconds on a steady clock.
double NowMilliseconds();

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();
// Whether the file named is a terminal (/dev/tty, /dev/stdout on one; a console on Windows).
bool IsTerminal(const char* path);

// The width of the terminal standard output or standard error shows, in
// characters; 0 when the stream is no terminal or the width is unknown.
// Read anew at every call, so that a change of size is seen at once.
int StandardOutputColumns();
int StandardErrorColumns();

// Catches SIGINT, SIGTERM, SIGHUP and SIGPIPE (a reader of a pipe gone
// away; on Windows Ctrl+C, Ctrl+Break and closing), which from then on only
// raise the flag EndRequested reads.
void CatchEndRequests();
bool EndRequested();
// Ends the process as the request caught would have, after the tool has
// put away what it must: killed by the same signal where there are signals.
[[noreturn]] void EndAsRequested();

// Keys on the terminal: KeysStart puts it in raw mode (false when standard
// input is no terminal); NextKey gives a key pressed (a character, or one of
// the arrow keys below), or -1 when none is waiting; KeysStop puts the
// terminal back as it was. The mode is put back also when the process ends
// by exit() or a request caught above.
enum ArrowKey { KEY_UP = 0x101, KEY_DOWN, KEY_RIGHT, KEY_LEFT };
bool KeysStart();
int NextKey();
void KeysStop();

// Sleeps for about ms milliseconds.
void SleepMilliseconds(int ms);

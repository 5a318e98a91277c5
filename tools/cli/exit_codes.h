// The exit codes of the command-line tools (brantwell-render, -play, -info):
// one list for all of them, kept in step with docs/tools.md; the manual
// pages take their exit codes from the comments here (tools/scripts/make-manual).
#pragma once

constexpr int EXIT_DONE = 0;     // done, or --help or --version answered
constexpr int EXIT_REFUSED = 1;  // the module does not load or cannot be played; the reason is printed
constexpr int EXIT_USAGE = 2;    // the command line is not understood
constexpr int EXIT_FILE = 3;     // a file cannot be opened, created or written
constexpr int EXIT_DEVICE = 4;   // the sound device is missing or busy

// The one command-line reader of the three tools, as users of their peers
// expect it: long options as --name=value or --name value, short ones as
// -t value or -tvalue, flags grouped (-lq), "--" ending the options, "-"
// an operand (standard input or output). --help (or -h, also among grouped
// flags: -lh) prints the usage and
// what the tool does to standard output, and --version the tool's name and
// the project's version; either then ends the tool with exit code 0,
// whatever else is on the command line. A wrong command line is said in one
// line on standard error, naming the problem, with the usage: exit code 2.
#pragma once

#include <cstdint>

struct ToolText {
  const char* name;     // "brantwell-render"
  const char* usage;    // "usage: brantwell-render MODULE.xm -o OUT.wav ..."
  const char* details;  // what the tool does and what each option means
};

struct ToolOption {
  const char* longName;   // "seconds", given as --seconds
  char shortName;         // 't', given as -t; 0 for none
  const char* valueName;  // "S" when the option takes a value; null for a flag
};

constexpr int MAX_TOOL_OPTIONS = 16;

// What the command line says: for each option, in the order of the tool's
// list, its value (a flag given: ""), or null when it is not given; and the
// operands, in their order.
struct ToolCommandLine {
  const char* values[MAX_TOOL_OPTIONS];
  char** operands;
  int operandCount;
};

enum CommandLineRead { LINE_READ, LINE_ANSWERED, LINE_WRONG };

// Reads the command line. LINE_ANSWERED once --help or --version is
// answered; LINE_WRONG once the problem is said. The operands are gathered
// at the front of argv (after argv[0]), where line->operands points.
CommandLineRead ReadCommandLine(int argc, char** argv, const ToolText& tool, const ToolOption* options,
                                int optionCount, ToolCommandLine* line);

// Flushes standard output before the tool exits: a failed write there (a
// full disk, a closed descriptor) is said, "TOOL: standard output: cannot
// write the file: REASON" (the reason when the system still gives it), and exits with EXIT_FILE unless status already
// is a failure's. The exit code.
int CheckStandardOutput(const ToolText& tool, int status);

// Says a problem with the command line: "TOOL: PROBLEM; USAGE", one line.
void ComplainUsage(const ToolText& tool, const char* problem, const char* what);

// A positive decimal number of seconds, taken exactly from its digits, as
// frames rounded to the nearest (halves up); false when the text is not
// one or it is above maxFrames.
bool ReadSeconds(const char* text, int64_t maxFrames, int64_t* frames);
// The same at rate frames a second.
bool ReadSecondsAt(const char* text, int32_t rate, int64_t maxFrames, int64_t* frames);

// A number of seconds that ReadSecondsAt took as no frame at all (below half
// a frame), said: "OPTION TEXT rounds to no frame at all (a frame is 1/RATE
// s)", with the usage.
void ComplainNoFrame(const ToolText& tool, const char* option, const char* text, int32_t rate);

// A time into a song, at least 0: seconds as above (90.5), or minutes and
// seconds (1:30.5), with hours before them (1:02:03); the fields after a
// colon are two digits below 60. Frames at rate, rounded to the nearest;
// false when the text is not one or it is above maxFrames.
bool ReadTime(const char* text, int32_t rate, int64_t maxFrames, int64_t* frames);

// A whole number in decimal digits alone (no sign), from low to high.
bool ReadWhole(const char* text, int64_t low, int64_t high, int64_t* value);

// A decimal number with an optional sign (-6, +3.5, .5), from low to high.
bool ReadDecimal(const char* text, double low, double high, double* value);

// Channel numbers from 1 to highest, comma-separated, each one a number or a
// range (1,3,5-8): bit n - 1 set for channel n. False when the text is not
// such a list.
bool ReadChannels(const char* text, int highest, uint32_t* channels);

// The word for n things: one when n is 1, else many ("1 channel", "2 channels").
inline const char* PluralOf(int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Frames as m:ss, or h:mm:ss from an hour on, rounded to the nearest
// second (halves up), as players show a song's length.
void FormatDuration(int64_t frames, char* text, int size);
// The same for frames at rate frames a second.
void FormatDurationAt(int64_t frames, int32_t rate, char* text, int size);
// The same rounded down, for a limit: what is shown is never beyond it.
void FormatLimitAt(int64_t frames, int32_t rate, char* text, int size);

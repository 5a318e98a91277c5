#include "tools/cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <brantwell/engine.h>

#include "tools/cli/exit_codes.h"

#ifndef BRANTWELL_VERSION
#error "the build passes the project's version as BRANTWELL_VERSION"
#endif

namespace {

constexpr const char* END_OF_OPTIONS = "--";
// Decimals of a number of seconds taken exactly; 10^12 × 2 × 44,100 still fits in 64 bits.
constexpr int MAX_SECOND_DECIMALS = 12;
constexpr int64_t TenTo(int n) { return n == 0 ? 1 : 10 * TenTo(n - 1); }
constexpr int64_t MAX_SECOND_SCALE = TenTo(MAX_SECOND_DECIMALS);
constexpr int64_t SECONDS_PER_MINUTE = 60;
constexpr int64_t SECONDS_PER_HOUR = 3600;
constexpr int MAX_CLOCK_FIELDS = 3;    // hours, minutes and seconds
constexpr int CLOCK_FIELD_DIGITS = 2;  // minutes and seconds after a colon
constexpr int MAX_DECIMAL_CHARACTERS = 24;
constexpr int MAX_PROBLEM_CHARACTERS = 160;

bool Is(const char* argument, const char* name) { return std::strcmp(argument, name) == 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char HELP_FLAG = 'h';

// --help, or -h alone or among flags grouped (-lh); not an h that is a
// short option's value (-oh).
bool AsksForHelp(const char* argument, const ToolOption* options, int optionCount) {
  if (Is(argument, "--help")) return true;
  if (argument[0] != '-' || argument[1] == '-') return false;
  for (const char* at = argument + 1; *at != '\0'; at++) {
    if (*at == HELP_FLAG) return true;
    for (int k = 0; k < optionCount; k++)
      if (options[k].shortName == *at && options[k].valueName != nullptr) return false;  // the rest is its value
  }
  return false;
}

// --help, -h or --version before any "--": the first one is answered.
bool AnsweredHelpOrVersion(int argc, char** argv, const ToolText& tool, const ToolOption* options, int optionCount) {
  for (int i = 1; i < argc && !Is(argv[i], END_OF_OPTIONS); i++) {
    if (AsksForHelp(argv[i], options, optionCount)) {
      std::printf("%s\n%s", tool.usage, tool.details);
      return true;  // flushed by the tool's CheckStandardOutput, which says a failure
    }
    if (Is(argv[i], "--version")) {
      std::printf("%s %s\n", tool.name, BRANTWELL_VERSION);
      return true;  // flushed by the tool's CheckStandardOutput, which says a failure
    }
  }
  return false;
}

// Where the reader stands: the arguments, the tool's options, the result.
struct Reader {
  int argc;
  char** argv;
  int next;  // the argument to read next
  const ToolText* tool;
  const ToolOption* options;
  int optionCount;
  ToolCommandLine* line;
};

bool Wrong(const Reader& r, const char* problem, const char* what) {
  ComplainUsage(*r.tool, problem, what);
  return false;
}

// Sets option k's value; a value option given twice is a mistake.
bool Give(const Reader& r, int k, const char* value, const char* spelled) {
  // Null marks an option not given yet, so the values must be cleared before the walk. A flag may
  // be repeated.
  if (r.options[k].valueName != nullptr && r.line->values[k] != nullptr) return Wrong(r, "repeated option", spelled);
  r.line->values[k] = value;
  return true;
}

// The value after the option spelled (the next argument), or a complaint.
bool TakeNext(Reader* r, int k, const char* spelled) {
  // The next argument is taken whatever it looks like: after -t, even "--" becomes the value and
  // does not end the options.
  if (r->next >= r->argc) return Wrong(*r, "missing value after", spelled);
  return Give(*r, k, r->argv[r->next++], spelled);
}

// --name, --name=value or --name value.
bool ReadLong(Reader* r, char* argument) {
  const char* name = argument + 2;
  char* equals = std::strchr(argument + 2, '=');
  // In --seconds=5 the name is the 7 characters before the equals sign. Length and characters must
  // both match, so --sec does not stand for --seconds.
  size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
  for (int k = 0; k < r->optionCount; k++) {
    const ToolOption& option = r->options[k];
    if (std::strlen(option.longName) != length || std::strncmp(option.longName, name, length) != 0) continue;
    if (option.valueName == nullptr) return equals == nullptr ? Give(*r, k, "", argument) : Wrong(*r, "no value is taken by", argument);
    if (equals != nullptr) return Give(*r, k, equals + 1, argument);
    return TakeNext(r, k, argument);
  }
  // This cuts the string in argv itself, which is harmless to the walk because the complaint ends
  // it.
  if (equals != nullptr) *equals = '\0';  // the option's name alone in the message
  return Wrong(*r, "unknown option", argument);
}

// A flag written with a value, -v=yes, named as the long ones are: "no
// value is taken by -v=yes".
bool FlagGivenAValue(const Reader& r, const char* at) {
  char spelled[MAX_PROBLEM_CHARACTERS];
  std::snprintf(spelled, sizeof spelled, "-%.100s", at);
  return Wrong(r, "no value is taken by", spelled);
}

// -x, -xVALUE, -x VALUE, or flags together: -lq.
bool ReadShort(Reader* r, const char* argument) {
  for (const char* at = argument + 1; *at != '\0'; at++) {
    int k = 0;
    while (k < r->optionCount && r->options[k].shortName != *at) k++;
    char spelled[3] = {'-', *at, '\0'};
    if (k == r->optionCount) return Wrong(*r, "unknown option", spelled);
    if (r->options[k].valueName == nullptr) {
      if (at[1] == '=') return FlagGivenAValue(*r, at);
      if (!Give(*r, k, "", spelled)) return false;
      continue;
    }
    if (at[1] != '\0') return Give(*r, k, at + 1, spelled);
    return TakeNext(r, k, spelled);
  }
  return true;
}

}  // namespace

int CheckStandardOutput(const ToolText& tool, int status) {
  errno = 0;
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return status;
  int error = errno;  // 0 when the failure came in an earlier write, its reason gone
  std::fprintf(stderr, "%s: standard output: cannot write the file%s%s\n", tool.name, error != 0 ? ": " : "",
               error != 0 ? std::strerror(error) : "");
  return status != 0 ? status : EXIT_FILE;
}

void ComplainUsage(const ToolText& tool, const char* problem, const char* what) {
  std::fprintf(stderr, "%s: %s %s; %s\n", tool.name, problem, what, tool.usage);
}

void ComplainNoFrame(const ToolText& tool, const char* option, const char* text, int32_t rate) {
  char problem[MAX_PROBLEM_CHARACTERS], frame[MAX_PROBLEM_CHARACTERS];
  std::snprintf(problem, sizeof problem, "%s %.40s rounds to", option, text);
  std::snprintf(frame, sizeof frame, "no frame at all (a frame is 1/%d s)", static_cast<int>(rate));
  ComplainUsage(tool, problem, frame);
}

CommandLineRead ReadCommandLine(int argc, char** argv, const ToolText& tool, const ToolOption* options,
                                int optionCount, ToolCommandLine* line) {
  if (AnsweredHelpOrVersion(argc, argv, tool, options, optionCount)) return LINE_ANSWERED;
  for (int k = 0; k < MAX_TOOL_OPTIONS; k++) line->values[k] = nullptr;
  line->operands = argv + 1;
  line->operandCount = 0;
  Reader r{argc, argv, 1, &tool, options, optionCount, line};
  bool optionsEnded = false;
  while (r.next < argc) {
    char* argument = argv[r.next++];
    bool read = true;
    if (optionsEnded || argument[0] != '-' || argument[1] == '\0') line->operands[line->operandCount++] = argument;
    else if (Is(argument, END_OF_OPTIONS)) optionsEnded = true;
    else if (argument[1] == '-') read = ReadLong(&r, argument);
    else read = ReadShort(&r, argument);
    if (!read) return LINE_WRONG;
  }
  return LINE_READ;
}

namespace {

// A fraction's digits after the point at *at (which is left after them),
// as fraction / scale; false when there are more than MAX_SECOND_DECIMALS.
bool ScanFraction(const char** at, int64_t* fraction, int64_t* scale, bool* digits) {
  *fraction = 0;
  *scale = 1;
  if (**at != '.') return true;
  for ((*at)++; IsDigit(**at); (*at)++) {
    if (*scale == MAX_SECOND_SCALE) return false;
    *fraction = *fraction * 10 + (**at - '0');
    *scale *= 10;
    *digits = true;
  }
  return true;
}

// Whole seconds and a fraction of one as frames at rate, halves rounded up.
int64_t FramesOf(int64_t whole, int64_t fraction, int64_t scale, int32_t rate) {
  return whole * rate + (2 * fraction * rate + scale) / (2 * scale);
}

}  // namespace

bool ReadSeconds(const char* text, int64_t maxFrames, int64_t* frames) {
  return ReadSecondsAt(text, MUSIC_RATE_DEVICE, maxFrames, frames);
}

bool ReadSecondsAt(const char* text, int32_t rate, int64_t maxFrames, int64_t* frames) {
  const int64_t maxWhole = maxFrames / rate;
  int64_t whole = 0, fraction, scale;
  const char* at = text;
  for (; IsDigit(*at); at++) {
    whole = whole * 10 + (*at - '0');
    if (whole > maxWhole) return false;
  }
  bool digits = at != text;
  if (!ScanFraction(&at, &fraction, &scale, &digits)) return false;
  if (*at != '\0' || !digits || (whole == 0 && fraction == 0)) return false;
  *frames = FramesOf(whole, fraction, scale, rate);
  return *frames <= maxFrames;
}

bool ReadTime(const char* text, int32_t rate, int64_t maxFrames, int64_t* frames) {
  const int64_t maxWhole = maxFrames / rate;
  int64_t whole = 0;
  const char* at = text;
  bool digits = false;
  for (int field = 0;; field++) {
    const char* start = at;
    int64_t value = 0;
    for (; IsDigit(*at); at++) {
      value = value * 10 + (*at - '0');
      if (value > maxWhole) return false;
    }
    if (field > 0 && (at - start != CLOCK_FIELD_DIGITS || value >= SECONDS_PER_MINUTE)) return false;
    digits = digits || at != start;
    whole = whole * SECONDS_PER_MINUTE + value;
    if (whole > maxWhole) return false;
    if (*at != ':') break;
    if (field + 1 == MAX_CLOCK_FIELDS || at == start) return false;
    at++;
  }
  int64_t fraction, scale;
  if (!ScanFraction(&at, &fraction, &scale, &digits)) return false;
  if (*at != '\0' || !digits) return false;
  *frames = FramesOf(whole, fraction, scale, rate);
  return *frames <= maxFrames;
}

bool ReadWhole(const char* text, int64_t low, int64_t high, int64_t* value) {
  int64_t n = 0;
  const char* at = text;
  for (; IsDigit(*at); at++) {
    n = n * 10 + (*at - '0');
    if (n > high) return false;
  }
  if (at == text || *at != '\0' || n < low) return false;
  *value = n;
  return true;
}

bool ReadDecimal(const char* text, double low, double high, double* value) {
  const char* at = text;
  if (*at == '+' || *at == '-') at++;
  bool digits = false;
  for (; IsDigit(*at); at++) digits = true;
  if (*at == '.')
    for (at++; IsDigit(*at); at++) digits = true;
  if (*at != '\0' || !digits || at - text > MAX_DECIMAL_CHARACTERS) return false;
  double n = std::strtod(text, nullptr);  // the digits checked above are all it reads
  if (!(n >= low && n <= high)) return false;
  *value = n;
  return true;
}

bool ReadChannels(const char* text, int highest, uint32_t* channels) {
  uint32_t bits = 0;
  const char* at = text;
  for (;;) {
    int64_t first = 0, last;
    const char* start = at;
    for (; IsDigit(*at) && first <= highest; at++) first = first * 10 + (*at - '0');
    if (at == start || first < 1 || first > highest) return false;
    last = first;
    if (*at == '-') {
      start = ++at;
      for (last = 0; IsDigit(*at) && last <= highest; at++) last = last * 10 + (*at - '0');
      if (at == start || last < first || last > highest) return false;
    }
    for (int64_t n = first; n <= last; n++) bits |= 1u << (n - 1);
    if (*at == '\0') break;
    if (*at != ',') return false;
    at++;
  }
  *channels = bits;
  return true;
}

namespace {

void FormatSeconds(int64_t seconds, char* text, int size) {
  int64_t hours = seconds / SECONDS_PER_HOUR;
  int minutes = static_cast<int>(seconds % SECONDS_PER_HOUR / SECONDS_PER_MINUTE);
  int rest = static_cast<int>(seconds % SECONDS_PER_MINUTE);
  if (hours > 0) std::snprintf(text, static_cast<size_t>(size), "%d:%02d:%02d", static_cast<int>(hours), minutes, rest);
  else std::snprintf(text, static_cast<size_t>(size), "%d:%02d", minutes, rest);
}

}  // namespace

void FormatDuration(int64_t frames, char* text, int size) { FormatDurationAt(frames, MUSIC_RATE_DEVICE, text, size); }

void FormatDurationAt(int64_t frames, int32_t rate, char* text, int size) {
  FormatSeconds(rate > 0 && frames > 0 ? (frames + rate / 2) / rate : 0, text, size);
}

void FormatLimitAt(int64_t frames, int32_t rate, char* text, int size) {
  FormatSeconds(rate > 0 && frames > 0 ? frames / rate : 0, text, size);
}

/*
 * Turns argv into option values and operands for a tool, and converts between frame counts and
 * text. ReadCommandLine first looks for a help or version request, then clears the values and
 * walks argv once, passing options to ReadLong or ReadShort. Both store values through Give and
 * report mistakes through Wrong, whose false ends the walk. A Reader carries the position, so an
 * option can take the argument after it. Values and operands point into argv, which must outlive
 * the result.
 */
#include "tools/cli/command_line.h"

#include <cstdio>
#include <cstring>

#include "base/output_format.h"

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

bool Is(const char* argument, const char* name) { return std::strcmp(argument, name) == 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// --help, -h or --version before any "--": the first one is answered.
bool AnsweredHelpOrVersion(int argc, char** argv, const ToolText& tool) {
  // The scan knows nothing of the tool's options, so a -h standing where an option's value would
  // be is answered too, while one grouped with other flags is not.
  for (int i = 1; i < argc && !Is(argv[i], END_OF_OPTIONS); i++) {
    if (Is(argv[i], "--help") || Is(argv[i], "-h")) {
      std::printf("%s\n%s", tool.usage, tool.details);
      std::fflush(stdout);
      return true;
    }
    if (Is(argv[i], "--version")) {
      std::printf("%s %s\n", tool.name, BRANTWELL_VERSION);
      std::fflush(stdout);
      return true;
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

// -x, -xVALUE, -x VALUE, or flags together: -lq.
bool ReadShort(Reader* r, const char* argument) {
  for (const char* at = argument + 1; *at != '\0'; at++) {
    // An option without a short name holds 0, which *at cannot be inside the loop, so it is not
    // matched here.
    int k = 0;
    while (k < r->optionCount && r->options[k].shortName != *at) k++;
    char spelled[3] = {'-', *at, '\0'};
    if (k == r->optionCount) return Wrong(*r, "unknown option", spelled);
    if (r->options[k].valueName == nullptr) {
      if (!Give(*r, k, "", spelled)) return false;
      continue;
    }
    // A value option ends its group: -vt5 gives the flag v, then t with the value "5".
    if (at[1] != '\0') return Give(*r, k, at + 1, spelled);
    return TakeNext(r, k, spelled);
  }
  return true;
}

}  // namespace

void ComplainUsage(const ToolText& tool, const char* problem, const char* what) {
  std::fprintf(stderr, "%s: %s %s; %s\n", tool.name, problem, what, tool.usage);
}

CommandLineRead ReadCommandLine(int argc, char** argv, const ToolText& tool, const ToolOption* options,
                                int optionCount, ToolCommandLine* line) {
  if (AnsweredHelpOrVersion(argc, argv, tool)) return LINE_ANSWERED;
  // The values are indexed by an option's place in the list, so optionCount must not exceed
  // MAX_TOOL_OPTIONS.
  for (int k = 0; k < MAX_TOOL_OPTIONS; k++) line->values[k] = nullptr;
  line->operands = argv + 1;
  line->operandCount = 0;
  Reader r{argc, argv, 1, &tool, options, optionCount, line};
  bool optionsEnded = false;
  while (r.next < argc) {
    char* argument = argv[r.next++];
    bool read = true;
    // Operands are packed into argv over arguments already read. The write place cannot overtake
    // r.next, since each argument adds at most one operand. An empty argument counts as an
    // operand.
    if (optionsEnded || argument[0] != '-' || argument[1] == '\0') line->operands[line->operandCount++] = argument;
    else if (Is(argument, END_OF_OPTIONS)) optionsEnded = true;
    else if (argument[1] == '-') read = ReadLong(&r, argument);
    else read = ReadShort(&r, argument);
    if (!read) return LINE_WRONG;
  }
  return LINE_READ;
}

bool ReadSeconds(const char* text, int64_t maxFrames, int64_t* frames) {
  const int64_t maxWhole = maxFrames / OUTPUT_RATE;
  int64_t whole = 0, fraction = 0, scale = 1;
  const char* at = text;
  for (; IsDigit(*at); at++) {
    whole = whole * 10 + (*at - '0');
    // Checked after every digit, so a long row of digits is refused before whole can overflow.
    if (whole > maxWhole) return false;
  }
  bool digits = at != text;
  if (*at == '.') {
    for (at++; IsDigit(*at); at++) {
      if (scale == MAX_SECOND_SCALE) return false;
      fraction = fraction * 10 + (*at - '0');
      scale *= 10;
      digits = true;
    }
  }
  // Refuses text without digits, such as "" or ".", and a value of zero; "5." and ".5" both pass.
  // Adding scale before dividing by 2 * scale rounds halves up: at 44,100 frames a second, ".5"
  // gives (441,000 + 10) / 20 = 22,050.
  if (*at != '\0' || !digits || (whole == 0 && fraction == 0)) return false;
  *frames = whole * OUTPUT_RATE + (2 * fraction * OUTPUT_RATE + scale) / (2 * scale);
  // The whole seconds may be within the limit and the fraction still pass it. *frames has been
  // written even when this returns false.
  return *frames <= maxFrames;
}

void FormatDuration(int64_t frames, char* text, int size) {
  int64_t seconds = frames / OUTPUT_RATE;
  int64_t hours = seconds / SECONDS_PER_HOUR;
  int minutes = static_cast<int>(seconds % SECONDS_PER_HOUR / SECONDS_PER_MINUTE);
  int rest = static_cast<int>(seconds % SECONDS_PER_MINUTE);
  // 3,725 seconds print as 1:02:05 and 125 seconds as 2:05; snprintf cuts the text to fit size.
  if (hours > 0) std::snprintf(text, static_cast<size_t>(size), "%d:%02d:%02d", static_cast<int>(hours), minutes, rest);
  else std::snprintf(text, static_cast<size_t>(size), "%d:%02d", minutes, rest);
}

// brantwell-render MODULE.xm -o OUT.wav [--seconds S] [--trace TRACE.csv]:
// plays a module through the output stream, block after block exactly as a
// sound device would be fed, into a WAV file (or standard output, -o -).
// Without --seconds the song is played once through: the output ends where
// playback comes back to a row it has already played. --trace lists every
// tick played.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "player/tool_access.h"
#include "tools/cli/command_line.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_file.h"
#include "tools/cli/wav_file.h"

static const char* const USAGE = "usage: brantwell-render MODULE.xm -o OUT.wav [--seconds S] [--trace TRACE.csv]";
static const ToolText TOOL = {
    "brantwell-render", USAGE,
    "Renders an XM module as the player plays it into a 44,100 Hz 16-bit stereo WAV file,\n"
    "once through the song, or for S seconds.\n"
    "  -o OUT.wav         the WAV file; - writes it to standard output (brantwell-render song.xm -o - | aplay)\n"
    "  --seconds S        render exactly S seconds (a decimal number), looping as the player does\n"
    "  --trace TRACE.csv  a CSV line per tick played: frame,order,pattern,row,tick,speed,bpm\n"
    "  --help, --version  this text; the version\n"};
static const char* const TRACE_HEADER = "frame,order,pattern,row,tick,speed,bpm\n";

constexpr int64_t ONCE_THROUGH_CAP_SECONDS = 30 * 60;
constexpr int64_t ONCE_THROUGH_CAP_FRAMES = ONCE_THROUGH_CAP_SECONDS * OUTPUT_RATE;
constexpr int64_t NO_FRAME_LIMIT = WAV_LENGTH_UNKNOWN;  // no --seconds: play once through
constexpr int64_t NO_STOP = -1;
// Decimals of --seconds taken exactly; 10^12 × 2 × 44,100 still fits in 64 bits.
constexpr int MAX_SECOND_DECIMALS = 12;
constexpr int64_t TenTo(int n) { return n == 0 ? 1 : 10 * TenTo(n - 1); }
constexpr int64_t MAX_SECOND_SCALE = TenTo(MAX_SECOND_DECIMALS);
constexpr int TRACE_LINE_BYTES = 128;
constexpr int ROW_BITS = 8;

struct RenderOptions {
  const char* module;
  const char* output;
  const char* trace;  // null: no trace
  int64_t frames;     // NO_FRAME_LIMIT, or the exact length of the output
};

// What the tick observer keeps between ticks.
struct RenderWatch {
  int64_t blockStart;  // output frame at which the block being rendered begins
  int64_t frameLimit;  // the output never reaches past this frame
  int64_t stopFrame;   // where the first tick that revisits a row begins; NO_STOP until then
  bool onceThrough;
  int32_t tickBefore;  // the song's tick counter before the tick being observed
  bool loopBefore;     // a pattern loop was running before that tick
  StagedFile* trace;   // null without --trace
  uint8_t played[ORDER_TABLE_SIZE][MAX_PATTERN_ROWS / ROW_BITS];
};

static RenderWatch watch;

static void Complain(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("brantwell-render: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
}

static bool BadUsage(const char* problem, const char* what) {
  Complain("%s %s; %s", problem, what, USAGE);
  return false;
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A positive decimal number of seconds as a count of frames, rounded to the
// nearest frame (halves up), computed from the digits without floating point.
static bool ParseSeconds(const char* text, int64_t* frames) {
  const int64_t maxWhole = WAV_MAX_FRAMES / OUTPUT_RATE;
  int64_t whole = 0, fraction = 0, scale = 1;
  const char* at = text;
  for (; IsDigit(*at); at++) {
    whole = whole * 10 + (*at - '0');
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
  if (*at != '\0' || !digits || (whole == 0 && fraction == 0)) return false;
  *frames = whole * OUTPUT_RATE + (2 * fraction * OUTPUT_RATE + scale) / (2 * scale);
  return *frames <= WAV_MAX_FRAMES;
}

// Takes the value of the option at argv[*i]; false when it is missing or repeated.
static bool TakeValue(int argc, char** argv, int* i, const char** value) {
  if (*value != nullptr) return BadUsage("repeated option", argv[*i]);
  if (*i + 1 >= argc) return BadUsage("missing value after", argv[*i]);
  *i += 1;
  *value = argv[*i];
  return true;
}

static bool ParseOptions(int argc, char** argv, RenderOptions* options) {
  *options = RenderOptions{nullptr, nullptr, nullptr, NO_FRAME_LIMIT};
  const char* seconds = nullptr;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    bool taken = true;
    if (std::strcmp(arg, "-o") == 0) taken = TakeValue(argc, argv, &i, &options->output);
    else if (std::strcmp(arg, "--seconds") == 0) taken = TakeValue(argc, argv, &i, &seconds);
    else if (std::strcmp(arg, "--trace") == 0) taken = TakeValue(argc, argv, &i, &options->trace);
    else if (arg[0] == '-') return BadUsage("unknown option", arg);
    else if (options->module != nullptr) return BadUsage("more than one module:", arg);
    else options->module = arg;
    if (!taken) return false;
  }
  if (options->module == nullptr) return BadUsage("no", "module");
  if (options->output == nullptr) return BadUsage("no output file", "(-o)");
  if (options->trace != nullptr && IsStandardOutput(options->output) && IsStandardOutput(options->trace))
    return BadUsage("the WAV and the trace cannot both go to", "standard output");
  if (seconds != nullptr && !ParseSeconds(seconds, &options->frames))
    return BadUsage("--seconds needs a positive decimal number of seconds within the WAV limit, not", seconds);
  return true;
}

// Marks the song's current order and row as played; true if it already was.
static bool MarkPlayed(const SongRecord* song) {
  PlayPosition at = PlayPositionOf(song);
  int32_t order = at.order, row = at.row;
  if (order < 0 || order >= ORDER_TABLE_SIZE || row < 0 || row >= MAX_PATTERN_ROWS) return false;
  uint8_t* bits = &watch.played[order][row / ROW_BITS];
  uint8_t mask = static_cast<uint8_t>(1u << (row % ROW_BITS));
  bool before = (*bits & mask) != 0;
  *bits = static_cast<uint8_t>(*bits | mask);
  return before;
}

static void TraceTick(const SongRecord* song, int64_t frame, int32_t tick) {
  PlayPosition at = PlayPositionOf(song);
  char line[TRACE_LINE_BYTES];
  int length = std::snprintf(line, sizeof line, "%" PRId64 ",%d,%d,%d,%d,%d,%" PRIu32 "\n", frame,
                             static_cast<int>(at.order), static_cast<int>(at.pattern), static_cast<int>(at.row),
                             static_cast<int>(tick), static_cast<int>(at.speed), at.bpm);
  StagedWrite(watch.trace, line, static_cast<size_t>(length));
}

// Called after every tick. The tick counter before the call is the number of
// the tick just played (0: the row's first tick), so it is kept from the
// previous call; it starts at 0, as PreparePlay leaves it. The position the
// tick played is the song's order and row as they stand now.
static void WatchTick(const SongRecord* song, int32_t frameInBlock) {
  int64_t frame = watch.blockStart + frameInBlock;
  int32_t tickPlayed = watch.tickBefore;
  bool loopBefore = watch.loopBefore;
  PlayPosition now = PlayPositionOf(song);
  watch.tickBefore = now.tick;
  watch.loopBefore = now.patternLoopRunning;
  if (watch.stopFrame != NO_STOP || frame >= watch.frameLimit) return;
  // Coming back to a played row ends the song, unless a pattern loop was
  // running when the row began: its repeats are part of the song.
  if (watch.onceThrough && tickPlayed == 0 && MarkPlayed(song) && !loopBefore) {
    watch.stopFrame = frame;
    return;
  }
  if (watch.trace != nullptr) TraceTick(song, frame, tickPlayed);
}

static void StartWatch(const SongRecord* song, const RenderOptions* options, StagedFile* trace) {
  std::memset(&watch, 0, sizeof watch);
  watch.onceThrough = options->frames == NO_FRAME_LIMIT;
  watch.frameLimit = watch.onceThrough ? ONCE_THROUGH_CAP_FRAMES : options->frames;
  watch.stopFrame = NO_STOP;
  PlayPosition now = PlayPositionOf(song);
  watch.tickBefore = now.tick;
  watch.loopBefore = now.patternLoopRunning;
  watch.trace = trace;
}

// Renders block after block into the WAV file until the frame limit or the
// song's return to a played row, keeping the frames before that point.
static bool RenderFrames(WavFile* wav) {
  while (wav->frames < watch.frameLimit && watch.stopFrame == NO_STOP) {
    watch.blockStart = wav->frames;
    const int16_t* block = ToolRenderBlock();
    int64_t end = watch.stopFrame == NO_STOP ? watch.frameLimit : watch.stopFrame;
    int64_t frames = end - wav->frames < TOOL_BLOCK_FRAMES ? end - wav->frames : TOOL_BLOCK_FRAMES;
    if (!WavAppend(wav, block, static_cast<int32_t>(frames))) return false;
  }
  return true;
}

// EXIT_DONE once the song is in the files, else the exit code, said why.
static int PlayInto(SongRecord* song, const RenderOptions* options, WavFile* wav, StagedFile* trace) {
  if (!ToolRenderStart(song)) {
    Complain("%s: out of memory for the output buffers", options->module);
    return EXIT_REFUSED;
  }
  StartWatch(song, options, trace);
  ToolWatchTicks(WatchTick);
  bool rendered = RenderFrames(wav);
  ToolWatchTicks(nullptr);
  ToolRenderEnd();
  if (!rendered) Complain("%s: cannot write the file", options->output);
  if (rendered && watch.onceThrough && watch.stopFrame == NO_STOP)
    Complain("%s: no return to a played row within %d minutes; stopped there", options->module,
             static_cast<int>(ONCE_THROUGH_CAP_SECONDS / 60));
  return rendered ? EXIT_DONE : EXIT_FILE;
}

// The trace is committed first, so that the WAV file appears only when both are complete.
static bool CommitFiles(const RenderOptions* options, WavFile* wav, StagedFile* trace) {
  if (trace != nullptr && !StagedCommit(trace)) {
    Complain("%s: cannot write the file", options->trace);
    WavAbandon(wav);
    return false;
  }
  if (!WavFinish(wav)) {
    Complain("%s: cannot write the file", options->output);
    return false;
  }
  return true;
}

static int RenderSong(SongRecord* song, const RenderOptions* options) {
  WavFile wav;
  StagedFile traceFile;
  StagedFile* trace = options->trace != nullptr ? &traceFile : nullptr;
  if (!WavOpen(&wav, options->output, options->frames)) {
    Complain("%s: cannot create the file", options->output);
    return EXIT_FILE;
  }
  if (trace != nullptr &&
      (!StagedOpen(trace, options->trace) || !StagedWrite(trace, TRACE_HEADER, std::strlen(TRACE_HEADER)))) {
    Complain("%s: cannot create the file", options->trace);
    StagedAbandon(trace);
    WavAbandon(&wav);
    return EXIT_FILE;
  }
  if (trace != nullptr && StagedSameFile(&wav.staged, trace)) {  // two names, or two spellings, of one file
    StagedAbandon(trace);
    WavAbandon(&wav);
    BadUsage("the WAV and the trace cannot both go to", options->output);
    return EXIT_USAGE;
  }
  int played = PlayInto(song, options, &wav, trace);
  if (played != EXIT_DONE) {
    if (trace != nullptr) StagedAbandon(trace);
    WavAbandon(&wav);
    return played;
  }
  return CommitFiles(options, &wav, trace) ? EXIT_DONE : EXIT_FILE;
}

int main(int argc, char** argv) {
  if (AnsweredHelpOrVersion(argc, argv, TOOL)) return EXIT_DONE;
  RenderOptions options;
  if (!ParseOptions(argc, argv, &options)) return EXIT_USAGE;
  SongRecord* song = nullptr;
  int status = LoadModuleFile(TOOL.name, options.module, &song);
  if (status != EXIT_DONE) return status;
  status = RenderSong(song, &options);
  ReleaseSong(song);
  return status;
}

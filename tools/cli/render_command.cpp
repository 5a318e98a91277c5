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
#include "tools/cli/console.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_file.h"
#include "tools/cli/once_through.h"
#include "tools/cli/wav_file.h"

static const ToolText TOOL = {
    "brantwell-render", "usage: brantwell-render MODULE.xm -o OUT.wav [-t S] [--trace TRACE.csv] [-q]",
    "Renders an XM module as the player plays it into a 44,100 Hz 16-bit stereo WAV file,\n"
    "once through the song, or for S seconds. MODULE.xm may be - for standard input.\n"
    "  -o, --output OUT.wav   the WAV file; - writes it to standard output, never to a terminal\n"
    "                         (brantwell-render song.xm -o - | aplay)\n"
    "  -t, --seconds S        render exactly S seconds (a decimal number), looping as the player does\n"
    "      --trace TRACE.csv  a CSV line per tick played: frame,order,pattern,row,tick,speed,bpm\n"
    "  -q, --quiet            no progress line and no warning\n"
    "  -h, --help, --version  this text; the version\n"};
static const char* const TRACE_HEADER = "frame,order,pattern,row,tick,speed,bpm\n";

enum { OPTION_OUTPUT, OPTION_SECONDS, OPTION_TRACE, OPTION_QUIET, OPTION_COUNT };
static const ToolOption OPTIONS[OPTION_COUNT] = {
    {"output", 'o', "OUT.wav"}, {"seconds", 't', "S"}, {"trace", 0, "TRACE.csv"}, {"quiet", 'q', nullptr}};

constexpr int64_t PASS_CAP_FRAMES = PASS_CAP_SECONDS * OUTPUT_RATE;
constexpr int64_t NO_FRAME_LIMIT = WAV_LENGTH_UNKNOWN;  // no --seconds: play once through
constexpr int64_t NO_STOP = -1;
constexpr int TRACE_LINE_BYTES = 128;
constexpr double PROGRESS_AFTER_MS = 1000;   // renders quicker than this show no progress
constexpr double PROGRESS_EVERY_MS = 100;
constexpr int PROGRESS_WIDTH = 79;
constexpr int DURATION_TEXT = 16;
constexpr uint64_t WAV_LIMIT_GB = 4;

struct RenderOptions {
  const char* module;
  const char* output;
  const char* trace;  // null: no trace
  int64_t frames;     // NO_FRAME_LIMIT, or the exact length of the output
  bool quiet;
};

// What the tick watch keeps between ticks.
struct RenderWatch {
  int64_t frameLimit;  // the output never reaches past this frame
  int64_t stopFrame;   // where the first tick that revisits a row begins; NO_STOP until then
  bool onceThrough;    // the render ends where the pass does
  StagedFile* trace;   // null without --trace
  OnceThroughWatch pass;
};

// The progress line on a terminal, for renders that take a while.
struct Progress {
  bool allowed;     // standard error is a terminal and -q is not given
  bool drawn;
  double startMs;
  double lastMs;
  int64_t total;    // frames the render will write
  const char* shown;
};

static RenderWatch watch;
static Progress progress;

static void Complain(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("brantwell-render: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
}

static int BadUsage(const char* problem, const char* what) {
  ComplainUsage(TOOL, problem, what);
  return EXIT_USAGE;
}

// --seconds: a number the WAV file can hold, or which of the two it is not.
static int TakeSeconds(const char* text, int64_t* frames) {
  if (ReadSeconds(text, WAV_MAX_FRAMES, frames)) return EXIT_DONE;
  int64_t any;
  if (!ReadSeconds(text, INT64_MAX / 2, &any))
    return BadUsage("--seconds needs a positive decimal number of seconds, not", text);
  char limit[DURATION_TEXT], problem[96], size[32];
  FormatDuration(WAV_MAX_FRAMES, limit, sizeof limit);
  std::snprintf(problem, sizeof problem, "--seconds %.40s goes beyond the WAV limit of %s", text, limit);
  std::snprintf(size, sizeof size, "(%" PRIu64 " GB of sound)", WAV_LIMIT_GB);
  return BadUsage(problem, size);
}

// EXIT_DONE with the options read; else the exit code, the answer or the problem said.
static int ReadOptions(int argc, char** argv, RenderOptions* options, bool* answered) {
  ToolCommandLine line;
  CommandLineRead read = ReadCommandLine(argc, argv, TOOL, OPTIONS, OPTION_COUNT, &line);
  *answered = read == LINE_ANSWERED;
  if (read != LINE_READ) return read == LINE_ANSWERED ? EXIT_DONE : EXIT_USAGE;
  *options = RenderOptions{nullptr, line.values[OPTION_OUTPUT], line.values[OPTION_TRACE], NO_FRAME_LIMIT,
                           line.values[OPTION_QUIET] != nullptr};
  if (line.operandCount == 0) return BadUsage("no", "module");
  if (line.operandCount > 1) return BadUsage("more than one module:", line.operands[1]);
  options->module = line.operands[0];
  if (options->output == nullptr) return BadUsage("no output file", "(-o)");
  if (options->trace != nullptr && IsStandardOutput(options->output) && IsStandardOutput(options->trace))
    return BadUsage("the WAV and the trace cannot both go to", "standard output");
  const char* seconds = line.values[OPTION_SECONDS];
  if (seconds != nullptr && TakeSeconds(seconds, &options->frames) != EXIT_DONE) return EXIT_USAGE;
  if (IsStandardOutput(options->output) && StandardOutputIsTerminal()) {
    Complain("standard output is a terminal: no sound is written to it (redirect it, or give -o OUT.wav)");
    return EXIT_USAGE;
  }
  return EXIT_DONE;
}

static void TraceTick(const SongRecord* song, int64_t frame, int32_t tick) {
  PlayPosition at = PlayPositionOf(song);
  char line[TRACE_LINE_BYTES];
  int length = std::snprintf(line, sizeof line, "%" PRId64 ",%d,%d,%d,%d,%d,%" PRIu32 "\n", frame,
                             static_cast<int>(at.order), static_cast<int>(at.pattern), static_cast<int>(at.row),
                             static_cast<int>(tick), static_cast<int>(at.speed), at.bpm);
  StagedWrite(watch.trace, line, static_cast<size_t>(length));
}

// Called after every tick, with the frame at which it began.
static void WatchTick(const SongRecord* song, int64_t frame) {
  int32_t tickPlayed;
  bool revisits = TickEndsPass(&watch.pass, song, &tickPlayed);
  if (watch.stopFrame != NO_STOP || frame >= watch.frameLimit) return;
  if (watch.onceThrough && revisits) {
    watch.stopFrame = frame;
    return;
  }
  if (watch.trace != nullptr) TraceTick(song, frame, tickPlayed);
}

// A file's render ends where the pass ends, found as it plays; a stream's
// at the length measured before its header went out.
static void StartWatch(const SongRecord* song, int64_t frames, bool onceThrough, StagedFile* trace) {
  watch.frameLimit = frames;
  watch.stopFrame = NO_STOP;
  watch.onceThrough = onceThrough;
  watch.trace = trace;
  StartOnceThrough(&watch.pass, song);
}

static void ShowProgress(int64_t done) {
  double now = NowMilliseconds();
  if (!progress.allowed || now - progress.startMs < PROGRESS_AFTER_MS || now - progress.lastMs < PROGRESS_EVERY_MS)
    return;
  progress.lastMs = now;
  char at[DURATION_TEXT], total[DURATION_TEXT];
  FormatDuration(done, at, sizeof at);
  FormatDuration(progress.total, total, sizeof total);
  int percent = progress.total > 0 ? static_cast<int>(done * 100 / progress.total) : 0;
  std::fprintf(stderr, "\r%s: %s: %s of %s rendered (%d%%)", TOOL.name, progress.shown, at, total, percent);
  std::fflush(stderr);
  progress.drawn = true;
}

static void ClearProgress() {
  if (progress.drawn) std::fprintf(stderr, "\r%*s\r", PROGRESS_WIDTH, "");
  progress.drawn = false;
}

enum class Rendered { Done, WriteFailed, Ended };

// Renders block after block into the WAV file until the frame limit or the
// song's return to a played row, keeping the frames before that point.
static Rendered RenderFrames(WavFile* wav) {
  while (wav->frames < watch.frameLimit && watch.stopFrame == NO_STOP) {
    if (EndRequested()) return Rendered::Ended;
    const int16_t* block = ToolRenderBlock();
    int64_t end = watch.stopFrame == NO_STOP ? watch.frameLimit : watch.stopFrame;
    int64_t frames = end - wav->frames < TOOL_BLOCK_FRAMES ? end - wav->frames : TOOL_BLOCK_FRAMES;
    if (!WavAppend(wav, block, static_cast<int32_t>(frames))) return Rendered::WriteFailed;
    ShowProgress(wav->frames);
  }
  return Rendered::Done;
}

// The files a render writes: the WAV, and the trace when asked for.
struct RenderFiles {
  WavFile wav;
  StagedFile traceFile;
  StagedFile* trace;  // &traceFile, or null
};

static void AbandonFiles(RenderFiles* files) {
  if (files->trace != nullptr) StagedAbandon(files->trace);
  WavAbandon(&files->wav);
}

// EXIT_DONE once the song is in the files, else the exit code, said why.
static int PlayInto(SongRecord* song, const RenderOptions* options, const PassLength& pass, RenderFiles* files) {
  if (!ToolRenderStart(song)) {
    Complain("%s: out of memory for the output buffers", options->module);
    return EXIT_REFUSED;
  }
  bool onceThrough = options->frames == NO_FRAME_LIMIT;
  bool measured = onceThrough && files->wav.staged.streamed;
  StartWatch(song, onceThrough ? (measured ? pass.frames : PASS_CAP_FRAMES) : options->frames,
             onceThrough && !measured, files->trace);
  ToolWatchTicks(WatchTick);
  Rendered rendered = RenderFrames(&files->wav);
  ToolWatchTicks(nullptr);
  ToolRenderEnd();
  ClearProgress();
  if (rendered == Rendered::Ended || EndRequested()) {  // a write the request broke off fails too
    AbandonFiles(files);
    EndAsRequested();
  }
  if (rendered == Rendered::WriteFailed) Complain("%s: cannot write the file", options->output);
  if (rendered == Rendered::Done && onceThrough && pass.capped && !options->quiet)
    Complain("%s: no return to a played row within %d minutes; stopped there", options->module,
             static_cast<int>(PASS_CAP_SECONDS / 60));
  return rendered == Rendered::Done ? EXIT_DONE : EXIT_FILE;
}

// The trace is committed first, so that the WAV file appears only when both are complete.
static bool CommitFiles(const RenderOptions* options, RenderFiles* files) {
  if (files->trace != nullptr && !StagedCommit(files->trace)) {
    Complain("%s: cannot write the file", options->trace);
    WavAbandon(&files->wav);
    return false;
  }
  if (!WavFinish(&files->wav)) {
    Complain("%s: cannot write the file", options->output);
    return false;
  }
  return true;
}

// EXIT_DONE with the files open (and the WAV header out on a stream).
static int OpenFiles(const RenderOptions* options, int64_t frames, RenderFiles* files) {
  files->trace = options->trace != nullptr ? &files->traceFile : nullptr;
  if (!WavOpen(&files->wav, options->output, frames)) {
    Complain("%s: cannot create the file", options->output);
    return EXIT_FILE;
  }
  StagedFile* trace = files->trace;
  if (trace != nullptr &&
      (!StagedOpen(trace, options->trace) || !StagedWrite(trace, TRACE_HEADER, std::strlen(TRACE_HEADER)))) {
    Complain("%s: cannot create the file", options->trace);
    AbandonFiles(files);
    return EXIT_FILE;
  }
  if (trace != nullptr && StagedSameFile(&files->wav.staged, trace)) {  // two names, or two spellings, of one file
    AbandonFiles(files);
    return BadUsage("the WAV and the trace cannot both go to", options->output);
  }
  return EXIT_DONE;
}

static int RenderSong(SongRecord* song, const RenderOptions* options, const char* shown) {
  bool onceThrough = options->frames == NO_FRAME_LIMIT;
  PassLength pass = onceThrough ? MeasurePass(song, PASS_CAP_FRAMES) : PassLength{options->frames, 0, 0, 0, false};
  progress = Progress{StandardErrorIsTerminal() && !options->quiet, false, NowMilliseconds(), 0, pass.frames, shown};
  static RenderFiles files;
  int opened = OpenFiles(options, onceThrough ? pass.frames : options->frames, &files);
  if (opened != EXIT_DONE) return opened;
  int played = PlayInto(song, options, pass, &files);
  if (played != EXIT_DONE) {
    AbandonFiles(&files);
    return played;
  }
  return CommitFiles(options, &files) ? EXIT_DONE : EXIT_FILE;
}

int main(int argc, char** argv) {
  RenderOptions options;
  bool answered;
  int status = ReadOptions(argc, argv, &options, &answered);
  if (answered || status != EXIT_DONE) return status;
  CatchEndRequests();
  ModuleInput input;
  status = OpenModuleInput(TOOL.name, options.module, &input);
  if (EndRequested()) EndAsRequested();
  if (status != EXIT_DONE) return status;
  SongRecord* song = nullptr;
  status = LoadModuleInput(TOOL.name, input, &song);
  if (status != EXIT_DONE) return status;
  status = RenderSong(song, &options, input.shown);
  ReleaseSong(song);
  return status;
}

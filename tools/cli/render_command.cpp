// brantwell-render MODULE.xm -o OUT.wav [OPTION]...: renders a module with
// the engine (brantwell/engine.h) into a WAV file, or standard output with
// -o -. Without --seconds the song is rendered once through, to where it
// comes back to a row it has already played (or N more times with
// --repeat); --seconds renders exactly that long, looping as the player
// does. --start and --order begin elsewhere, --rate and --float choose the
// file's format, and --mute, --solo, --gain and --stereo change what is
// heard. --trace lists every tick rendered.
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <brantwell/engine.h>

#include "tools/cli/command_line.h"
#include "tools/cli/console.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_input.h"
#include "tools/cli/song_options.h"
#include "tools/cli/status_line.h"
#include "tools/cli/wav_file.h"

static const ToolText TOOL = {
    "brantwell-render", "usage: brantwell-render MODULE.xm -o OUT.wav [-t S] [--trace TRACE.csv] [-q] [OPTION]...",
    "Renders an XM module as the player plays it into a stereo WAV file, 16-bit at 44,100 Hz\n"
    "unless asked otherwise, once through the song, or for S seconds. MODULE.xm may be - for\n"
    "standard input.\n"
    "  -o, --output OUT.wav   the WAV file; - writes it to standard output, never to a terminal\n"
    "                         (brantwell-render song.xm -o - | aplay)\n"
    "  -t, --seconds S        render exactly S seconds (a decimal number), looping as the player does\n"
    "      --repeat N         play the song N more times after the first (N from 0 to 100000)\n"
    "      --start TIME       begin TIME into the song, in seconds (90.5) or m:ss (1:30.5);\n"
    "                         once through then renders the rest of the pass\n"
    "      --order N[:ROW]    begin at order N, at its row ROW (both from 0, as the trace counts)\n"
    "      --rate HZ          frames a second, 8000 to 192000 (default 44100)\n"
    "      --float            32-bit float samples, 1.0 at 16-bit full scale, not clipped\n"
    "      --gain DB          louder or softer by DB decibels, -48 to +24 (default 0)\n"
    "      --stereo PERCENT   stereo separation: 0 mono, 100 the song's own (default), up to 200\n"
    "      --mute LIST        silence these channels (from 1): 2, 1,3 or 1-4,7\n"
    "      --solo LIST        hear these channels alone\n"
    "      --trace TRACE.csv  a CSV line per tick rendered: frame,order,pattern,row,tick,speed,bpm\n"
    "                         (the frame in the WAV file)\n"
    "  -q, --quiet            no progress line and no warning\n"
    "  -h, --help, --version  this text; the version\n"};
static const char* const TRACE_HEADER = "frame,order,pattern,row,tick,speed,bpm\n";

enum {
  OPTION_OUTPUT, OPTION_SECONDS, OPTION_TRACE, OPTION_QUIET, OPTION_REPEAT, OPTION_START, OPTION_ORDER,
  OPTION_RATE, OPTION_FLOAT, OPTION_GAIN, OPTION_STEREO, OPTION_MUTE, OPTION_SOLO, OPTION_COUNT
};
static const ToolOption OPTIONS[OPTION_COUNT] = {
    {"output", 'o', "OUT.wav"}, {"seconds", 't', "S"},   {"trace", 0, "TRACE.csv"}, {"quiet", 'q', nullptr},
    {"repeat", 0, "N"},         {"start", 0, "TIME"},    {"order", 0, "N[:ROW]"},   {"rate", 0, "HZ"},
    {"float", 0, nullptr},      {"gain", 0, "DB"},       {"stereo", 0, "PERCENT"},  {"mute", 0, "LIST"},
    {"solo", 0, "LIST"}};

constexpr int64_t NO_FRAME_LIMIT = -1;  // no --seconds: once through, or as often as --repeat says
constexpr int64_t PASS_CAP_MINUTES = 30;  // a song that never comes back to a played row is cut here
constexpr int64_t SECONDS_PER_MINUTE = 60;
constexpr int32_t RENDER_FRAMES = 4096;  // frames a render call asks for
constexpr int TRACE_LINE_BYTES = 128;
constexpr int PROBLEM_BYTES = 160;
constexpr double PROGRESS_AFTER_MS = 1000;   // renders quicker than this show no progress
constexpr double PROGRESS_EVERY_MS = 100;
constexpr double WIDTH_EVERY_MS = 20;  // the terminal's width is looked at this often
constexpr int DURATION_TEXT = 16;
constexpr uint64_t WAV_LIMIT_GB = 4;

struct RenderOptions : SongOptions {  // the repeat count only without --seconds
  const char* module = nullptr;
  const char* output = nullptr;
  const char* trace = nullptr;  // null: no trace
  bool quiet = false;
  WavFormat format = {MUSIC_RATE_DEVICE, false};
  int64_t frames = NO_FRAME_LIMIT;  // or the exact length of the output
};

// What the render covers, worked out before anything is written: where it
// begins on the song's time line and how many frames it writes.
struct RenderPlan {
  int64_t from;     // the song frame it begins at; the trace counts from here
  int64_t frames;   // the output's length (a file holds what the song gives, should it end sooner)
  bool capped;      // the song never came back to a played row: cut there
};

// The progress line on a terminal, for renders that take a while.
struct Progress {
  bool allowed;     // standard error is a terminal and -q is not given
  StatusLine line;
  double startMs;
  double lastMs;
  double widthMs;   // when the width was last looked at
  int columns;      // the width the line was last fitted to
  int64_t total;    // frames the render will write
  int32_t rate;
  const char* shown;
};

// The trace as the tick watch writes it.
struct TraceWatch {
  StagedFile* file;
  int64_t from;    // the song frame of the output's first frame
  int64_t frames;  // the output's length: ticks told ahead of it are left out
};

static Progress progress;

static void Complain(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("brantwell-render: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
}

// "PATH: cannot create the file: REASON" (or write), with the system's
// reason when it gave one.
static void ComplainFile(const char* path, const char* doing, const StagedFile* file) {
  const char* reason = StagedReason(file);
  Complain("%s: cannot %s the file%s%s", path, doing, reason[0] != '\0' ? ": " : "", reason);
}

static int BadUsage(const char* problem, const char* what) {
  ComplainUsage(TOOL, problem, what);
  return EXIT_USAGE;
}

static std::string Duration(int64_t frames, int32_t rate) {
  char text[DURATION_TEXT];
  FormatDurationAt(frames, rate, text, sizeof text);
  return text;
}

static std::string Limit(int64_t frames, int32_t rate) {
  char text[DURATION_TEXT];
  FormatLimitAt(frames, rate, text, sizeof text);
  return text;
}

// "OPTION VALUE goes beyond the WAV limit of 6:45:47 (4 GB of sound)".
static int BeyondWavLimit(const char* option, const char* value, WavFormat format) {
  char problem[PROBLEM_BYTES], size[32];
  std::snprintf(problem, sizeof problem, "%s %.40s goes beyond the WAV limit of %s", option, value,
                Limit(WavMaxFrames(format), format.rate).c_str());
  std::snprintf(size, sizeof size, "(%" PRIu64 " GB of sound)", WAV_LIMIT_GB);
  return BadUsage(problem, size);
}

// --seconds: a number the WAV file can hold, or which of the two it is not.
static int TakeSeconds(const char* text, RenderOptions* options) {
  int64_t limit = WavMaxFrames(options->format), any;
  if (ReadSecondsAt(text, options->format.rate, limit, &options->frames)) {
    if (options->frames > 0) return EXIT_DONE;
    ComplainNoFrame(TOOL, "--seconds", text, options->format.rate);
    return EXIT_USAGE;
  }
  if (!ReadSecondsAt(text, options->format.rate, INT64_MAX / 2, &any))
    return BadUsage("--seconds needs a positive decimal number of seconds, not", text);
  return BeyondWavLimit("--seconds", text, options->format);
}

static int TakeRate(const char* text, RenderOptions* options) {
  int64_t rate;
  if (text == nullptr) return EXIT_DONE;
  if (!ReadWhole(text, MUSIC_RATE_LOWEST, MUSIC_RATE_HIGHEST, &rate))
    return BadUsage("--rate needs a whole number of frames a second from 8000 to 192000, not", text);
  options->format.rate = static_cast<int32_t>(rate);
  return EXIT_DONE;
}

static int TakeValues(const ToolCommandLine& line, RenderOptions* o) {
  const char* const* v = line.values;
  o->format.floats = v[OPTION_FLOAT] != nullptr;
  int status = TakeRate(v[OPTION_RATE], o);  // the rate first: the times are counted in its frames
  if (status == EXIT_DONE && v[OPTION_SECONDS] != nullptr) status = TakeSeconds(v[OPTION_SECONDS], o);
  if (status == EXIT_DONE && v[OPTION_REPEAT] != nullptr && o->frames != NO_FRAME_LIMIT)
    status = BadUsage("--repeat cannot be given with", "--seconds");
  SongOptionTexts texts = {v[OPTION_REPEAT], v[OPTION_START], v[OPTION_ORDER], v[OPTION_GAIN],
                           v[OPTION_STEREO], v[OPTION_MUTE],  v[OPTION_SOLO]};
  if (status == EXIT_DONE) status = TakeSongOptions(TOOL, texts, o->format.rate, o);
  return status;
}

// Sound is never poured onto a terminal, whether standard output or a name
// for one (/dev/stdout, /dev/tty): said, before anything is written.
static bool SoundOntoATerminal(const char* output) {
  bool standardOutput = IsStandardOutput(output);
  if (standardOutput ? !StandardOutputIsTerminal() : !IsTerminal(output)) return false;
  Complain("%s is a terminal: no sound is written to it (%sgive -o OUT.wav)", standardOutput ? "standard output" : output,
           standardOutput ? "redirect it, or " : "");
  return true;
}

// EXIT_DONE with the options read; else the exit code, the answer or the problem said.
static int ReadOptions(int argc, char** argv, RenderOptions* options, bool* answered) {
  ToolCommandLine line;
  CommandLineRead read = ReadCommandLine(argc, argv, TOOL, OPTIONS, OPTION_COUNT, &line);
  *answered = read == LINE_ANSWERED;
  if (read != LINE_READ) return read == LINE_ANSWERED ? EXIT_DONE : EXIT_USAGE;
  *options = RenderOptions{};
  options->output = line.values[OPTION_OUTPUT];
  options->trace = line.values[OPTION_TRACE];
  options->quiet = line.values[OPTION_QUIET] != nullptr;
  if (line.operandCount == 0) return BadUsage("no", "module");
  if (line.operandCount > 1) return BadUsage("more than one module:", line.operands[1]);
  options->module = line.operands[0];
  if (options->output == nullptr) return BadUsage("no output file", "(-o)");
  if (options->trace != nullptr && IsStandardOutput(options->output) && IsStandardOutput(options->trace))
    return BadUsage("the WAV and the trace cannot both go to", "standard output");
  if (TakeValues(line, options) != EXIT_DONE) return EXIT_USAGE;
  return SoundOntoATerminal(options->output) ? EXIT_USAGE : EXIT_DONE;
}

static int32_t RepeatOf(const RenderOptions* o) { return o->frames != NO_FRAME_LIMIT ? -1 : o->repeat; }

// Puts the song where the render begins (song_options.h), looping for ever
// with --seconds.
static int64_t MoveToStart(MusicSong* song, const RenderOptions* o) { return MoveToStart(song, o, RepeatOf(o)); }

// The output's length, measured on a copy of the song put where the render
// begins: the song's end as MusicSetRepeat sets it, or the cap; false when
// the copy can't be opened (said).
static bool MeasureOnCopy(const ModuleInput& input, const RenderOptions* o, int64_t cap, RenderPlan* plan) {
  MusicSong* copy;
  if (OpenModuleSong(TOOL.name, input, o->format.rate, &copy) != EXIT_DONE) return false;
  MoveToStart(copy, o);
  int64_t end = MusicSeekFrame(copy, plan->from + cap);
  plan->frames = end - plan->from;
  plan->capped = plan->frames >= cap && !MusicEnded(copy);
  MusicClose(copy);
  return true;
}

// A length more than a WAV file holds (only --repeat makes one), or none
// at all (the start lies at or beyond the song's end): said.
static int CheckLength(const RenderOptions* o, const RenderPlan& plan) {
  if (plan.frames > WavMaxFrames(o->format)) {
    char repeat[16];
    std::snprintf(repeat, sizeof repeat, "%d", static_cast<int>(o->repeat));
    return BeyondWavLimit("--repeat", repeat, o->format);
  }
  if (plan.frames > 0) return EXIT_DONE;
  return BeyondTheEnd(TOOL, o, plan.from + plan.frames, o->format.rate);
}

// The plan for the song as opened (and, for --order, moved to its start on a
// copy). Once through from a place the pass reaches, the length is the rest
// of the pass the engine measured; --repeat and a jump to a row the song
// never reaches are measured on a copy. EXIT_DONE, else the problem said.
static int PlanRender(const ModuleInput& input, const RenderOptions* o, const MusicFacts& facts, int64_t from,
                      RenderPlan* plan) {
  *plan = RenderPlan{from, o->frames, false};
  if (o->frames != NO_FRAME_LIMIT) return EXIT_DONE;
  bool jumped = o->startOrder != NO_ORDER && from == 0 && (o->startOrder != 0 || o->startRow != 0);
  int64_t wavLimit = WavMaxFrames(o->format);
  if (!jumped && (o->repeat == 0 || facts.endless)) {
    *plan = RenderPlan{from, facts.passFrames - from, facts.endless != 0};
  } else {
    // An endless song stops where its measured pass does; others at 30 minutes a pass, should one never end.
    int64_t passCap = PASS_CAP_MINUTES * SECONDS_PER_MINUTE * o->format.rate * (o->repeat + int64_t{1});
    int64_t cap = facts.endless ? facts.passFrames : passCap;
    if (!MeasureOnCopy(input, o, cap <= wavLimit ? cap : wavLimit + 1, plan)) return EXIT_REFUSED;
  }
  return CheckLength(o, *plan);
}

// Where the render begins, found on a copy for --order; EXIT_DONE, else the problem said.
static int FindStart(const ModuleInput& input, const RenderOptions* o, const MusicFacts& facts, int64_t* from) {
  *from = o->startFrame;
  if (o->startOrder == NO_ORDER) return EXIT_DONE;
  MusicSong* copy;
  int status = OpenModuleSong(TOOL.name, input, o->format.rate, &copy);
  if (status != EXIT_DONE) return status;
  *from = MoveToStart(copy, o);
  MusicClose(copy);
  return *from >= 0 ? EXIT_DONE : OrderOutside(TOOL, o, facts);
}

// Called from inside the render calls for every tick, up to a block ahead
// of what they return: the ticks that begin within the output.
static void TraceTick(void* user, const MusicPosition* at) {
  const TraceWatch* trace = static_cast<const TraceWatch*>(user);
  int64_t frame = at->frame - trace->from;
  if (frame < 0 || frame >= trace->frames) return;
  char line[TRACE_LINE_BYTES];
  int length = std::snprintf(line, sizeof line, "%" PRId64 ",%d,%d,%d,%d,%d,%d\n", frame, static_cast<int>(at->order),
                             static_cast<int>(at->pattern), static_cast<int>(at->row), static_cast<int>(at->tick),
                             static_cast<int>(at->speed), static_cast<int>(at->bpm));
  StagedWrite(trace->file, line, static_cast<size_t>(length));
}

// The file's name without its folders, for a narrow line.
static const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* at = path; *at != '\0'; at++)
    if (*at == '/' || *at == '\\') base = at + 1;
  return *base != '\0' ? base : path;
}

// "brantwell-render: NAME: 0:42 of 1:46 rendered (39%)", fitted to columns:
// shortened to "song.xm: 0:42/1:46 39%", then without the name, then the
// percentage alone.
static void DrawProgress(int64_t done, int columns) {
  int percent = progress.total > 0 ? static_cast<int>(done * 100 / progress.total) : 0;
  std::string doneText = Duration(done, progress.rate), total = Duration(progress.total, progress.rate);
  std::string tool = std::string(TOOL.name) + ":", name = std::string(progress.shown) + ":";
  std::string base = std::string(BaseName(progress.shown)) + ":";
  std::string span = doneText + " of " + total + " rendered", brief = doneText + "/" + total;
  std::string share = "(" + std::to_string(percent) + "%)", briefShare = std::to_string(percent) + "%";
  const LineField fields[] = {{tool.c_str(), "", 0, false},
                              {name.c_str(), base.c_str(), 1, false},
                              {span.c_str(), brief.c_str(), 2, false},
                              {share.c_str(), briefShare.c_str(), 0, false}};
  char text[LINE_TEXT_BYTES];
  FitFields(fields, sizeof fields / sizeof fields[0], " ", columns, text, sizeof text);
  DrawLine(&progress.line, text, columns);
}

// Drawn every PROGRESS_EVERY_MS once the render has taken PROGRESS_AFTER_MS,
// and at once on a change of the terminal's width.
static void ShowProgress(int64_t done) {
  double now = NowMilliseconds();
  if (!progress.allowed || now - progress.startMs < PROGRESS_AFTER_MS || now - progress.widthMs < WIDTH_EVERY_MS)
    return;
  progress.widthMs = now;
  int columns = LineColumns(stderr);
  if (now - progress.lastMs < PROGRESS_EVERY_MS && columns == progress.columns) return;
  progress.lastMs = now;
  progress.columns = columns;
  DrawProgress(done, columns);
}

static void ClearProgress() { ClearLine(&progress.line, LineColumns(stderr)); }

enum class Rendered { Done, WriteFailed, Ended };

// Renders call after call into the WAV file until it holds the planned
// frames or the song ends.
static Rendered RenderFrames(MusicSong* song, WavFile* wav, int64_t frames) {
  static int16_t pcm[2 * RENDER_FRAMES];
  static float floats[2 * RENDER_FRAMES];
  while (wav->frames < frames) {
    if (EndRequested()) return Rendered::Ended;
    int32_t asked = frames - wav->frames < RENDER_FRAMES ? static_cast<int32_t>(frames - wav->frames) : RENDER_FRAMES;
    int32_t got = wav->format.floats ? MusicRenderFloat(song, floats, asked) : MusicRender(song, pcm, asked);
    const void* samples = wav->format.floats ? static_cast<const void*>(floats) : pcm;
    if (!WavAppend(wav, samples, got)) return Rendered::WriteFailed;
    ShowProgress(wav->frames);
    if (got < asked) break;  // the song has ended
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

// A request to end, or a reader of a pipe gone away (SIGPIPE, and the write
// it broke failed): the temporary files are removed and the tool ends as the
// signal would have ended it, without a message. Looked at before a failed
// write is said.
static void EndIfRequested(RenderFiles* files) {
  if (!EndRequested()) return;
  AbandonFiles(files);
  EndAsRequested();
}

// Puts the song at the plan's start, watched when traced, and renders it:
// EXIT_DONE once the song is in the files, else the exit code, said why.
static int PlayInto(MusicSong* song, const RenderOptions* options, const RenderPlan& plan, RenderFiles* files) {
  static TraceWatch trace;
  trace = TraceWatch{files->trace, plan.from, plan.frames};
  if (files->trace != nullptr) MusicWatchTicks(song, TraceTick, &trace);
  MoveToStart(song, options);
  Rendered rendered = RenderFrames(song, &files->wav, plan.frames);
  MusicWatchTicks(song, nullptr, nullptr);
  ClearProgress();
  EndIfRequested(files);  // a write the request broke off fails too
  if (rendered == Rendered::WriteFailed) ComplainFile(options->output, "write", &files->wav.staged);
  if (rendered == Rendered::Done && plan.capped && !options->quiet)
    Complain("%s: no return to a played row within %d minutes; stopped there", options->module,
             static_cast<int>(PASS_CAP_MINUTES));
  return rendered == Rendered::Done ? EXIT_DONE : EXIT_FILE;
}

// The trace is committed first, so that the WAV file appears only when both are complete.
static bool CommitFiles(const RenderOptions* options, RenderFiles* files) {
  if (files->trace != nullptr && !StagedCommit(files->trace)) {
    EndIfRequested(files);
    ComplainFile(options->trace, "write", files->trace);
    WavAbandon(&files->wav);
    return false;
  }
  if (!WavFinish(&files->wav)) {
    EndIfRequested(files);
    ComplainFile(options->output, "write", &files->wav.staged);
    return false;
  }
  return true;
}

// A file that cannot be created or begun, said; what is open is put away.
static int CannotCreate(RenderFiles* files, const char* path, const StagedFile* file) {
  EndIfRequested(files);
  ComplainFile(path, "create", file);
  AbandonFiles(files);
  return EXIT_FILE;
}

// EXIT_DONE with the files open and their headers written (out at once on a
// stream). Both are opened before anything is written, so that one file
// under two names, or two spellings, is refused with nothing written.
static int OpenFiles(const RenderOptions* options, int64_t frames, RenderFiles* files) {
  files->trace = options->trace != nullptr ? &files->traceFile : nullptr;
  StagedFile* trace = files->trace;
  if (!WavCreate(&files->wav, options->output, options->format))
    return CannotCreate(files, options->output, &files->wav.staged);
  if (trace != nullptr && !StagedOpen(trace, options->trace)) return CannotCreate(files, options->trace, trace);
  if (trace != nullptr && StagedSameFile(&files->wav.staged, trace)) {
    AbandonFiles(files);
    return BadUsage("the WAV and the trace cannot both go to", options->output);
  }
  if (!WavBegin(&files->wav, frames)) return CannotCreate(files, options->output, &files->wav.staged);
  if (trace != nullptr && !StagedWrite(trace, TRACE_HEADER, std::strlen(TRACE_HEADER)))
    return CannotCreate(files, options->trace, trace);
  return EXIT_DONE;
}

// The song's controls from the options, and the plan; EXIT_DONE, else the
// problem said. What the file lacks is said (without -q) once it will render.
static int Prepare(MusicSong* song, const ModuleInput& input, const RenderOptions* options, RenderPlan* plan) {
  MusicFacts facts;
  MusicGetFacts(song, &facts);
  uint32_t muted = 0;
  int64_t from = 0;
  int status = TakeMutes(TOOL, options, facts, &muted);
  if (status == EXIT_DONE) status = FindStart(input, options, facts, &from);
  if (status == EXIT_DONE) status = PlanRender(input, options, facts, from, plan);
  if (status != EXIT_DONE) return status;
  SetHeard(song, options, muted);
  if (!options->quiet) WarnOfShortfall(TOOL.name, input, facts);
  return EXIT_DONE;
}

static int RenderSong(MusicSong* song, const ModuleInput& input, const RenderOptions* options) {
  RenderPlan plan;
  int status = Prepare(song, input, options, &plan);
  if (status != EXIT_DONE) return status;
  progress = Progress{StandardErrorIsTerminal() && !options->quiet, StatusLine{stderr, 0}, NowMilliseconds(), 0, 0, 0,
                      plan.frames, options->format.rate, input.shown};
  static RenderFiles files;
  status = OpenFiles(options, plan.frames, &files);
  if (status != EXIT_DONE) return status;
  status = PlayInto(song, options, plan, &files);
  if (status != EXIT_DONE) {
    AbandonFiles(&files);
    return status;
  }
  return CommitFiles(options, &files) ? EXIT_DONE : EXIT_FILE;
}

int main(int argc, char** argv) {
  RenderOptions options;
  bool answered;
  int status = ReadOptions(argc, argv, &options, &answered);
  if (answered) return CheckStandardOutput(TOOL, status);  // sound on standard output says its own failures
  if (status != EXIT_DONE) return status;
  CatchEndRequests();
  ModuleInput input;
  status = OpenModuleInput(TOOL.name, options.module, &input);
  if (EndRequested()) EndAsRequested();
  if (status != EXIT_DONE) return status;
  MusicSong* song;
  status = OpenModuleSong(TOOL.name, input, options.format.rate, &song);
  if (status != EXIT_DONE) return status;
  status = RenderSong(song, input, &options);
  MusicClose(song);
  return status;
}

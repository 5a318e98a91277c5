// brantwell-play MODULE.xm...: plays each module once through the system's
// default sound device with MusicStart, then the next; with --loop for ever,
// as the program does, and with --seconds for at most that long. On a
// terminal a status line shows where the song is, and keys stop it or move
// to another file. When it can't play, says in one line whether the file,
// the module or the sound device is to blame.
#include <atomic>
#include <cstdio>

#include "player/tool_access.h"
#include "tools/cli/command_line.h"
#include "tools/cli/console.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_file.h"
#include "tools/cli/once_through.h"

static const ToolText TOOL = {
    "brantwell-play", "usage: brantwell-play [-l] [-t S] [-q] MODULE.xm...",
    "Plays XM modules through the default sound device with MusicStart, each once through,\n"
    "one after the other. MODULE.xm may be - for standard input.\n"
    "  -l, --loop             play each for ever, coming back to its restart position, as the program does\n"
    "  -t, --seconds S        play each for at most S seconds (a decimal number)\n"
    "  -q, --quiet            no status line and no messages but errors\n"
    "  -h, --help, --version  this text; the version\n"
    "Keys on a terminal: q or Enter stop, space pauses and goes on, n the next file, p the previous one.\n"};

enum { OPTION_LOOP, OPTION_SECONDS, OPTION_QUIET, OPTION_COUNT };
static const ToolOption OPTIONS[OPTION_COUNT] = {{"loop", 'l', nullptr}, {"seconds", 't', "S"}, {"quiet", 'q', nullptr}};

constexpr int64_t PASS_CAP_FRAMES = PASS_CAP_SECONDS * OUTPUT_RATE;
constexpr int64_t NO_LIMIT = INT64_MAX;
constexpr int64_t MAX_SECONDS_FRAMES = INT64_MAX / 4;
constexpr int POLL_MS = 20;           // keys and the end are looked at this often
constexpr double STATUS_EVERY_MS = 100;
constexpr int STATUS_WIDTH = 79;
constexpr int DURATION_TEXT = 16;
constexpr int LOG_TICKS = 4096;       // ticks kept for the status line: more than the ring holds
constexpr int KEY_ENTER = '\n';

struct PlayOptions {
  bool loop;
  bool quiet;
  int64_t limit;  // frames a module plays at most; NO_LIMIT
  bool status;    // a status line on standard output
  bool keys;      // keys from the terminal
};

// One tick as the streaming thread played it, for the status line when it
// is heard about two seconds later.
struct LoggedTick {
  int64_t frame;
  int32_t order;
  int32_t pattern;
  int32_t row;
  int32_t speed;
  uint32_t bpm;
  int32_t sounding;
};

static LoggedTick tickLog[LOG_TICKS];
static std::atomic<uint32_t> ticksLogged;

// What ended a module's play.
enum class Ended { Finished, Stopped, Next, Previous, Requested };

// The tick watch, on the streaming thread (and on this one while MusicStart
// renders the first blocks).
static void LogTick(const SongRecord* song, int64_t frame) {
  PlayPosition at = PlayPositionOf(song);
  uint32_t n = ticksLogged.load(std::memory_order_relaxed);
  tickLog[n % LOG_TICKS] = LoggedTick{frame, at.order, at.pattern, at.row, at.speed, at.bpm, ToolSoundingChannels(song)};
  ticksLogged.store(n + 1, std::memory_order_release);
}

// The last tick logged that begins at or before frame; false when none is.
static bool TickHeardAt(int64_t frame, LoggedTick* tick) {
  uint32_t n = ticksLogged.load(std::memory_order_acquire);
  for (uint32_t back = 1; back <= n && back < LOG_TICKS; back++) {
    *tick = tickLog[(n - back) % LOG_TICKS];
    if (tick->frame <= frame) return true;
  }
  return false;
}

static void ShowStatus(int64_t heard, int64_t total, const SongRecord* song, bool paused) {
  LoggedTick at;
  if (!TickHeardAt(heard, &at)) return;
  char elapsed[DURATION_TEXT], length[DURATION_TEXT], line[128];
  FormatDuration(heard, elapsed, sizeof elapsed);
  FormatDuration(total, length, sizeof length);
  std::snprintf(line, sizeof line, "%s / %s  order %d/%d  pattern %d  row %d  speed %d  BPM %u  channels %d/%d%s",
                elapsed, length, static_cast<int>(at.order), static_cast<int>(song->songLength),
                static_cast<int>(at.pattern), static_cast<int>(at.row), static_cast<int>(at.speed),
                static_cast<unsigned>(at.bpm), static_cast<int>(at.sounding), static_cast<int>(song->channelCount),
                paused ? "  paused" : "");
  std::printf("\r%-*s", STATUS_WIDTH, line);
  std::fflush(stdout);
}

// Ends the status line, so that the last one stays to be read.
static void EndStatus(const PlayOptions& options) {
  if (!options.status) return;
  std::printf("\n");
  std::fflush(stdout);
}

static Ended KeyAction(int key) {
  if (key == 'q' || key == 'Q' || key == KEY_ENTER || key == '\r') return Ended::Stopped;
  if (key == 'n' || key == 'N') return Ended::Next;
  if (key == 'p' || key == 'P') return Ended::Previous;
  return Ended::Finished;  // no action
}

// Space pauses and lets it play on; false for any other key.
static bool TogglePause(int key, bool* paused) {
  if (key != ' ' || !ToolPause(!*paused)) return false;
  *paused = !*paused;
  return true;
}

// Waits while the song plays: until it has been heard to its end (or the
// limit), a key says otherwise, or the process is asked to end.
static Ended WaitWhilePlaying(const PlayOptions& options, int64_t end, int64_t total) {
  const SongRecord* song = ToolPlayingSong();
  double lastStatus = 0;
  bool paused = false;
  for (;;) {
    if (EndRequested()) return Ended::Requested;
    for (int key; options.keys && (key = NextKey()) >= 0;) {
      if (TogglePause(key, &paused)) lastStatus = 0;  // shown at once
      Ended action = KeyAction(key);
      if (action != Ended::Finished) return action;
    }
    uint64_t heard = 0;
    if (ToolHeardFrames(&heard) && static_cast<int64_t>(heard) >= end) return Ended::Finished;
    double now = NowMilliseconds();
    if (options.status && now - lastStatus >= STATUS_EVERY_MS) {
      ShowStatus(static_cast<int64_t>(heard), total, song, paused);
      lastStatus = now;
    }
    SleepMilliseconds(POLL_MS);
  }
}

// Says why MusicStart failed, in the tool's words for the device and the
// thread and in the loader's for the module; the exit code.
static int ComplainNotStarted(const char* shown) {
  const char* text = nullptr;
  int32_t failure = MusicLastFailure(&text);
  if (failure == MUSIC_NO_DEVICE) std::fprintf(stderr, "%s: no sound device\n", TOOL.name);
  else if (failure == MUSIC_DEVICE_BUSY) std::fprintf(stderr, "%s: the sound device is busy\n", TOOL.name);
  else if (failure == MUSIC_NO_THREAD) std::fprintf(stderr, "%s: %s: cannot start the streaming thread\n", TOOL.name, shown);
  else std::fprintf(stderr, "%s: %s: %s\n", TOOL.name, shown, text);
  MusicStop();  // a start without its thread leaves the device looping the first blocks
  return failure == MUSIC_NO_DEVICE || failure == MUSIC_DEVICE_BUSY ? EXIT_DEVICE : EXIT_REFUSED;
}

// The length of one pass, measured on a copy of the song before it plays
// (the sequencer's state is the playing song's once it plays); the cap when the
// copy does not load (MusicStart then says why, or plays up to the cap).
static PassLength MeasureInput(const ModuleInput& input) {
  SongRecord* copy = ToolLoadSong(input.source, input.value, input.kind);
  if (copy == nullptr) return PassLength{PASS_CAP_FRAMES, 0, 0, 0, true};
  PassLength pass = MeasurePass(copy, PASS_CAP_FRAMES);
  ReleaseSong(copy);
  return pass;
}

static void SayPlaying(const ModuleInput& input, const PassLength& pass, double startMs) {
  const SongRecord* song = ToolPlayingSong();
  char length[DURATION_TEXT];
  FormatDuration(pass.frames, length, sizeof length);
  int channels = song->channelCount, orders = song->songLength;
  std::printf("Playing %s: %d %s, %d %s at %d BPM, %s%s once through (started in %.1f ms).\n", input.shown, channels,
              PluralOf(channels, "channel", "channels"), orders, PluralOf(orders, "order", "orders"),
              static_cast<int>(song->defaultBpm), pass.capped ? "more than " : "", length, startMs);
  std::fflush(stdout);
}

// Plays one module; the exit code of a failure in *status.
static Ended PlayModule(const char* path, const PlayOptions& options, int* status) {
  ModuleInput input;
  *status = OpenModuleInput(TOOL.name, path, &input);
  if (*status != EXIT_DONE) return Ended::Finished;
  PassLength pass = MeasureInput(input);
  ToolWatchTicks(LogTick);
  ticksLogged.store(0);
  double begin = NowMilliseconds();
  int32_t started = MusicStart(input.source, input.value, input.kind);
  double startMs = NowMilliseconds() - begin;
  if (!started) {
    ToolWatchTicks(nullptr);
    *status = ComplainNotStarted(input.shown);
    return Ended::Finished;
  }
  if (!options.quiet) SayPlaying(input, pass, startMs);
  int64_t end = options.loop ? options.limit : (pass.frames < options.limit ? pass.frames : options.limit);
  Ended ended = WaitWhilePlaying(options, end, pass.frames);
  MusicStop();
  ToolWatchTicks(nullptr);
  EndStatus(options);
  return ended;
}

// EXIT_DONE with the options; else the exit code, the answer or the problem said.
static int ReadOptions(int argc, char** argv, PlayOptions* options, ToolCommandLine* line, bool* answered) {
  CommandLineRead read = ReadCommandLine(argc, argv, TOOL, OPTIONS, OPTION_COUNT, line);
  *answered = read == LINE_ANSWERED;
  if (read != LINE_READ) return read == LINE_ANSWERED ? EXIT_DONE : EXIT_USAGE;
  if (line->operandCount == 0) {
    ComplainUsage(TOOL, "no", "module");
    return EXIT_USAGE;
  }
  *options = PlayOptions{line->values[OPTION_LOOP] != nullptr, line->values[OPTION_QUIET] != nullptr, NO_LIMIT,
                         false, false};
  const char* seconds = line->values[OPTION_SECONDS];
  if (seconds != nullptr && !ReadSeconds(seconds, MAX_SECONDS_FRAMES, &options->limit)) {
    ComplainUsage(TOOL, "--seconds needs a positive decimal number of seconds, not", seconds);
    return EXIT_USAGE;
  }
  bool inputIsModule = false;
  for (int k = 0; k < line->operandCount; k++) inputIsModule = inputIsModule || IsStandardInput(line->operands[k]);
  options->status = !options->quiet && StandardOutputIsTerminal();
  options->keys = !inputIsModule && KeysStart();
  return EXIT_DONE;
}

int main(int argc, char** argv) {
  PlayOptions options;
  ToolCommandLine line;
  bool answered;
  int status = ReadOptions(argc, argv, &options, &line, &answered);
  if (answered || status != EXIT_DONE) return status;
  CatchEndRequests();
  if (options.keys && !options.quiet)
    std::printf("Keys: q or Enter stop, space pause, n next file, p previous file.\n");
  for (int k = 0; k < line.operandCount;) {
    int played = EXIT_DONE;
    Ended ended = PlayModule(line.operands[k], options, &played);
    if (status == EXIT_DONE) status = played;
    if (ended == Ended::Requested) EndAsRequested();
    if (ended == Ended::Stopped || played == EXIT_DEVICE) break;
    k = ended == Ended::Previous ? (k > 0 ? k - 1 : 0) : k + 1;
  }
  KeysStop();
  return status;
}

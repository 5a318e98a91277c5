// brantwell-play MODULE.xm...: plays each module once through the system's
// default sound device, then the next; with --loop for ever, as the program
// does, and with --seconds for at most that long. Each song is opened with
// the engine and handed to the device (MusicStartSong); on a terminal a
// status line shows where the song is as heard, and keys pause it, seek in
// it, stop it or move to another file. When it can't play, says in one line
// whether the file, the module or the sound device is to blame.
#include <brantwell/engine.h>

#include <cstdio>

#include "tools/cli/command_line.h"
#include "tools/cli/console.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_input.h"
#include "tools/cli/song_options.h"

static const ToolText TOOL = {
    "brantwell-play", "usage: brantwell-play [-l] [-t S] [-q] [OPTION]... MODULE.xm...",
    "Plays XM modules through the default sound device, each once through, one after the\n"
    "other. MODULE.xm may be - for standard input.\n"
    "  -l, --loop             play each for ever, coming back to its restart position, as the program does\n"
    "  -t, --seconds S        play each for at most S seconds (a decimal number)\n"
    "      --repeat N         play each N more times after the first (N from 0 to 100000)\n"
    "      --start TIME       begin TIME into each song, in seconds (90.5) or m:ss (1:30.5)\n"
    "      --order N[:ROW]    begin at order N, at its row ROW (both from 0)\n"
    "      --gain DB          louder or softer by DB decibels, -48 to +24 (default 0)\n"
    "      --stereo PERCENT   stereo separation: 0 mono, 100 the song's own (default), up to 200\n"
    "      --mute LIST        silence these channels (from 1): 2, 1,3 or 1-4,7\n"
    "      --solo LIST        hear these channels alone\n"
    "  -q, --quiet            no status line and no messages but errors\n"
    "  -h, --help, --version  this text; the version\n"
    "Keys on a terminal: q or Enter stop, space pauses and goes on, n the next file, p the previous one,\n"
    "left and right 10 s back and on, up and down the next and the previous order.\n"};

enum {
  OPTION_LOOP, OPTION_SECONDS, OPTION_QUIET, OPTION_REPEAT, OPTION_START, OPTION_ORDER, OPTION_GAIN, OPTION_STEREO,
  OPTION_MUTE, OPTION_SOLO, OPTION_COUNT
};
static const ToolOption OPTIONS[OPTION_COUNT] = {
    {"loop", 'l', nullptr}, {"seconds", 't', "S"},    {"quiet", 'q', nullptr},  {"repeat", 0, "N"},
    {"start", 0, "TIME"},   {"order", 0, "N[:ROW]"},  {"gain", 0, "DB"},        {"stereo", 0, "PERCENT"},
    {"mute", 0, "LIST"},    {"solo", 0, "LIST"}};

constexpr int32_t DEVICE_RATE = MUSIC_RATE_DEVICE;
constexpr int64_t NO_LIMIT = INT64_MAX;
constexpr int64_t MAX_SECONDS_FRAMES = INT64_MAX / 4;
constexpr int64_t SEEK_STEP_FRAMES = 10 * DEVICE_RATE;
constexpr int POLL_MS = 20;  // keys and the end are looked at this often
constexpr double SEEK_HEARD_MS = 300;
constexpr double STATUS_EVERY_MS = 100;
constexpr int STATUS_WIDTH = 79;
constexpr int DURATION_TEXT = 16;
constexpr int KEY_ENTER = '\n';

struct PlayOptions {
  SongOptions song;  // where each song begins, how often it plays, what is heard of it
  bool loop;
  bool quiet;
  int64_t limit;  // frames a module plays at most; NO_LIMIT
  bool status;    // a status line on standard output
  bool keys;      // keys from the terminal
};

// What ended a module's play.
enum class Ended { Finished, Stopped, Next, Previous, Requested };

static void ShowStatus(const MusicPosition& at, const MusicFacts& facts, bool paused) {
  char elapsed[DURATION_TEXT], length[DURATION_TEXT], line[128];
  FormatDuration(at.frame, elapsed, sizeof elapsed);
  FormatDuration(facts.passFrames, length, sizeof length);
  std::snprintf(line, sizeof line, "%s / %s  order %d/%d  pattern %d  row %d  speed %d  BPM %d  channels %d/%d%s",
                elapsed, length, static_cast<int>(at.order), static_cast<int>(facts.orders),
                static_cast<int>(at.pattern), static_cast<int>(at.row), static_cast<int>(at.speed),
                static_cast<int>(at.bpm), static_cast<int>(at.channels),
                static_cast<int>(facts.channels), paused ? "  paused" : "");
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
  if (key != ' ' || !MusicPause(!*paused)) return false;
  *paused = !*paused;
  return true;
}

// The arrows move the playing song: by 10 s from what is heard, or to the
// start of the next or the previous order. False for any other key.
static bool SeekByKey(int key, const MusicFacts& facts) {
  if (key != KEY_LEFT && key != KEY_RIGHT && key != KEY_UP && key != KEY_DOWN) return false;
  MusicPosition heard;
  if (MusicHeard(&heard) == 0) return false;
  MusicSong* song = MusicLockSong();
  if (song == nullptr) return false;
  if (key == KEY_LEFT || key == KEY_RIGHT) {
    int64_t to = heard.frame + (key == KEY_RIGHT ? SEEK_STEP_FRAMES : -SEEK_STEP_FRAMES);
    MusicSeekFrame(song, to < 0 ? 0 : to);
  } else {
    int32_t order = heard.order + (key == KEY_UP ? 1 : -1);
    if (order >= 0 && order < facts.orders) MusicSeekOrder(song, order, 0);
  }
  MusicUnlockSong();
  return true;
}

// Waits while the song plays: until it has been heard to its end (or the
// limit), a key says otherwise, or the process is asked to end.
static Ended WaitWhilePlaying(const PlayOptions& options, const MusicFacts& facts) {
  double lastStatus = 0;
  bool paused = false;
  int64_t played = 0;  // frames heard, the seeks' jumps left out
  int64_t lastFrame = -1;  // none heard yet: the song may begin anywhere
  double uncountedUntil = 0;  // a seek is heard within this: its jump is not played time
  for (;;) {
    if (EndRequested()) return Ended::Requested;
    bool sought = false;
    for (int key; options.keys && (key = NextKey()) >= 0;) {
      if (TogglePause(key, &paused)) lastStatus = 0;  // shown at once
      if (SeekByKey(key, facts)) sought = true;
      Ended action = KeyAction(key);
      if (action != Ended::Finished) return action;
    }
    MusicPosition heard;
    int32_t state = MusicHeard(&heard);
    if (state == MUSIC_HEARD_TO_THE_END) return Ended::Finished;
    double now = NowMilliseconds();
    if (sought) {
      lastStatus = 0;
      uncountedUntil = now + SEEK_HEARD_MS;
    }
    if (state != 0) {
      if (lastFrame >= 0 && now >= uncountedUntil && heard.frame > lastFrame) played += heard.frame - lastFrame;
      lastFrame = heard.frame;
      if (played >= options.limit) return Ended::Finished;
    }
    if (state != 0 && options.status && now - lastStatus >= STATUS_EVERY_MS) {
      ShowStatus(heard, facts, paused);
      lastStatus = now;
    }
    SleepMilliseconds(POLL_MS);
  }
}

// Says why the song did not play, in the tool's words for the device and
// the thread and in the loader's for the module; the exit code.
static int ComplainNotStarted(const char* shown, int32_t failure, const char* text) {
  if (failure == MUSIC_NO_DEVICE) std::fprintf(stderr, "%s: no sound device\n", TOOL.name);
  else if (failure == MUSIC_DEVICE_BUSY) std::fprintf(stderr, "%s: the sound device is busy\n", TOOL.name);
  else if (failure == MUSIC_NO_THREAD) std::fprintf(stderr, "%s: %s: cannot start the streaming thread\n", TOOL.name, shown);
  else std::fprintf(stderr, "%s: %s: %s\n", TOOL.name, shown, text);
  MusicStop();  // a start without its thread leaves the device looping the first blocks
  return failure == MUSIC_NO_DEVICE || failure == MUSIC_DEVICE_BUSY ? EXIT_DEVICE : EXIT_REFUSED;
}

static void SayPlaying(const ModuleInput& input, const MusicFacts& facts, double startMs) {
  char length[DURATION_TEXT];
  FormatDuration(facts.passFrames, length, sizeof length);
  int channels = facts.channels, orders = facts.orders;
  std::printf("Playing %s: %d %s, %d %s at %d BPM, %s%s once through (started in %.1f ms).\n", input.shown, channels,
              PluralOf(channels, "channel", "channels"), orders, PluralOf(orders, "order", "orders"),
              static_cast<int>(facts.bpm), facts.endless ? "more than " : "", length, startMs);
  std::fflush(stdout);
}

// Plays one module; the exit code of a failure in *status.
static Ended PlayModule(const char* path, const PlayOptions& options, int* status) {
  ModuleInput input;
  *status = OpenModuleInput(TOOL.name, path, &input);
  if (*status != EXIT_DONE) return Ended::Finished;
  double begin = NowMilliseconds();
  MusicFailure why;
  MusicSong* song = MusicOpen(input.source, input.value, input.kind, DEVICE_RATE, &why);
  if (song == nullptr) {
    *status = ComplainNotStarted(input.shown, why.code, why.text);
    return Ended::Finished;
  }
  MusicFacts facts;
  MusicGetFacts(song, &facts);
  uint32_t muted = 0;
  *status = TakeMutes(TOOL, &options.song, facts, &muted);
  if (*status == EXIT_DONE && MoveToStart(song, &options.song, options.loop ? -1 : REPEAT_AS_GIVEN) < 0)
    *status = OrderOutside(TOOL, &options.song, facts);
  if (*status != EXIT_DONE) {
    MusicClose(song);
    return Ended::Finished;
  }
  SetHeard(song, &options.song, muted);
  if (!MusicStartSong(song)) {  // the song is closed
    const char* text = nullptr;
    int32_t failure = MusicLastFailure(&text);
    *status = ComplainNotStarted(input.shown, failure, text);
    return Ended::Finished;
  }
  double startMs = NowMilliseconds() - begin;
  if (!options.quiet) SayPlaying(input, facts, startMs);
  Ended ended = WaitWhilePlaying(options, facts);
  MusicStop();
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
  const char* const* v = line->values;
  *options = PlayOptions{SongOptions{}, v[OPTION_LOOP] != nullptr, v[OPTION_QUIET] != nullptr, NO_LIMIT, false, false};
  if (options->loop && v[OPTION_REPEAT] != nullptr) {
    ComplainUsage(TOOL, "--repeat cannot be given with", "--loop");
    return EXIT_USAGE;
  }
  SongOptionTexts texts = {v[OPTION_REPEAT], v[OPTION_START], v[OPTION_ORDER], v[OPTION_GAIN],
                           v[OPTION_STEREO], v[OPTION_MUTE],  v[OPTION_SOLO]};
  if (TakeSongOptions(TOOL, texts, DEVICE_RATE, &options->song) != EXIT_DONE) return EXIT_USAGE;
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
    std::printf("Keys: q or Enter stop, space pause, n next file, p previous file, arrows seek.\n");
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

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
#include "tools/cli/status_line.h"

static const ToolText TOOL = {
    "brantwell-play", "usage: brantwell-play [-l] [-t S] [-q] [OPTION]... MODULE.xm...",
    "Plays XM modules through the default sound device, each once through, one after the\n"
    "other. MODULE.xm may be - for standard input, read once: each - plays the same bytes.\n"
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
    "The status line counts orders from 0, as --order does (order 23/23 is the last of 24); with --loop\n"
    "or --repeat it shows the pass, and from the second pass on the time from the start alone.\n"
    "Keys on a terminal: q or Enter stop, space pauses and goes on, n the next file, p the previous one,\n"
    "left and right 10 s back and on, up and down the next and the previous order, h or ? these keys.\n"};
static const char* const KEYS_LINE = "Keys: q/Enter stop, space pause, n/p next/previous file, arrows seek, h/? keys.";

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
constexpr int POLL_MS = 20;  // keys, the end and the terminal's width are looked at this often
constexpr double SEEK_HEARD_MS = 300;
constexpr double STATUS_EVERY_MS = 100;
constexpr int DURATION_TEXT = 16;
constexpr int FIELD_TEXT = 48;
constexpr int PLAYING_TEXT_BYTES = 8192;  // the line that names the song, with a path of any length
constexpr int KEY_ENTER = '\n';
constexpr const char* STATUS_SEPARATOR = "  ";
// The status line's fields in the order they are left out on a narrow
// terminal, once brief: the speed first, the order last; the time heard and
// "paused" stay.
enum StatusDrop { DROP_SPEED = 1, DROP_BPM, DROP_CHANNELS, DROP_PATTERN, DROP_ROW, DROP_LENGTH, DROP_PASS, DROP_ORDER };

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

static StatusLine statusLine = {stdout, 0};

// A field of the status line: its label, full and brief, before a value.
struct StatusField {
  char full[FIELD_TEXT];
  char brief[FIELD_TEXT];
};

static void Label(StatusField* field, const char* full, const char* brief, const char* format, int a, int b = 0) {
  char value[FIELD_TEXT / 2];
  std::snprintf(value, sizeof value, format, a, b);
  std::snprintf(field->full, sizeof field->full, "%s %s", full, value);
  std::snprintf(field->brief, sizeof field->brief, "%s %s", brief, value);
}

// The pass heard, 1 for the first, when the song plays more than once: of
// how many with --repeat.
static void PassField(StatusField* field, const MusicPosition& at, const PlayOptions& options) {
  field->full[0] = field->brief[0] = '\0';
  if (options.loop) Label(field, "pass", "pass", "%d", at.pass + 1);
  else if (options.song.repeat > 0) Label(field, "pass", "pass", "%d/%d", at.pass + 1, options.song.repeat + 1);
}

// Where the song is as heard, fitted to the terminal's width: "0:06 / 1:46
// order 1/23  pattern 2  row 29  speed 3  BPM 108  channels 2/8". The
// length is the first pass's, shown while that pass plays.
static void ShowStatus(const MusicPosition& at, const MusicFacts& facts, const PlayOptions& options, bool paused,
                       int columns) {
  char elapsed[DURATION_TEXT], length[DURATION_TEXT];
  FormatDuration(at.frame, elapsed, sizeof elapsed);
  FormatDuration(facts.passFrames, length, sizeof length);
  StatusField span, pass, order, pattern, row, speed, bpm, channels;
  std::snprintf(span.full, sizeof span.full, "%s%s", at.pass == 0 ? " / " : "", at.pass == 0 ? length : "");
  std::snprintf(span.brief, sizeof span.brief, "%s%s", at.pass == 0 ? "/" : "", at.pass == 0 ? length : "");
  PassField(&pass, at, options);
  Label(&order, "order", "ord", "%d/%d", at.order, facts.orders > 0 ? facts.orders - 1 : 0);
  Label(&pattern, "pattern", "pat", "%d", at.pattern);
  Label(&row, "row", "row", "%d", at.row);
  Label(&speed, "speed", "spd", "%d", at.speed);
  Label(&bpm, "BPM", "BPM", "%d", at.bpm);
  Label(&channels, "channels", "ch", "%d/%d", at.channels, facts.channels);
  const char* pausedText = paused ? "paused" : "";
  const LineField fields[] = {
      {elapsed, elapsed, 0, false},
      {span.full, span.brief, DROP_LENGTH, true},
      {pass.full, pass.brief, DROP_PASS, false},
      {order.full, order.brief, DROP_ORDER, false},
      {pattern.full, pattern.brief, DROP_PATTERN, false},
      {row.full, row.brief, DROP_ROW, false},
      {speed.full, speed.brief, DROP_SPEED, false},
      {bpm.full, bpm.brief, DROP_BPM, false},
      {channels.full, channels.brief, DROP_CHANNELS, false},
      {pausedText, pausedText, 0, false},
  };
  char text[LINE_TEXT_BYTES];
  FitFields(fields, sizeof fields / sizeof fields[0], STATUS_SEPARATOR, columns, text, sizeof text);
  DrawLine(&statusLine, text, columns);
}

// The keys, on lines of their own above the status line, folded to the terminal's width.
static void ShowKeys(int columns) {
  ClearLine(&statusLine, columns);
  PrintFolded(stdout, KEYS_LINE, columns);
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

// h or ? shows the keys; false for any other key.
static bool ShowKeysByKey(int key, const PlayOptions& options) {
  if (key != 'h' && key != 'H' && key != '?') return false;
  if (!options.quiet) ShowKeys(options.status ? LineColumns(stdout) : 0);
  return true;
}

// Waits while the song plays: until it has been heard to its end (or the
// limit), a key says otherwise, or the process is asked to end. The status
// line is drawn again at once after a key or a change of the terminal's width.
static Ended WaitWhilePlaying(const PlayOptions& options, const MusicFacts& facts) {
  double lastStatus = 0;
  int columns = 0;  // the width the status line was last fitted to
  bool paused = false;
  int64_t played = 0;  // frames heard, the seeks' jumps left out
  int64_t lastFrame = -1;  // none heard yet: the song may begin anywhere
  double uncountedUntil = 0;  // a seek is heard within this: its jump is not played time
  for (;;) {
    if (EndRequested()) return Ended::Requested;
    bool sought = false;
    for (int key; options.keys && (key = NextKey()) >= 0;) {
      if (TogglePause(key, &paused) || ShowKeysByKey(key, options)) lastStatus = 0;  // shown at once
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
    int width = options.status ? LineColumns(stdout) : 0;
    if (state != 0 && options.status && (now - lastStatus >= STATUS_EVERY_MS || width != columns)) {
      ShowStatus(heard, facts, options, paused, width);
      lastStatus = now;
      columns = width;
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

// "Playing NAME: ...", folded to the terminal's width under a status line.
static void SayPlaying(const ModuleInput& input, const MusicFacts& facts, double startMs, const PlayOptions& options) {
  char length[DURATION_TEXT], text[PLAYING_TEXT_BYTES];
  FormatDuration(facts.passFrames, length, sizeof length);
  int channels = facts.channels, orders = facts.orders;
  std::snprintf(text, sizeof text, "Playing %s: %d %s, %d %s at %d BPM, %s%s once through (started in %.1f ms).",
                input.shown, channels, PluralOf(channels, "channel", "channels"), orders,
                PluralOf(orders, "order", "orders"), static_cast<int>(facts.bpm), facts.endless ? "more than " : "",
                length, startMs);
  PrintFolded(stdout, text, options.status ? LineColumns(stdout) : 0);
}

// Puts the song where the options begin it; EXIT_USAGE, said, for an order
// outside the song or, unless it loops for ever, a start at or beyond its
// end (with --repeat, the end of the last pass), as brantwell-render refuses them.
static int StartInSong(MusicSong* song, const PlayOptions& options, const MusicFacts& facts) {
  int64_t from = MoveToStart(song, &options.song, options.loop ? -1 : REPEAT_AS_GIVEN);
  if (from < 0) return OrderOutside(TOOL, &options.song, facts);
  bool timed = options.song.startFrame > 0;
  if (!options.loop && timed && (MusicEnded(song) || from < options.song.startFrame))
    return BeyondTheEnd(TOOL, &options.song, from, DEVICE_RATE);
  return EXIT_DONE;
}

// Plays one module; the exit code of a failure in *status.
static Ended PlayModule(const char* path, const PlayOptions& options, int* status) {
  ModuleInput input;
  *status = OpenModuleInput(TOOL.name, path, &input);
  if (*status != EXIT_DONE) return Ended::Finished;
  double begin = NowMilliseconds();
  MusicSong* song;
  *status = OpenModuleSong(TOOL.name, input, DEVICE_RATE, &song);
  if (*status != EXIT_DONE) return Ended::Finished;
  MusicFacts facts;
  MusicGetFacts(song, &facts);
  uint32_t muted = 0;
  *status = TakeMutes(TOOL, &options.song, facts, &muted);
  if (*status == EXIT_DONE) *status = StartInSong(song, options, facts);
  if (*status != EXIT_DONE) {
    MusicClose(song);
    return Ended::Finished;
  }
  if (!options.quiet) WarnOfShortfall(TOOL.name, input, facts);
  SetHeard(song, &options.song, muted);
  if (!MusicStartSong(song)) {  // the song is closed
    const char* text = nullptr;
    int32_t failure = MusicLastFailure(&text);
    *status = ComplainNotStarted(input.shown, failure, text);
    return Ended::Finished;
  }
  double startMs = NowMilliseconds() - begin;
  if (!options.quiet) SayPlaying(input, facts, startMs, options);
  Ended ended = WaitWhilePlaying(options, facts);
  MusicStop();
  EndLine(&statusLine);  // the last status line stays to be read
  return ended;
}

// --seconds as frames heard; EXIT_USAGE, said, for a text that is no length.
static int TakeLimit(const char* seconds, PlayOptions* options) {
  if (seconds == nullptr) return EXIT_DONE;
  if (!ReadSeconds(seconds, MAX_SECONDS_FRAMES, &options->limit)) {
    ComplainUsage(TOOL, "--seconds needs a positive decimal number of seconds, not", seconds);
    return EXIT_USAGE;
  }
  if (options->limit > 0) return EXIT_DONE;
  ComplainNoFrame(TOOL, "--seconds", seconds, DEVICE_RATE);
  return EXIT_USAGE;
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
  if (TakeLimit(v[OPTION_SECONDS], options) != EXIT_DONE) return EXIT_USAGE;
  bool inputIsModule = false;
  for (int k = 0; k < line->operandCount; k++) inputIsModule = inputIsModule || IsStandardInput(line->operands[k]);
  options->status = !options->quiet && StandardOutputIsTerminal();
  options->keys = !inputIsModule && KeysStart();
  return EXIT_DONE;
}

// The file to play after file k, as the way its play ended says. p goes
// back to the nearest file before it that plays: one refused on the way
// back is passed over (back says the way goes on), and with none the file
// p was pressed on plays again, as p on the first file does.
struct Way {
  bool back;  // going back past refused files
  int from;   // the file p was pressed on
};

static int NextFile(int k, Ended ended, bool refused, Way* way) {
  if (refused && way->back) {
    if (k > 0) return k - 1;
    way->back = false;
    return way->from;
  }
  way->back = ended == Ended::Previous && k > 0;
  way->from = k;
  if (ended == Ended::Previous) return k > 0 ? k - 1 : k;
  return k + 1;
}

int main(int argc, char** argv) {
  PlayOptions options;
  ToolCommandLine line;
  bool answered;
  int status = ReadOptions(argc, argv, &options, &line, &answered);
  if (answered) return CheckStandardOutput(TOOL, status);
  if (status != EXIT_DONE) return status;
  CatchEndRequests();
  if (options.keys && !options.quiet) PrintFolded(stdout, KEYS_LINE, options.status ? LineColumns(stdout) : 0);
  Way way = {false, 0};
  for (int k = 0; k < line.operandCount;) {
    int played = EXIT_DONE;
    Ended ended = PlayModule(line.operands[k], options, &played);
    if (status == EXIT_DONE) status = played;
    if (ended == Ended::Requested) EndAsRequested();
    if (ended == Ended::Stopped || played == EXIT_DEVICE) break;
    k = NextFile(k, ended, played != EXIT_DONE, &way);
  }
  KeysStop();
  return CheckStandardOutput(TOOL, status);
}

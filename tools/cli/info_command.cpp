// brantwell-info MODULE.xm...: loads each module as the player would and
// describes it: its names, what it holds, how it starts, how long one pass
// through it lasts and where it goes on from, and with --instruments every
// instrument and sample; or one line saying why it does not load.
#include <cstdio>
#include <string>

#include <brantwell/engine.h>

#include "tools/cli/command_line.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_input.h"

// Each operand goes through the same chain: OpenModuleInput readies the bytes, OpenModuleSong
// makes a song of them, MusicGetFacts fills one record, and the summary is printed from that
// record alone. The instrument table goes back to the song itself, so the song stays open until
// the table is out. Descriptions go to standard output and reasons for failure to stderr, said by
// the module input functions; here only their exit codes travel up. A module that fails does not
// stop those after it.
static const ToolText TOOL = {
    "brantwell-info", "usage: brantwell-info [-v] MODULE.xm...",
    "Describes XM modules as the player loads them: title, tracker, channels, patterns,\n"
    "instruments, samples, orders, frequency table, speed and BPM, and how long one pass\n"
    "through the song lasts, rounded to the nearest second. Orders and rows count from 0, as\n"
    "brantwell-play's status line and the --order of brantwell-play and brantwell-render count\n"
    "them. MODULE.xm may be - for standard input, read once: each - is the same bytes.\n"
    "  -v, --instruments      also every instrument and sample, as a table\n"
    "  -h, --help, --version  this text; the version\n"};

// An enumerator is both the option's place in OPTIONS and the index of its value in
// ToolCommandLine, so the two lists must keep the same order, with OPTION_COUNT last.
enum { OPTION_INSTRUMENTS, OPTION_COUNT };
static const ToolOption OPTIONS[OPTION_COUNT] = {{"instruments", 'v', nullptr}};

constexpr int DURATION_TEXT = 16;
constexpr int32_t FORWARD_LOOP = 1;
constexpr int32_t PINGPONG_LOOP = 2;

// "1 sample", "2 samples".
static std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + PluralOf(n, one, many);
}

// Gives back the caller's own pointer or a literal, so the result is good only as long as the
// record holding the name.
static const char* Named(const char* name) { return name[0] == '\0' ? "(none)" : name; }

// Returned as a string because the buffer is local; callers use c_str() within one printf call,
// which the temporary outlives.
static std::string Duration(int64_t frames) {
  char text[DURATION_TEXT];
  FormatDuration(frames, text, sizeof text);
  return text;
}

static void ShowPass(const MusicFacts& facts) {
  // For an endless song passFrames is only how far it was followed, so no place to go on from is
  // printed.
  if (facts.endless) {
    std::printf("  Duration     more than %s (it never comes back to a row it played)\n",
                Duration(facts.passFrames).c_str());
    return;
  }
  std::printf("  Duration     %s once through, then from %s (order %d, row %d)\n", Duration(facts.passFrames).c_str(),
              Duration(facts.loopFrame).c_str(), static_cast<int>(facts.loopOrder), static_cast<int>(facts.loopRow));
}

// "24 (0 to 23), restart at order 0": the orders counted from 0.
static void ShowOrders(const MusicFacts& facts) {
  int orders = facts.orders;
  // With a single order, or none, a range would read "0 to 0" or "0 to -1", so it is left out.
  if (orders > 1) std::printf("  Orders       %d (0 to %d)", orders, orders - 1);
  else std::printf("  Orders       %d", orders);
  std::printf(", restart at order %d\n", static_cast<int>(facts.restart));
}

static void ShowSummary(const char* shown, const MusicFacts& facts) {
  std::printf("%s\n", shown);
  std::printf("  Title        %s\n", Named(facts.title));
  // The high byte is printed in decimal and the low one as two hex digits: 0x0104 gives 1.04.
  std::printf("  Tracker      %s (XM %d.%02x)\n", Named(facts.tracker), static_cast<int>(facts.version >> 8),
              static_cast<unsigned>(facts.version & 0xFF));
  std::printf("  Contents     %s, %s, %s, %s\n", Count(facts.channels, "channel", "channels").c_str(),
              Count(facts.patterns, "pattern", "patterns").c_str(),
              Count(facts.instruments, "instrument", "instruments").c_str(),
              Count(facts.samples, "sample", "samples").c_str());
  ShowOrders(facts);
  std::printf("  Frequencies  %s\n", facts.linear ? "linear" : "Amiga");
  std::printf("  Starts at    speed %d, %d BPM\n", static_cast<int>(facts.speed), static_cast<int>(facts.bpm));
  ShowPass(facts);
  // A line when the file holds less than its header counts, as the loader
  // found it: instruments left blank, sample data cut short.
  if (facts.warning[0] != '\0') std::printf("  Warning      %s\n", facts.warning);
}

static const char* LoopKind(int32_t loop) {
  if (loop == FORWARD_LOOP) return "forward";
  if (loop == PINGPONG_LOOP) return "ping-pong";
  return "none";
}

static void ShowSample(int32_t number, const MusicSampleFacts& sample) {
  // Two 32-bit numbers of at most 11 characters, the dash and the final zero need 24 bytes.
  // Without a loop the text stays empty and its column is padded with blanks.
  char span[32] = "";
  if (sample.loop != 0)
    std::snprintf(span, sizeof span, "%d-%d", static_cast<int>(sample.loopStart), static_cast<int>(sample.loopEnd));
  // These widths match the heading in ShowInstruments; change both together.
  std::printf("      %3d  %-22s %8d  %-9s %-15s %4d %4d %4d %5d %4d\n", static_cast<int>(number), sample.name,
              static_cast<int>(sample.frames), LoopKind(sample.loop), span, static_cast<int>(sample.bits), static_cast<int>(sample.volume),
              static_cast<int>(sample.pan), static_cast<int>(sample.finetune), static_cast<int>(sample.relativeNote));
}

static void ShowInstruments(const MusicSong* song, const MusicFacts& facts) {
  std::printf("  Ins Smp  %-22s %8s  %-9s %-15s %4s %4s %4s %5s %4s\n", "Name", "Frames", "Loop", "Loop span", "Bits",
              "Vol", "Pan", "Fine", "Rel");
  // Instruments and their samples are numbered from 1. An instrument without samples still gets
  // its name line.
  for (int32_t i = 1; i <= facts.instruments; i++) {
    std::printf("  %3d      %s\n", static_cast<int>(i), MusicInstrumentName(song, i));
    for (int32_t s = 1; s <= MusicInstrumentSamples(song, i); s++) {
      MusicSampleFacts sample;
      MusicGetSample(song, i, s, &sample);
      ShowSample(s, sample);
    }
  }
}

static int Describe(const char* path, bool instruments) {
  ModuleInput input;
  int status = OpenModuleInput(TOOL.name, path, &input);
  // Nothing has been opened as a song yet, so there is nothing to close.
  if (status != EXIT_DONE) return status;
  MusicSong* song;
  status = OpenModuleSong(TOOL.name, input, MUSIC_RATE_DEVICE, &song);
  if (status != EXIT_DONE) return status;
  MusicFacts facts;
  MusicGetFacts(song, &facts);
  ShowSummary(input.shown, facts);
  if (instruments) ShowInstruments(song, facts);
  MusicClose(song);
  return EXIT_DONE;
}

int main(int argc, char** argv) {
  ToolCommandLine line;
  CommandLineRead read = ReadCommandLine(argc, argv, TOOL, OPTIONS, OPTION_COUNT, &line);
  // Help or version text went to standard output, so that stream is still checked; a usage error
  // returns at once.
  if (read != LINE_READ) return read == LINE_ANSWERED ? CheckStandardOutput(TOOL, EXIT_DONE) : EXIT_USAGE;
  if (line.operandCount == 0) {
    ComplainUsage(TOOL, "no", "module");
    return EXIT_USAGE;
  }
  int status = EXIT_DONE;  // the first failure's, when one fails
  for (int k = 0; k < line.operandCount; k++) {
    if (k > 0) std::printf("\n");
    // Empties the buffer first, so that a reason on stderr comes after the descriptions of earlier
    // modules when both streams share a terminal.
    std::fflush(stdout);
    int described = Describe(line.operands[k], line.values[OPTION_INSTRUMENTS] != nullptr);
    // Results 0, 3, 1 for three modules end as 3.
    if (status == EXIT_DONE) status = described;
  }
  return CheckStandardOutput(TOOL, status);
}

// brantwell-info MODULE.xm...: loads each module as the player would and
// describes it: its names, what it holds, how it starts, how long one pass
// through it lasts and where it goes on from, and with --instruments every
// instrument and sample; or one line saying why it does not load.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "player/tool_access.h"
#include "tools/cli/command_line.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_file.h"
#include "tools/cli/module_names.h"
#include "tools/cli/once_through.h"

static const ToolText TOOL = {
    "brantwell-info", "usage: brantwell-info [-v] MODULE.xm...",
    "Describes XM modules as the player loads them: title, tracker, channels, patterns,\n"
    "instruments, samples, orders, frequency table, speed and BPM, and how long one pass\n"
    "through the song lasts. MODULE.xm may be - for standard input.\n"
    "  -v, --instruments      also every instrument and sample, as a table\n"
    "  -h, --help, --version  this text; the version\n"};

// Each constant is an index into both OPTIONS and the values ReadCommandLine fills, so the order
// here must match the order of OPTIONS.
enum { OPTION_INSTRUMENTS, OPTION_COUNT };
static const ToolOption OPTIONS[OPTION_COUNT] = {{"instruments", 'v', nullptr}};

constexpr int64_t PASS_CAP_FRAMES = PASS_CAP_SECONDS * OUTPUT_RATE;
// Room for h:mm:ss with up to nine digits of hours, and the closing zero.
constexpr int DURATION_TEXT = 16;

// "1 sample", "2 samples".
static std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + PluralOf(n, one, many);
}

// The pointer may lead into name itself, so it holds only while that string lives unchanged.
static const char* Named(const std::string& name) { return name.empty() ? "(none)" : name.c_str(); }

static int SampleTotal(const SongRecord* song) {
  int total = 0;
  for (int i = 0; i < song->instrumentCount; i++) total += song->instruments[i].sampleCount;
  return total;
}

static std::string Duration(int64_t frames) {
  char text[DURATION_TEXT];
  FormatDuration(frames, text, sizeof text);
  return text;
}

static void ShowPass(SongRecord* song) {
  // When the measurement is capped, frames is only a lower limit, so the line says "more than" and
  // leaves out the loop position.
  PassLength pass = MeasurePass(song, PASS_CAP_FRAMES);
  if (pass.capped) {
    std::printf("  Duration     more than %s (it never comes back to a row it played)\n", Duration(pass.frames).c_str());
    return;
  }
  // The strings Duration returns live until the whole printf call is over, so their c_str()
  // pointers are still good while it prints.
  std::printf("  Duration     %s once through, then from %s (order %d, row %d)\n", Duration(pass.frames).c_str(),
              Duration(pass.loopFrame).c_str(), static_cast<int>(pass.loopOrder), static_cast<int>(pass.loopRow));
}

static void ShowSummary(const char* shown, SongRecord* song, const ModuleNames& names) {
  std::printf("%s\n", shown);
  std::printf("  Title        %s\n", Named(names.title));
  // The high byte is printed in decimal and the low byte as two hex digits: 0x0104 shows as 1.04.
  std::printf("  Tracker      %s (XM %d.%02x)\n", Named(names.tracker), names.version >> 8, names.version & 0xFF);
  std::printf("  Contents     %s, %s, %s, %s\n", Count(song->channelCount, "channel", "channels").c_str(),
              Count(song->patternSlotCount, "pattern", "patterns").c_str(),
              Count(song->instrumentCount, "instrument", "instruments").c_str(),
              Count(SampleTotal(song), "sample", "samples").c_str());
  std::printf("  Orders       %d, restart at order %d\n", song->songLength, song->restartPosition);
  std::printf("  Frequencies  %s\n", song->flags & SONG_LINEAR_FREQ ? "linear" : "Amiga");
  std::printf("  Starts at    speed %d, %d BPM\n", song->defaultSpeed, song->defaultBpm);
  ShowPass(song);
}

static const char* LoopKind(const SampleRecord* sample) {
  if (sample->loopKind == LOOP_FORWARD) return "forward";
  if (sample->loopKind == LOOP_PINGPONG) return "ping-pong";
  return "none";
}

// slot counts from 0 and is shown from 1. names is null for a sample whose header ReadModuleNames
// did not reach, and the name column is then blank.
static void ShowSample(int slot, const SampleRecord* sample, const SampleNames* names) {
  // Two 32-bit numbers of ten digits, the hyphen and the closing zero take 22 bytes. The second
  // number is the frame just after the loop: start 100 and length 50 show as 100-150. Without a
  // loop the text stays empty and the column is only padded.
  char span[32] = "";
  if (sample->loopKind != LOOP_NONE)
    std::snprintf(span, sizeof span, "%" PRIu32 "-%" PRIu32, sample->loopStart, sample->loopStart + sample->loopLength);
  std::printf("      %3d  %-22s %8" PRIu32 "  %-9s %-15s %4d %4d %4" PRIu32 " %5d %4d\n", slot + 1,
              names != nullptr ? names->name.c_str() : "", sample->length, LoopKind(sample), span,
              names != nullptr && names->sixteenBit ? 16 : 8, sample->volume, sample->pan, sample->finetune,
              sample->relativeNote);
}

static void ShowInstruments(const SongRecord* song, const ModuleNames& names) {
  // The widths here must be kept in step with those in ShowSample, or the headings no longer stand
  // over their columns.
  std::printf("  Ins Smp  %-22s %8s  %-9s %-15s %4s %4s %4s %5s %4s\n", "Name", "Frames", "Loop", "Loop span", "Bits",
              "Vol", "Pan", "Fine", "Rel");
  for (int i = 0; i < song->instrumentCount; i++) {
    // The names can be fewer than the song's instruments, because ReadModuleNames stops after the
    // first one it cannot read in full. The same holds for the samples within an instrument, so
    // both lists are checked before indexing.
    const InstrumentNames* in = i < static_cast<int>(names.instruments.size()) ? &names.instruments[i] : nullptr;
    std::printf("  %3d      %s\n", i + 1, in != nullptr ? in->name.c_str() : "");
    const InstrumentRecord& instrument = song->instruments[i];
    for (int s = 0; s < instrument.sampleCount; s++) {
      bool named = in != nullptr && s < static_cast<int>(in->samples.size());
      ShowSample(s, instrument.samples[s], named ? &in->samples[s] : nullptr);
    }
  }
}

// A line when the file holds less than its header counts, as the loader
// found it: instruments left blank, sample data cut short.
static void WarnShort(const SongRecord* song) {
  char shortfall[160];
  // ToolLoadShortfall is not told which song is meant, so this belongs after the song's own load
  // and before the next one. An empty text means there is nothing to warn about.
  DescribeLoadShortfall(ToolLoadShortfall(), song->instrumentCount, shortfall, sizeof shortfall);
  if (shortfall[0] != '\0') std::printf("  Warning      %s\n", shortfall);
}

// Opens, loads and prints one module, returning the exit code of the step that failed. Those steps
// have already printed the reason, so the caller adds nothing. After a successful load the only
// way out is past ReleaseSong; a new early return would have to release the song too.
static int Describe(const char* path, bool instruments) {
  ModuleInput input;
  int status = OpenModuleInput(TOOL.name, path, &input);
  if (status != EXIT_DONE) return status;
  SongRecord* song = nullptr;
  status = LoadModuleInput(TOOL.name, input, &song);
  if (status != EXIT_DONE) return status;
  // The song's records hold no names, so the bytes are gone through a second time: a file is
  // opened again, while standard input comes from the buffer kept in memory.
  ModuleNames names = ReadModuleNames(ModuleBytes(input.source, input.value, input.kind));
  ShowSummary(input.shown, song, names);
  WarnShort(song);
  if (instruments) ShowInstruments(song, names);
  ReleaseSong(song);
  return EXIT_DONE;
}

int main(int argc, char** argv) {
  ToolCommandLine line;
  CommandLineRead read = ReadCommandLine(argc, argv, TOOL, OPTIONS, OPTION_COUNT, &line);
  // ReadCommandLine has already printed the answer or the complaint, so only the exit code is left
  // to choose.
  if (read != LINE_READ) return read == LINE_ANSWERED ? EXIT_DONE : EXIT_USAGE;
  if (line.operandCount == 0) {
    ComplainUsage(TOOL, "no", "module");
    return EXIT_USAGE;
  }
  int status = EXIT_DONE;  // the first failure's, when one fails
  for (int k = 0; k < line.operandCount; k++) {
    if (k > 0) std::printf("\n");
    // Describe may complain on stderr, which does not wait in stdout's buffer. Flushing first
    // keeps the output in module order when both streams go to the same place.
    std::fflush(stdout);
    int described = Describe(line.operands[k], line.values[OPTION_INSTRUMENTS] != nullptr);
    // Later modules are still described after a failure: results 0, 3 and 1 end the tool with 3.
    if (status == EXIT_DONE) status = described;
  }
  return status;
}

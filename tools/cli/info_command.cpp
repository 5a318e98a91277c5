// brantwell-info MODULE.xm: loads a module through the file source and prints
// a one-line summary of it, or one line saying why it does not load.
#include <cstdio>

#include "tools/cli/command_line.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_file.h"

static const ToolText TOOL = {
    "brantwell-info", "usage: brantwell-info MODULE.xm",
    "Prints a one-line summary of an XM module: channels, patterns, instruments, samples,\n"
    "song length, BPM and speed.\n"
    "  --help, --version  this text; the version\n"};

static int SampleTotal(const SongRecord* song) {
  int total = 0;
  for (int i = 0; i < song->instrumentCount; i++) total += song->instruments[i].sampleCount;
  return total;
}

int main(int argc, char** argv) {
  if (AnsweredHelpOrVersion(argc, argv, TOOL)) return EXIT_DONE;
  if (argc != 2 || IsOption(argv[1])) {
    std::fprintf(stderr, "%s\n", TOOL.usage);
    return EXIT_USAGE;
  }
  SongRecord* song = nullptr;
  int status = LoadModuleFile(TOOL.name, argv[1], &song);
  if (status != EXIT_DONE) return status;
  std::printf("%s: %d channels, %d patterns, %d instruments, %d samples, song length %d, BPM %d, speed %d\n",
              argv[1], song->channelCount, song->patternSlotCount, song->instrumentCount, SampleTotal(song),
              song->songLength, song->defaultBpm, song->defaultSpeed);
  ReleaseSong(song);
  return EXIT_DONE;
}

// brantwell-info MODULE.xm: loads a module through the file source and prints
// a one-line summary of it.
#include <cstdio>

#include "player/song_load.h"
#include "player/song_sources.h"
#include "tools/command_line.h"

static const ToolText TOOL = {
    "brantwell-info", "usage: brantwell-info MODULE.xm",
    "Prints a one-line summary of an XM module: channels, patterns, instruments, samples,\n"
    "song length, BPM and speed.\n"
    "  --help, --version  this text; the version\n"};

// Adds up the sampleCount of each instrument, so instruments with 2, 0 and 3 samples give 5, and a
// song without instruments gives 0.
static int SampleTotal(const SongRecord* song) {
  int total = 0;
  for (int i = 0; i < song->instrumentCount; i++) total += song->instruments[i].sampleCount;
  return total;
}

int main(int argc, char** argv) {
  if (AnsweredHelpOrVersion(argc, argv, TOOL)) return 0;
  // Help and version are answered before this test, which would otherwise refuse them as options.
  // Wrong usage exits with 2, a module that fails to load with 1.
  if (argc != 2 || IsOption(argv[1])) {
    std::fprintf(stderr, "%s\n", TOOL.usage);
    return 2;
  }
  // The source has to be chosen before LoadSong, which reads through it.
  SetupSource(0, SOURCE_FILE);
  SongRecord* song = LoadSong(argv[1]);
  if (song == nullptr) {
    std::fprintf(stderr, "brantwell-info: %s: not a module that can be played\n", argv[1]);
    return 1;
  }
  std::printf("%s: %d channels, %d patterns, %d instruments, %d samples, song length %d, BPM %d, speed %d\n",
              argv[1], song->channelCount, song->patternSlotCount, song->instrumentCount, SampleTotal(song),
              song->songLength, song->defaultBpm, song->defaultSpeed);
  // The summary reads the record's fields, so the release comes after it.
  ReleaseSong(song);
  return 0;
}

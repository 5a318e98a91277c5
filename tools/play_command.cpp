// brantwell-play MODULE.xm: plays a module through the system's default
// sound device with MusicStart until Enter is pressed.
#include <cstdio>

#include "player/player_control.h"
#include "player/song_sources.h"
#include "tools/command_line.h"

static const ToolText TOOL = {
    "brantwell-play", "usage: brantwell-play MODULE.xm",
    "Plays an XM module through the default sound device with MusicStart until Enter is pressed.\n"
    "  --help, --version  this text; the version\n"};

namespace {

// Milliseconds on the system's steady counter.
double NowMilliseconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // Converting to double before the division keeps fractions of a millisecond: at 10,000,000
  // counts per second, 25,000 counts give 2.5.
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  // This must come before the check below, which would reject --help as an option and return 2.
  if (AnsweredHelpOrVersion(argc, argv, TOOL)) return 0;
  if (argc != 2 || IsOption(argv[1])) {
    std::fprintf(stderr, "%s\n", TOOL.usage);
    return 2;
  }
  double begin = NowMilliseconds();
  int32_t started = MusicStart(argv[1], 0, SOURCE_FILE);
  // Taken before any printing, so the figure covers the MusicStart call alone.
  double startMs = NowMilliseconds() - begin;
  if (!started) {
    std::fprintf(stderr, "brantwell-play: %s: cannot play it (no sound device, or not a module that can be played)\n",
                 argv[1]);
    return 1;
  }
  std::printf("Playing %s: %d channels, %d orders at %d BPM (started in %.1f ms). Press Enter to stop.\n", argv[1],
              currentSong->channelCount, currentSong->songLength, currentSong->defaultBpm, startMs);
  // Without the flush, a buffered stdout could hold the message back while the loop below waits
  // for input.
  std::fflush(stdout);
  // At end of input getchar returns EOF, never a newline, so without the feof test a closed stdin
  // would loop forever.
  while (std::getchar() != '\n' && !std::feof(stdin)) {
  }
  MusicStop();
  return 0;
}

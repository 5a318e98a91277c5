// brantwell-play MODULE.xm: plays a module through the system's default
// sound device with MusicStart until Enter is pressed.
#include <chrono>
#include <cstdio>

#include "player/player_control.h"
#include "player/song_sources.h"
#include "tools/command_line.h"

static const ToolText TOOL = {
    "brantwell-play", "usage: brantwell-play MODULE.xm",
    "Plays an XM module through the default sound device with MusicStart until Enter is pressed.\n"
    "  --help, --version  this text; the version\n"};

int main(int argc, char** argv) {
  if (AnsweredHelpOrVersion(argc, argv, TOOL)) return 0;
  if (argc != 2 || IsOption(argv[1])) {
    std::fprintf(stderr, "%s\n", TOOL.usage);
    return 2;
  }
  auto begin = std::chrono::steady_clock::now();
  int32_t started = MusicStart(argv[1], 0, SOURCE_FILE);
  double startMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  if (!started) {
    std::fprintf(stderr, "brantwell-play: %s: cannot play it (no sound device, or not a module that can be played)\n",
                 argv[1]);
    return 1;
  }
  std::printf("Playing %s: %d channels, %d orders at %d BPM (started in %.1f ms). Press Enter to stop.\n", argv[1],
              currentSong->channelCount, currentSong->songLength, currentSong->defaultBpm, startMs);
  std::fflush(stdout);
  while (std::getchar() != '\n' && !std::feof(stdin)) {
  }
  MusicStop();
  return 0;
}

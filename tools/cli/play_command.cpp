// brantwell-play MODULE.xm: plays a module through the system's default
// sound device with MusicStart until Enter is pressed. When it can't, says in
// one line whether the file, the module or the sound device is to blame.
#include <cstdio>

#include "player/tool_access.h"
#include "tools/cli/command_line.h"
#include "tools/cli/console.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_file.h"

static const ToolText TOOL = {
    "brantwell-play", "usage: brantwell-play MODULE.xm",
    "Plays an XM module through the default sound device with MusicStart until Enter is pressed.\n"
    "  --help, --version  this text; the version\n"};

// MusicStart opens the device before it reads the module, so a start that
// failed without reading names the device; asking the device again tells a
// busy one from a missing one.
static int ComplainDevice() {
  ToolDevice device = ToolProbeDevice();
  if (device == TOOL_DEVICE_BUSY) std::fprintf(stderr, "%s: the sound device is busy\n", TOOL.name);
  else if (device == TOOL_DEVICE_OPENS) std::fprintf(stderr, "%s: the sound device could not be opened\n", TOOL.name);
  else std::fprintf(stderr, "%s: no sound device\n", TOOL.name);
  return EXIT_DEVICE;
}

static int ComplainNotStarted(const char* path) {
  bool read = ToolLoadFailure()->reason != LOAD_NOT_RUN;
  bool loaded = ToolPlayingSong() != nullptr;  // the song loops its first 2 s without a thread
  MusicStop();
  if (!read) return ComplainDevice();
  if (loaded) std::fprintf(stderr, "%s: %s: cannot start the streaming thread\n", TOOL.name, path);
  else ComplainRefused(TOOL.name, path);
  return EXIT_REFUSED;
}

int main(int argc, char** argv) {
  if (AnsweredHelpOrVersion(argc, argv, TOOL)) return EXIT_DONE;
  if (argc != 2 || IsOption(argv[1])) {
    std::fprintf(stderr, "%s\n", TOOL.usage);
    return EXIT_USAGE;
  }
  if (!ModuleFileOpens(argv[1])) {
    std::fprintf(stderr, "%s: %s: cannot open the file\n", TOOL.name, argv[1]);
    return EXIT_FILE;
  }
  ToolForgetLoad();
  double begin = NowMilliseconds();
  int32_t started = MusicStart(argv[1], 0, MUSIC_FROM_FILE);
  double startMs = NowMilliseconds() - begin;
  if (!started) return ComplainNotStarted(argv[1]);
  std::printf("Playing %s: %d channels, %d orders at %d BPM (started in %.1f ms). Press Enter to stop.\n", argv[1],
              ToolPlayingSong()->channelCount, ToolPlayingSong()->songLength, ToolPlayingSong()->defaultBpm, startMs);
  std::fflush(stdout);
  int key;
  do key = std::getchar();  // until Enter, the end of the input or a failed read
  while (key != '\n' && key != EOF);
  MusicStop();
  return EXIT_DONE;
}

// check_song SONG.xm OUT.xm: the song for a program of one's own, checked as
// the player will take it. Loaded with the player's own loader: a module it
// refuses stops here with the loader's reason, one it loads with parts
// missing passes with a warning. Then played once through as the program
// plays it, for its length and its peak level, with a warning when it
// clips. The module's bytes are copied to OUT.xm unchanged.
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/output_format.h"
#include "player/output_stream.h"
#include "player/play_state.h"
#include "song/load_failure.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_file.h"
#include "tools/cli/once_through.h"
#include "tools/cli/wav_file.h"

namespace {

const char* const USAGE = "usage: check_song SONG.xm OUT.xm";
const char* const ROLE = "song";
constexpr int64_t RATE = OUTPUT_RATE;
constexpr int64_t CAP_FRAMES = 30 * 60 * RATE;  // a pass that never ends is measured to here
constexpr float FULL_SCALE = 32768.0f;
constexpr float HIGHEST = 32767.5f, LOWEST = -32768.5f;  // beyond these, rounding clamps

struct Pass {
  OnceThroughWatch watch;
  int64_t blockStart;
  int64_t endFrame;  // where the pass ends; -1 until then
  float peak;        // the largest magnitude mixed, in 16-bit sample units
  int64_t clipped;   // samples the conversion to 16 bits clamps
};

Pass pass;

void WatchTick(const SongRecord* song, int32_t frameInBlock) {
  int32_t tick;
  if (TickEndsPass(&pass.watch, song, &tick) && pass.endFrame < 0) pass.endFrame = pass.blockStart + frameInBlock;
}

// The levels of the frames of the block just rendered, up to the pass's end.
void MeasureBlock(const float* area, int64_t frames) {
  for (int64_t i = 0; i < OUTPUT_CHANNELS * frames; i++) {
    float value = area[i];
    pass.peak = std::fmax(pass.peak, std::fabs(value));
    if (value >= HIGHEST || value < LOWEST) pass.clipped++;
  }
}

bool PlayOnce(SongRecord* song) {
  PreparePlay(song);
  output.renderSong = song;
  if (!TakeOutputBuffers()) return false;
  pass = Pass{};
  pass.endFrame = -1;
  StartOnceThrough(&pass.watch, song);
  tickObserver = WatchTick;
  while (pass.endFrame < 0 && pass.blockStart < CAP_FRAMES) {
    const float* area = output.mixBuffer + static_cast<size_t>(output.nextBlock) * MIX_AREA_FLOATS;
    RenderBlock();
    int64_t end = pass.endFrame < 0 ? pass.blockStart + BLOCK_FRAMES : pass.endFrame;
    MeasureBlock(area, end - pass.blockStart);
    pass.blockStart += BLOCK_FRAMES;
  }
  tickObserver = nullptr;
  ReleaseOutputBuffers();
  return true;
}

void Report(const char* path) {
  int64_t frames = pass.endFrame < 0 ? CAP_FRAMES : pass.endFrame;
  int64_t tenths = (frames * 10 + RATE / 2) / RATE;
  double decibels = pass.peak > 0 ? 20.0 * std::log10(pass.peak / FULL_SCALE) : -INFINITY;
  std::printf("%s: %s: %d:%02d.%d once through%s, peak %.1f dBFS\n", ROLE, path, static_cast<int>(tenths / 600),
              static_cast<int>(tenths / 10 % 60), static_cast<int>(tenths % 10),
              pass.endFrame < 0 ? " (or more: it does not come back to a played row within 30 minutes)" : "",
              decibels);
  if (pass.clipped > 0)
    std::fprintf(stderr, "%s: %s: warning: it clips: %lld samples beyond full scale, cut there\n", ROLE, path,
                static_cast<long long>(pass.clipped));
}

bool CopyFile(const char* from, const char* to) {
  std::FILE* in = std::fopen(from, "rb");
  if (in == nullptr) return false;
  StagedFile out;
  bool opened = StagedOpen(&out, to);
  char chunk[65536];
  size_t got;
  while (opened && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0) StagedWrite(&out, chunk, got);
  bool read = !std::ferror(in);
  std::fclose(in);
  if (!opened) return false;
  if (!read) {
    StagedAbandon(&out);
    return false;
  }
  return StagedCommit(&out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", USAGE);
    return EXIT_USAGE;
  }
  SongRecord* song = nullptr;
  int status = LoadModuleFile(ROLE, argv[1], &song);
  if (status != EXIT_DONE) return status;
  char shortfall[160];
  DescribeLoadShortfall(&loadShortfall, song->instrumentCount, shortfall, sizeof shortfall);
  if (shortfall[0] != '\0') std::fprintf(stderr, "%s: %s: warning: %s\n", ROLE, argv[1], shortfall);
  bool played = PlayOnce(song);
  ReleaseSong(song);
  if (!played) {
    std::fprintf(stderr, "%s: %s: out of memory for the output buffers\n", ROLE, argv[1]);
    return EXIT_REFUSED;
  }
  Report(argv[1]);
  if (!CopyFile(argv[1], argv[2])) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return EXIT_FILE;
  }
  return EXIT_DONE;
}

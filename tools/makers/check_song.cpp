// check_song SONG.xm OUT.xm: the song for a program of one's own, checked as
// the player will take it. Loaded with the player's own loader: a module it
// refuses stops here with the loader's reason, one it loads with parts
// missing passes with a warning. Then played once through as the program
// plays it, for its length and its peak level, with a warning when it
// clips. The module's bytes are copied to OUT.xm unchanged.
#include <brantwell/engine.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/cli/command_line.h"
#include "tools/cli/exit_codes.h"
#include "tools/cli/module_input.h"
#include "tools/cli/wav_file.h"

namespace {

const char* const USAGE = "usage: check_song SONG.xm OUT.xm";
const char* const ROLE = "song";
constexpr int64_t RATE = MUSIC_RATE_DEVICE;
constexpr int32_t CALL_FRAMES = 4096;
constexpr float FULL_SCALE = 32768.0f;
constexpr float HIGHEST = 32767.5f, LOWEST = -32768.5f;  // beyond these, rounding clamps
constexpr double SHOWN_DECIBEL_STEP = 0.05;  // the peak is shown to a tenth of a decibel

struct Pass {
  int64_t frames;    // the pass's length
  bool endless;      // it never comes back to a played row within 30 minutes
  float peak;        // the largest magnitude mixed, in 16-bit sample units
  int64_t clipped;   // samples the conversion to 16 bits clamps
};

Pass pass;

// The levels of the frames just rendered, as floats of the mix.
void MeasureFrames(const float* frames, int32_t count) {
  for (int32_t i = 0; i < 2 * count; i++) {
    float value = frames[i] * FULL_SCALE;  // a power of two: exactly the mix's own value
    pass.peak = std::fmax(pass.peak, std::fabs(value));
    if (value >= HIGHEST || value < LOWEST) pass.clipped++;
  }
}

// Plays the song once through as the player does, measuring it.
void PlayOnce(MusicSong* song) {
  MusicFacts facts;
  MusicGetFacts(song, &facts);
  pass = Pass{0, facts.endless != 0, 0.0f, 0};
  std::vector<float> frames(2 * CALL_FRAMES);
  for (int32_t got; (got = MusicRenderFloat(song, frames.data(), CALL_FRAMES)) > 0;) {
    MeasureFrames(frames.data(), got);
    pass.frames += got;
  }
}

void Report(const char* path) {
  int64_t frames = pass.frames;
  int64_t tenths = (frames * 10 + RATE / 2) / RATE;
  double decibels = pass.peak > 0 ? 20.0 * std::log10(pass.peak / FULL_SCALE) : -INFINITY;
  if (std::fabs(decibels) < SHOWN_DECIBEL_STEP) decibels = 0;  // full scale: "0.0", not "-0.0"
  std::printf("%s: %s: %d:%02d.%d once through%s, peak %.1f dBFS\n", ROLE, path, static_cast<int>(tenths / 600),
              static_cast<int>(tenths / 10 % 60), static_cast<int>(tenths % 10),
              pass.endless ? " (or more: it does not come back to a played row within 30 minutes)" : "",
              decibels);
  if (pass.clipped > 0)
    std::fprintf(stderr, "%s: %s: warning: it clips: %lld %s beyond full scale, cut there\n", ROLE, path,
                 static_cast<long long>(pass.clipped), PluralOf(pass.clipped, "sample", "samples"));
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
  ModuleInput input;
  int status = OpenModuleInput(ROLE, argv[1], &input);
  MusicSong* song = nullptr;
  if (status == EXIT_DONE) status = OpenModuleSong(ROLE, input, RATE, &song);
  if (status != EXIT_DONE) return status;
  MusicFacts facts;
  MusicGetFacts(song, &facts);
  if (facts.warning[0] != '\0') std::fprintf(stderr, "%s: %s: warning: %s\n", ROLE, argv[1], facts.warning);
  PlayOnce(song);
  MusicClose(song);
  Report(argv[1]);
  if (!CopyFile(argv[1], argv[2])) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return EXIT_FILE;
  }
  return EXIT_DONE;
}

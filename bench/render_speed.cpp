// render_speed [--sse2] MODULE...: how fast the native engine renders each
// module once through in calls of 128 frames (an audio worklet's quantum),
// the best of five runs after one to warm up: a line "module seconds
// frames" each, the figure bench/web_bench.py sets beside the WebAssembly
// build's. --sse2 takes the mixer's SSE2 path where the fastest is wider.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <brantwell/engine.h>

#include "mixer/mix_frames.h"

namespace {

constexpr int RUNS = 6;  // the first warms up
constexpr int32_t FRAMES = 128;

double RenderSeconds(const char* path, int64_t* rendered) {
  const int32_t frames = FRAMES;
  double best = -1;
  std::vector<int16_t> buffer(2 * static_cast<size_t>(frames));
  for (int run = 0; run < RUNS; run++) {
    MusicSong* song = MusicOpen(path, 0, MUSIC_FROM_FILE, MUSIC_RATE_DEVICE, nullptr);
    if (song == nullptr) return -1;
    int64_t total = 0;
    int32_t got;
    auto start = std::chrono::steady_clock::now();
    while ((got = MusicRender(song, buffer.data(), frames)) > 0) total += got;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    MusicClose(song);
    if (run > 0 && (best < 0 || seconds < best)) best = seconds;
    *rendered = total;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--sse2") == 0) {
    ChooseSimdPath(SIMD_SSE2);
    first = 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: render_speed [--sse2] MODULE...\n");
    return 2;
  }
  for (int k = first; k < argc; k++) {
    int64_t rendered = 0;
    double seconds = RenderSeconds(argv[k], &rendered);
    if (seconds < 0) {
      std::fprintf(stderr, "render_speed: %s is refused\n", argv[k]);
      return 1;
    }
    std::printf("%s %.6f %lld\n", argv[k], seconds, static_cast<long long>(rendered));
  }
  return 0;
}

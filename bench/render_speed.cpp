// render_speed [--frames N] MODULE...: how fast the native engine renders
// each module once through in calls of N frames (128 by default, an audio
// worklet's quantum), the best of three runs: a line "module seconds frames"
// each, the figure bench/web_bench.py sets beside the WebAssembly build's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <brantwell/engine.h>

namespace {

constexpr int RUNS = 3;

double RenderSeconds(const char* path, int32_t frames, int64_t* rendered) {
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
    if (best < 0 || seconds < best) best = seconds;
    *rendered = total;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t frames = 128;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--frames") == 0) {
    frames = std::atoi(argv[2]);
    first = 3;
  }
  if (first >= argc || frames <= 0) {
    std::fprintf(stderr, "usage: render_speed [--frames N] MODULE...\n");
    return 2;
  }
  for (int k = first; k < argc; k++) {
    int64_t rendered = 0;
    double seconds = RenderSeconds(argv[k], frames, &rendered);
    if (seconds < 0) {
      std::fprintf(stderr, "render_speed: %s is refused\n", argv[k]);
      return 1;
    }
    std::printf("%s %.6f %lld\n", argv[k], seconds, static_cast<long long>(rendered));
  }
  return 0;
}

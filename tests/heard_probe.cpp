// heard_probe MODULE SECONDS [VOLUME-AT [PAUSE-AT RESUME-AT]]: plays the
// module with MusicStart on the default device, printing every 5 ms the
// monotonic clock and the frame MusicHeard says is heard ("heard CLOCK
// FRAME"); halves the volume and pauses and plays on at the seconds given,
// printing when it asked ("volume CLOCK", "pause CLOCK", "resume CLOCK").
// heard_probe --render MODULE SECONDS GAIN FILE: the same song rendered by
// the engine at that gain, raw 16-bit stereo, for comparing with what the
// device played.
#include <brantwell/engine.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr long PROBE_EVERY_NS = 5000000;
constexpr int HALF_VOLUME = 50;

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int RenderOffline(const char* module, double seconds, float gain, const char* file) {
  MusicFailure why;
  MusicSong* song = MusicOpen(module, 0, MUSIC_FROM_FILE, 0, &why);
  if (song == nullptr) {
    std::fprintf(stderr, "heard_probe: %s\n", why.text);
    return 1;
  }
  MusicSetRepeat(song, -1);
  MusicSetGain(song, gain);
  std::vector<int16_t> frames(2 * static_cast<size_t>(seconds * static_cast<double>(MUSIC_RATE_DEVICE)));
  int32_t got = MusicRender(song, frames.data(), static_cast<int32_t>(frames.size() / 2));
  MusicClose(song);
  FILE* out = std::fopen(file, "wb");
  if (out == nullptr) return 1;
  size_t written = std::fwrite(frames.data(), 4, static_cast<size_t>(got), out);
  return std::fclose(out) == 0 && written == static_cast<size_t>(got) ? 0 : 1;
}

struct Action {
  double at;
  const char* name;
  bool done;
};

void Act(const char* name) {
  if (std::strcmp(name, "volume") == 0) MusicSetVolume(HALF_VOLUME, 0);
  else MusicPause(std::strcmp(name, "pause") == 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--render") == 0)
    return RenderOffline(argv[2], std::atof(argv[3]), static_cast<float>(std::atof(argv[4])), argv[5]);
  if (argc < 3) {
    std::fprintf(stderr, "usage: heard_probe MODULE SECONDS [VOLUME-AT [PAUSE-AT RESUME-AT]]\n");
    return 2;
  }
  double seconds = std::atof(argv[2]);
  Action actions[] = {{argc > 3 ? std::atof(argv[3]) : -1, "volume", false},
                      {argc > 5 ? std::atof(argv[4]) : -1, "pause", false},
                      {argc > 5 ? std::atof(argv[5]) : -1, "resume", false}};
  double started = Now();
  if (!MusicStart(argv[1], 0, MUSIC_FROM_FILE)) {
    const char* why = "";
    MusicLastFailure(&why);
    std::fprintf(stderr, "heard_probe: %s\n", why);
    return 1;
  }
  timespec every{0, PROBE_EVERY_NS};
  for (double now = Now(); now - started < seconds; now = Now()) {
    MusicPosition heard;
    MusicHeard(&heard);
    std::printf("heard %.6f %lld\n", (now + Now()) / 2, static_cast<long long>(heard.frame));
    for (Action& a : actions) {
      if (a.at < 0 || a.done || now - started < a.at) continue;
      std::printf("%s %.6f\n", a.name, Now());
      Act(a.name);
      a.done = true;
    }
    nanosleep(&every, nullptr);
  }
  MusicStop();
  return 0;
}

// A program that defines, with the same C++ signatures, functions the
// player has inside: the loader's ReadModule, the mixer's MixVoices, the
// output's StreamThread and, on Linux, the stand-ins of CreateThread and
// waveOutOpen. It must link, and while it plays a module the player must
// use its own: none of these is called. Usage: same_names MODULE.xm
#include <brantwell/player.h>

#include <chrono>
#include <cstdio>
#include <thread>

struct SongRecord;
struct VoiceSet;
struct WaveOutDevice;
struct WAVEFORMATEX;

namespace {
int ownCalls = 0;
}

int ReadModule(SongRecord*) {
  ++ownCalls;
  return 0;
}
void MixVoices(VoiceSet*, float*, int) { ++ownCalls; }
#ifdef _WIN32
unsigned long __stdcall StreamThread(void*) {
  ++ownCalls;
  return 0;
}
#else
unsigned int StreamThread(void*) {
  ++ownCalls;
  return 0;
}
void* CreateThread(void*, unsigned long, unsigned int (*)(void*), void*, unsigned int, unsigned int*) {
  ++ownCalls;
  return nullptr;
}
unsigned int waveOutOpen(WaveOutDevice**, unsigned int, const WAVEFORMATEX*, unsigned long, unsigned long,
                         unsigned int) {
  ++ownCalls;
  return 1;
}
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: same_names MODULE.xm\n", stderr);
    return 2;
  }
  if (!MusicStart(argv[1], 0, MUSIC_FROM_FILE)) {
    const char* why = "";
    MusicLastFailure(&why);
    std::fprintf(stderr, "same_names: cannot play %s: %s\n", argv[1], why);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  MusicStop();
  if (ownCalls != 0) {
    std::fprintf(stderr, "same_names: the player called the program's own functions %d times\n", ownCalls);
    return 1;
  }
  ReadModule(nullptr);  // the program's own name is its own
  if (ownCalls != 1) return 1;
  std::puts("same_names: linked, played, and the player kept its own functions");
  return 0;
}

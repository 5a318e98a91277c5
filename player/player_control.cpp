#include "player/player_control.h"

#include <cstring>

#include "platform/platform.h"
#include "player/output_stream.h"
#include "player/play_state.h"
#include "player/song_load.h"
#include "player/song_sources.h"

SongRecord* currentSong;

namespace {

constexpr DWORD LOOP_BOTH_ENDS = WHDR_BEGINLOOP | WHDR_ENDLOOP;

bool TakeRing() {
  int16_t* ring = static_cast<int16_t*>(LocalAlloc(LMEM_ZEROINIT, RING_BYTES));
  if (ring == nullptr) return false;
  std::memset(&output.waveHeader, 0, sizeof output.waveHeader);
  output.waveHeader.dwBufferLength = RING_BYTES;
  output.waveHeader.lpData = reinterpret_cast<char*>(ring);
  output.waveHeader.dwLoops = LOOP_FOREVER;
  output.waveHeader.dwFlags = LOOP_BOTH_ENDS;
  output.ring = ring;
  waveOutPrepareHeader(output.device, &output.waveHeader, sizeof(WAVEHDR));
  return true;
}

bool TakeMixBuffer() {
  output.mixBufferRaw = LocalAlloc(LMEM_ZEROINIT, MIX_BUFFER_BYTES);
  if (output.mixBufferRaw == nullptr) return false;
  output.mixBuffer = AlignedMixBuffer(output.mixBufferRaw);
  return true;
}

// Undoes a start that could not be completed: nothing stays allocated or open.
int32_t AbandonStart() {
  SongRecord* song = currentSong;
  currentSong = nullptr;
  StopOutput();
  ReleaseSong(song);
  return 0;
}

}  // namespace

int32_t MusicStart(const void* sourceArgument, uintptr_t value, uint32_t flags) {
  int32_t stopped = MusicStop();
  if (sourceArgument == nullptr) return stopped;
  SetupSource(value, flags);
  if (waveOutOpen(&output.device, WAVE_MAPPER, &OUTPUT_FORMAT, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return 0;
  currentSong = LoadSong(sourceArgument);
  if (currentSong == nullptr) {
    StopOutput();  // only the device is open
    return 0;
  }
  PreparePlay(currentSong);
  if (!TakeRing() || !TakeMixBuffer()) return AbandonStart();
  output.nextBlock = 0;  // as every stop leaves it
  while (true) {  // the whole ring, slots 0 to 99, before the device starts
    RenderBlock();
    if (output.nextBlock == 0) break;
  }
  waveOutWrite(output.device, &output.waveHeader, sizeof(WAVEHDR));
  output.stopRequest.store(0);
  // Raised before the thread exists, so that a stop right after this start
  // waits for the thread; the thread lowers it as its last act.
  output.threadRunning.fetch_add(1);
  HANDLE thread = CreateThread(nullptr, 0, StreamThread, nullptr, 0, nullptr);
  if (thread == nullptr) {
    output.threadRunning.fetch_sub(1);
    return 0;
  }
  return CloseHandle(thread) ? 1 : 0;
}

int32_t MusicStop() {
  if (currentSong == nullptr) return 0;
  SongRecord* song = currentSong;
  currentSong = nullptr;
  StopOutput();
  ReleaseSong(song);
  return 1;
}

void StopOutput() {
  output.stopRequest.fetch_add(1);
  do {
    Sleep(POLL_MS);
  } while (output.threadRunning.load() != 0);
  output.nextBlock = 0;
  void* mixBuffer = output.mixBufferRaw;
  output.mixBufferRaw = nullptr;
  output.mixBuffer = nullptr;
  waveOutReset(output.device);
  if (output.waveHeader.lpData != nullptr) waveOutUnprepareHeader(output.device, &output.waveHeader, sizeof(WAVEHDR));
  waveOutClose(output.device);
  output.device = nullptr;
  void* ring = output.waveHeader.lpData;
  output.waveHeader.lpData = nullptr;
  output.ring = nullptr;
  LocalFree(ring);
  LocalFree(mixBuffer);
}

#include "player/player_control.h"

#include <cstring>

#include "platform/platform.h"
#include "player/output_stream.h"
#include "player/song_load.h"

SongRecord* currentSong;
StartFailure startFailure;
void (*releasePlaying)(SongRecord* song);

namespace {

constexpr DWORD LOOP_BOTH_ENDS = WHDR_BEGINLOOP | WHDR_ENDLOOP;

// The ring and the mix buffer, with the header of the one buffer the device
// loops prepared on the ring.
bool TakeBuffers() {
  if (!TakeOutputBuffers()) return false;
  std::memset(&output.waveHeader, 0, sizeof output.waveHeader);
  output.waveHeader.dwBufferLength = RING_BYTES;
  output.waveHeader.lpData = reinterpret_cast<char*>(output.ring);
  output.waveHeader.dwLoops = LOOP_FOREVER;
  output.waveHeader.dwFlags = LOOP_BOTH_ENDS;
  waveOutPrepareHeader(output.device, &output.waveHeader, sizeof(WAVEHDR));
  return true;
}

}  // namespace

void ClearStartFailure() { startFailure = StartFailure{MUSIC_OK, LoadFailure{LOAD_NOT_RUN, QUANTITY_NONE, -1, 0, -1, 0}, false, nullptr}; }

int32_t Failed(int32_t code) {
  startFailure.code = code;
  return 0;
}

int32_t DeviceFailed(MMRESULT opened) {
  startFailure.device = opened == MMSYSERR_NOMEM;
  if (startFailure.device) return Failed(MUSIC_OUT_OF_MEMORY);
  return Failed(opened == MMSYSERR_ALLOCATED ? MUSIC_DEVICE_BUSY : MUSIC_NO_DEVICE);
}

int32_t StartStreaming() {
  if (!TakeBuffers()) {
    MusicStop();  // nothing stays allocated or open
    return Failed(MUSIC_OUT_OF_MEMORY);
  }
  output.counted = DevicePosition{0, 0, false};  // the device has played nothing yet
  while (true) {  // the whole ring, slots 0 to 99, before the device starts
    if (output.renderSlot == nullptr) RenderBlock();
    else output.renderSlot();
    if (output.nextBlock == 0) break;
  }
  if (waveOutWrite(output.device, &output.waveHeader, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    MusicStop();  // the device cannot play (it could not start what plays it): nothing stays
    return Failed(MUSIC_NO_THREAD);
  }
  output.stopRequest.store(0);
  // Raised before the thread exists, so that a stop right after this start
  // waits for the thread; the thread lowers it as its last act.
  output.threadRunning.fetch_add(1);
  HANDLE thread = CreateThread(nullptr, 0, StreamThread, nullptr, 0, nullptr);
  if (thread == nullptr) {
    output.threadRunning.fetch_sub(1);
    return Failed(MUSIC_NO_THREAD);
  }
  return CloseHandle(thread) ? 1 : Failed(MUSIC_NO_THREAD);
}

int32_t MusicStop() {
  if (currentSong == nullptr) return 0;
  SongRecord* song = currentSong;
  currentSong = nullptr;
  StopOutput();
  if (releasePlaying == nullptr) ReleaseSong(song);
  else releasePlaying(song);
  releasePlaying = nullptr;
  output.renderSlot = nullptr;
  return 1;
}

void StopOutput() {
  output.stopRequest.fetch_add(1);
#ifndef _WIN32
  WakeDeviceWaiters(output.device);  // the thread waits for the device there
#endif
  do {
    Sleep(POLL_MS);
  } while (output.threadRunning.load() != 0);
  waveOutReset(output.device);
  if (output.waveHeader.lpData != nullptr) waveOutUnprepareHeader(output.device, &output.waveHeader, sizeof(WAVEHDR));
  waveOutClose(output.device);
  output.device = nullptr;
  output.waveHeader.lpData = nullptr;
  ReleaseOutputBuffers();
}

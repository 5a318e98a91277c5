// The wave-out calls on Linux. A device plays the one buffer it is given,
// flagged to loop, over and over until it is reset, and reports as its
// position the bytes played so far, a 32-bit count that keeps counting
// across the loops. What plays it is a kind of device, a table of device
// operations: ALSA's default PCM, played in real time by a thread of the
// device's own, unless a test has chosen another.
#include "platform/system/wave_device.h"

#include <new>

namespace {

constexpr DWORD LOOP_FLAGS = WHDR_BEGINLOOP | WHDR_ENDLOOP;
constexpr DWORD FOREVER = 0xFFFFFFFFu;

std::atomic<const WaveDeviceOps*> chosenDevice{nullptr};

bool SupportedFormat(const WAVEFORMATEX* f) {
  return f != nullptr && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels == OUTPUT_CHANNELS && f->nSamplesPerSec == OUTPUT_RATE &&
         f->wBitsPerSample == OUTPUT_SAMPLE_BITS && f->nBlockAlign == OUTPUT_FRAME_BYTES &&
         f->nAvgBytesPerSec == OUTPUT_RATE * OUTPUT_FRAME_BYTES;
}

void FreeDevice(WaveOutDevice* d) {
  d->~WaveOutDevice();
  LocalFree(d);
}

void StopPlaying(WaveOutDevice* d) {
  d->ops->stop(d);
  std::lock_guard<std::mutex> hold(d->lock);
  if (d->header != nullptr) {
    d->header->dwFlags = (d->header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    d->header = nullptr;
  }
  d->position = d->startPosition;
  d->cursor = 0;
  d->paused = false;
}

void AnswerPosition(uint32_t bytes, bool inMs, LPMMTIME time) {
  if (time->wType == TIME_MS || inMs) {
    time->wType = TIME_MS;
    time->u.ms = static_cast<DWORD>(static_cast<uint64_t>(bytes) * 1000 / (OUTPUT_RATE * OUTPUT_FRAME_BYTES));
  } else if (time->wType == TIME_SAMPLES) {
    time->u.sample = bytes / OUTPUT_FRAME_BYTES;
  } else {
    time->wType = TIME_BYTES;  // formats the device lacks are answered in bytes
    time->u.cb = bytes;
  }
}

}  // namespace

void UseWaveDevice(const WaveDeviceOps* ops) { chosenDevice.store(ops); }

uint32_t TakeBytes(WaveOutDevice* d, uint32_t bytes, const uint8_t** from) {
  if (d->header == nullptr || d->bufferBytes == 0) return 0;
  uint32_t run = d->bufferBytes - d->cursor;
  if (bytes < run) run = bytes;
  *from = d->buffer + d->cursor;
  d->cursor += run;
  if (d->cursor == d->bufferBytes) {
    d->cursor = 0;
    if (d->passesLeft == 0) d->header = nullptr;  // the last pass is over
    else if (d->passesLeft != FOREVER) d->passesLeft--;
  }
  return run;
}

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR /*instance*/, DWORD flags) {
  if (device == nullptr) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (!SupportedFormat(format)) return WAVERR_BADFORMAT;
  if (flags != CALLBACK_NULL || callback != 0) return MMSYSERR_INVALPARAM;  // no notifications are offered
  // On the player's heap, as every allocation of the player is: a refusal
  // is a result, never an exception out of the player.
  void* place = LocalAlloc(LMEM_ZEROINIT, sizeof(WaveOutDevice));
  if (place == nullptr) return MMSYSERR_NOMEM;
  WaveOutDevice* d = new (place) WaveOutDevice();
  const WaveDeviceOps* chosen = chosenDevice.load();
  d->ops = chosen != nullptr ? chosen : &ALSA_DEVICE;
  MMRESULT opened = d->ops->open(d);
  if (opened != MMSYSERR_NOERROR) {
    FreeDevice(d);
    return opened;
  }
  *device = d;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr) return MMSYSERR_INVALPARAM;
  header->dwFlags = (header->dwFlags | WHDR_PREPARED) & ~WHDR_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  WaveOutDevice* d = device;
  {
    std::lock_guard<std::mutex> hold(d->lock);
    if (d->header != nullptr) return WAVERR_STILLPLAYING;  // one buffer at a time is all a looping player needs
    d->header = header;
    d->buffer = reinterpret_cast<const uint8_t*>(header->lpData);
    d->bufferBytes = header->dwBufferLength / OUTPUT_FRAME_BYTES * OUTPUT_FRAME_BYTES;
    d->cursor = 0;
    bool loops = (header->dwFlags & LOOP_FLAGS) == LOOP_FLAGS;
    d->passesLeft = loops && header->dwLoops > 0 ? header->dwLoops - (header->dwLoops != FOREVER) : 0;
    header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
  }
  if (d->ops->start(d)) return MMSYSERR_NOERROR;
  std::lock_guard<std::mutex> hold(d->lock);  // nothing plays it: the buffer is the caller's again
  d->header = nullptr;
  header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
  return MMSYSERR_NOMEM;
}

MMRESULT waveOutGetPosition(HWAVEOUT device, LPMMTIME time, UINT size) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (time == nullptr || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  uint32_t bytes = 0;
  bool inMs = false;
  {
    std::lock_guard<std::mutex> hold(device->lock);
    if (!device->ops->position(device, &bytes, &inMs)) return MMSYSERR_ERROR;
  }
  AnswerPosition(bytes, inMs, time);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  StopPlaying(device);
  return MMSYSERR_NOERROR;
}

// A pause while nothing plays, or a second one, changes nothing; so does a
// restart that follows no pause.
MMRESULT waveOutPause(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> hold(device->lock);
    if (device->paused || device->header == nullptr) return MMSYSERR_NOERROR;
    device->paused = true;
  }
  device->ops->pause(device);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> hold(device->lock);
    if (!device->paused) return MMSYSERR_NOERROR;
    device->paused = false;
  }
  if (device->ops->restart(device)) return MMSYSERR_NOERROR;
  std::lock_guard<std::mutex> hold(device->lock);  // still paused: a later restart tries again
  device->paused = true;
  return MMSYSERR_NOMEM;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> hold(device->lock);
    if (device->header != nullptr) return WAVERR_STILLPLAYING;
  }
  device->ops->close(device);
  FreeDevice(device);
  return MMSYSERR_NOERROR;
}

void WaitForDevice(HWAVEOUT device, DWORD pollMs) {
  if (device == nullptr || device->ops->wait == nullptr) {
    Sleep(pollMs);
    return;
  }
  std::unique_lock<std::mutex> hold(device->lock);
  if (!device->wakeAsked) device->ops->wait(device, hold);
  device->wakeAsked = false;
  device->progressSeen = device->progress;
}

void WakeDeviceWaiters(HWAVEOUT device) {
  if (device == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(device->lock);
    device->wakeAsked = true;
  }
  device->progressed.notify_all();
}

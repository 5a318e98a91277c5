// The wave-out calls on Linux. A device plays the one buffer it is given,
// flagged to loop, over and over until it is reset, and reports as its
// position the bytes played so far, a 32-bit count that keeps counting
// across the loops. Two kinds of device: ALSA's default PCM, played in real
// time by a thread of the device's own, and a test device whose position
// moves only when asked and which keeps what it played.
#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/system_watch.h"
#include "platform/linux/win_api.h"

namespace {

constexpr uint32_t OUTPUT_RATE = 44100;
constexpr uint32_t FRAME_BYTES = 4;                 // 16-bit stereo
constexpr uint32_t ALSA_LATENCY_US = 100000;        // the device's own buffer
constexpr uint32_t ALSA_PERIOD_FRAMES = 1024;       // frames handed to ALSA at a time
constexpr int ALSA_WAIT_MS = 5;                     // longest wait before looking for a stop again
constexpr DWORD LOOP_FLAGS = WHDR_BEGINLOOP | WHDR_ENDLOOP;
constexpr DWORD FOREVER = 0xFFFFFFFFu;

}  // namespace

struct WaveOutDevice {
  bool test;
  std::mutex lock;
  WAVEHDR* header;          // the buffer being played; null when idle
  const uint8_t* buffer;
  uint32_t bufferBytes;
  uint32_t cursor;          // next byte of the buffer to play
  DWORD passesLeft;         // passes through the buffer still to play after this one
  uint32_t position;        // bytes played, wrapping at 2^32
  uint64_t queries;
  snd_pcm_t* pcm;
  std::thread player;
  std::atomic<bool> playing;
};

namespace {

std::mutex testLock;
bool useTestDevice = false;
TestWaveSettings testSettings;
std::vector<uint8_t> testPlayed;
uint64_t testQueries = 0;
int testOpenDevices = 0;

bool SupportedFormat(const WAVEFORMATEX* f) {
  return f != nullptr && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels == 2 && f->nSamplesPerSec == OUTPUT_RATE &&
         f->wBitsPerSample == 16 && f->nBlockAlign == FRAME_BYTES && f->nAvgBytesPerSec == OUTPUT_RATE * FRAME_BYTES;
}

// Takes up to `bytes` of the buffer from the cursor on (not across its end)
// and moves the cursor, starting the next pass at the end; the bytes taken.
// Called with the device's lock held.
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

// The test device plays `bytes` more, keeping them as the settings ask.
void TestAdvance(WaveOutDevice* d, uint32_t bytes) {
  while (bytes > 0) {
    const uint8_t* from = nullptr;
    uint32_t run = TakeBytes(d, bytes, &from);
    if (run == 0) return;
    if (testPlayed.size() < testSettings.keepBytes) {
      uint64_t room = testSettings.keepBytes - testPlayed.size();
      testPlayed.insert(testPlayed.end(), from, from + (run < room ? run : room));
    }
    d->position += run;
    bytes -= run;
  }
}

// Hands frames to ALSA, waiting at most a moment at a time so that a stop is
// seen soon even when the device stalls. Frames the device refuses for good
// are let go at the pace they would have played, so that the position keeps
// step with the buffer's read point. The frames handed over.
snd_pcm_uframes_t WriteToAlsa(WaveOutDevice* d, const uint8_t* frames, snd_pcm_uframes_t count) {
  snd_pcm_uframes_t done = 0;
  while (done < count && d->playing.load()) {
    snd_pcm_sframes_t n = snd_pcm_writei(d->pcm, frames + done * FRAME_BYTES, count - done);
    if (n == -EAGAIN) {
      snd_pcm_wait(d->pcm, ALSA_WAIT_MS);
      continue;
    }
    if (n < 0) n = snd_pcm_recover(d->pcm, static_cast<int>(n), 1);
    if (n < 0) {
      Sleep(static_cast<DWORD>((count - done) * 1000 / OUTPUT_RATE));
      return count;
    }
    done += static_cast<snd_pcm_uframes_t>(n);
  }
  return done;
}

void PlayThroughAlsa(WaveOutDevice* d) {
  std::vector<uint8_t> chunk(ALSA_PERIOD_FRAMES * FRAME_BYTES);
  uint64_t written = 0, heard = 0;
  while (d->playing.load()) {
    uint32_t have = 0;
    {
      std::lock_guard<std::mutex> hold(d->lock);
      while (have < chunk.size()) {
        const uint8_t* from = nullptr;
        uint32_t run = TakeBytes(d, static_cast<uint32_t>(chunk.size()) - have, &from);
        if (run == 0) break;
        std::memcpy(chunk.data() + have, from, run);
        have += run;
      }
    }
    if (have == 0) {
      Sleep(ALSA_WAIT_MS);  // nothing left to play: the buffer's last pass is over
      continue;
    }
    written += WriteToAlsa(d, chunk.data(), have / FRAME_BYTES);
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(d->pcm, &delay) < 0 || delay < 0) delay = 0;
    uint64_t now = written > static_cast<uint64_t>(delay) ? written - static_cast<uint64_t>(delay) : 0;
    if (now > heard) heard = now;  // what has been heard never shrinks, whatever the delay estimate does
    std::lock_guard<std::mutex> hold(d->lock);
    d->position = static_cast<uint32_t>(heard * FRAME_BYTES);
  }
}

// ALSA reports its troubles on stderr; the player reports nothing, a device
// that can't be opened being told by waveOutOpen's result alone.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

bool OpenAlsa(WaveOutDevice* d) {
  snd_lib_error_set_handler(QuietAlsa);
  if (snd_pcm_open(&d->pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  if (snd_pcm_set_params(d->pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, OUTPUT_RATE, 1,
                         ALSA_LATENCY_US) < 0) {
    snd_pcm_close(d->pcm);
    return false;
  }
  return true;
}

// Ends the device's playing thread, if it has one.
void EndPlayer(WaveOutDevice* d) {
  d->playing.store(false);
  if (d->player.joinable()) d->player.join();
}

void StopPlaying(WaveOutDevice* d) {
  if (!d->test && d->player.joinable()) {
    EndPlayer(d);
    snd_pcm_drop(d->pcm);
    snd_pcm_prepare(d->pcm);
  }
  std::lock_guard<std::mutex> hold(d->lock);
  if (d->header != nullptr) {
    d->header->dwFlags = (d->header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    d->header = nullptr;
  }
  d->position = d->test ? testSettings.startPosition : 0;
  d->cursor = 0;
}

void AnswerPosition(WaveOutDevice* d, LPMMTIME time) {
  bool otherFormat = false;
  uint32_t shortBy = 0;
  if (d->test) {
    std::lock_guard<std::mutex> tests(testLock);
    uint64_t n = ++testQueries;
    ++d->queries;
    bool stall = testSettings.stallEvery != 0 && n % testSettings.stallEvery == 0;
    TestAdvance(d, stall ? testSettings.stallBytes : testSettings.bytesPerQuery);
    otherFormat = testSettings.otherFormatEvery != 0 && n % testSettings.otherFormatEvery == 0;
    if (testSettings.stepBackEvery != 0 && n % testSettings.stepBackEvery == 0) shortBy = testSettings.stepBackBytes;
  }
  uint32_t bytes = d->position - shortBy;
  if (time->wType == TIME_MS || otherFormat) {
    time->wType = TIME_MS;
    time->u.ms = static_cast<DWORD>(static_cast<uint64_t>(bytes) * 1000 / (OUTPUT_RATE * FRAME_BYTES));
  } else if (time->wType == TIME_SAMPLES) {
    time->u.sample = bytes / FRAME_BYTES;
  } else {
    time->wType = TIME_BYTES;  // formats the device lacks are answered in bytes
    time->u.cb = bytes;
  }
}

}  // namespace

void UseTestWaveDevice(const TestWaveSettings& settings) {
  std::lock_guard<std::mutex> hold(testLock);
  useTestDevice = true;
  testSettings = settings;
  testPlayed.clear();
  testQueries = 0;
}

void UseSystemWaveDevice() {
  std::lock_guard<std::mutex> hold(testLock);
  useTestDevice = false;
}

std::vector<uint8_t> TestWavePlayed() {
  std::lock_guard<std::mutex> hold(testLock);
  return testPlayed;
}

uint64_t TestWaveQueries() {
  std::lock_guard<std::mutex> hold(testLock);
  return testQueries;
}

int TestWaveOpenDevices() {
  std::lock_guard<std::mutex> hold(testLock);
  return testOpenDevices;
}

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR /*instance*/, DWORD flags) {
  if (device == nullptr) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (!SupportedFormat(format)) return WAVERR_BADFORMAT;
  if (flags != CALLBACK_NULL || callback != 0) return MMSYSERR_INVALPARAM;  // no notifications are offered
  WaveOutDevice* d = new WaveOutDevice();
  {
    std::lock_guard<std::mutex> hold(testLock);
    d->test = useTestDevice;
    if (d->test && testSettings.refuseOpen) {
      delete d;
      return MMSYSERR_NODRIVER;
    }
    if (d->test) {
      testOpenDevices++;
      d->position = testSettings.startPosition;
    }
  }
  if (!d->test && !OpenAlsa(d)) {
    delete d;
    return MMSYSERR_NODRIVER;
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
    d->bufferBytes = header->dwBufferLength / FRAME_BYTES * FRAME_BYTES;
    d->cursor = 0;
    bool loops = (header->dwFlags & LOOP_FLAGS) == LOOP_FLAGS;
    d->passesLeft = loops && header->dwLoops > 0 ? header->dwLoops - (header->dwLoops != FOREVER) : 0;
    header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
  }
  if (!d->test) {
    EndPlayer(d);  // the thread of a buffer that has finished playing
    d->playing.store(true);
    d->player = std::thread(PlayThroughAlsa, d);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT device, LPMMTIME time, UINT size) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (time == nullptr || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> hold(device->lock);
  if (device->test) {
    std::lock_guard<std::mutex> tests(testLock);
    if (testSettings.failQueryEvery != 0 && (testQueries + 1) % testSettings.failQueryEvery == 0) {
      ++testQueries;
      return MMSYSERR_ERROR;
    }
  }
  AnswerPosition(device, time);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  StopPlaying(device);
  return MMSYSERR_NOERROR;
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
  if (device->test) {
    std::lock_guard<std::mutex> hold(testLock);
    testOpenDevices--;
  } else {
    EndPlayer(device);
    snd_pcm_close(device->pcm);
  }
  delete device;
  return MMSYSERR_NOERROR;
}

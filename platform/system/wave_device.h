// The wave-out device shared by the calls in wave_out.cpp and the kinds of
// device behind them, each a table of device operations: ALSA's default PCM
// (alsa_device.cpp) and, for the tests, the test device
// (platform/testing/test_device.cpp).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/output_format.h"
#include "platform/system/win_api.h"

typedef struct _snd_pcm snd_pcm_t;

struct WaveOutDevice;
struct AlsaCalls;

// What one kind of device does behind the wave-out calls.
struct WaveDeviceOps {
  // Opens the device: MMSYSERR_NOERROR, MMSYSERR_ALLOCATED when it is busy,
  // else MMSYSERR_NODRIVER. Sets startPosition.
  MMRESULT (*open)(WaveOutDevice* d);
  // Starts playing the buffer waveOutWrite has just given the device; false
  // when it cannot (the thread that plays it cannot be started).
  bool (*start)(WaveOutDevice* d);
  // Stops playing before a reset lets the buffer go.
  void (*stop)(WaveOutDevice* d);
  // Stops playing where the sound has been heard, the position staying
  // there, and plays on from it (false when it cannot).
  void (*pause)(WaveOutDevice* d);
  bool (*restart)(WaveOutDevice* d);
  // Answers a position query, with the device's lock held: false when the
  // query fails, else the bytes played and whether the answer comes in
  // milliseconds whatever was asked.
  bool (*position)(WaveOutDevice* d, uint32_t* bytes, bool* inMs);
  void (*close)(WaveOutDevice* d);
  // Waits, with the device's lock held in `hold`, until the device has
  // played on (or a while has passed); null for a device without a thread
  // of its own, whose waiters poll instead.
  void (*wait)(WaveOutDevice* d, std::unique_lock<std::mutex>& hold);
};

// What the ALSA thread takes from the looping buffer at a time: 100 ms.
constexpr uint32_t ALSA_CHUNK_BYTES = 4410 * OUTPUT_FRAME_BYTES;

struct WaveOutDevice {
  const WaveDeviceOps* ops;
  std::mutex lock;
  WAVEHDR* header;          // the buffer being played; null when idle
  const uint8_t* buffer;
  uint32_t bufferBytes;
  uint32_t cursor;          // next byte of the buffer to play
  DWORD passesLeft;         // passes through the buffer still to play after this one
  uint32_t position;        // bytes played, wrapping at 2^32 (the test device's)
  uint32_t startPosition;   // where position starts and restarts from after a reset
  const AlsaCalls* alsa;
  snd_pcm_t* pcm;
  std::thread player;
  std::atomic<bool> playing;
  bool paused;              // between waveOutPause and waveOutRestart, under the lock
  int stopSignal;           // readable once the ALSA player thread is to end; -1 when none
  // ALSA's part, under the lock: frames handed to ALSA (or let go) since the
  // device started, frames heard at the last look at ALSA's delay and when
  // that was (monotonic clock), and the most ever reported as heard.
  uint64_t written;
  uint64_t heard;
  uint64_t heardAtNs;
  uint64_t reported;
  uint64_t taken;           // frames the ALSA thread took from the buffer since it started
  uint64_t heardBefore;     // frames heard before the last pause, counted on in the position
  uint8_t chunk[ALSA_CHUNK_BYTES];  // what the ALSA thread takes from the buffer at a time
  // Under the lock: how many times the device has handed sound on, the
  // count its waiter saw last, and a wake asked for and not yet taken.
  uint64_t progress;
  uint64_t progressSeen;
  bool wakeAsked;
  std::condition_variable progressed;
};

// The ALSA calls the device makes, through a table, so that a test can play
// into a PCM that fails on purpose. Counts are in frames; errors are
// negative error numbers, as ALSA gives them.
struct AlsaCalls {
  // Opens the default PCM for the player's format with the given buffer; 0 or an error.
  int (*open)(snd_pcm_t** pcm, uint32_t bufferUs);
  // Frames accepted (without waiting), or an error (-EAGAIN: no room now).
  long (*write)(snd_pcm_t* pcm, const void* frames, unsigned long count);
  // Waits at most timeoutMs for room to write or for stopSignal to become
  // readable: 1 room (or time out), 0 stop, or an error of the PCM.
  int (*wait)(snd_pcm_t* pcm, int stopSignal, int timeoutMs);
  // Brings the PCM back to playing after an error: 0, or the error when it can't.
  int (*recover)(snd_pcm_t* pcm, int error);
  // Frames written and not yet heard, or an error.
  long (*delay)(snd_pcm_t* pcm);
  // Frames there is room for now, or an error.
  long (*avail)(snd_pcm_t* pcm);
  void (*drop)(snd_pcm_t* pcm);  // drops what ALSA holds and makes the PCM ready again
  void (*close)(snd_pcm_t* pcm);
};

extern const AlsaCalls SYSTEM_ALSA_CALLS;

// Takes up to `bytes` of the buffer from the cursor on (not across its end)
// and moves the cursor, starting the next pass at the end; the bytes taken.
// Called with the device's lock held.
uint32_t TakeBytes(WaveOutDevice* d, uint32_t bytes, const uint8_t** from);

// ALSA's default PCM through SYSTEM_ALSA_CALLS: the device a program plays on.
extern const WaveDeviceOps ALSA_DEVICE;
// The ALSA device's opening over other calls (a PCM that fails on purpose);
// its other operations are ALSA_DEVICE's.
MMRESULT AlsaOpenWith(WaveOutDevice* d, const AlsaCalls* calls);

// The devices opened from now on are of this kind; null: ALSA_DEVICE.
void UseWaveDevice(const WaveDeviceOps* ops);

// The wave-out device shared by the calls in wave_out.cpp and the two kinds
// of device behind them: ALSA's default PCM (alsa_device.cpp) and the test
// device (test_device.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/linux/win_api.h"

typedef struct _snd_pcm snd_pcm_t;

constexpr uint32_t DEVICE_RATE = 44100;
constexpr uint32_t DEVICE_FRAME_BYTES = 4;  // 16-bit stereo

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

// Takes up to `bytes` of the buffer from the cursor on (not across its end)
// and moves the cursor, starting the next pass at the end; the bytes taken.
// Called with the device's lock held.
uint32_t TakeBytes(WaveOutDevice* d, uint32_t bytes, const uint8_t** from);

// ALSA: open the default PCM, start the thread that plays the buffer in real
// time, stop it (dropping what ALSA holds), close the PCM.
bool AlsaOpen(WaveOutDevice* d);
void AlsaStart(WaveOutDevice* d);
void AlsaStop(WaveOutDevice* d);
void AlsaClose(WaveOutDevice* d);

// The test device: whether the next device opened is one, its opening (false
// when the settings refuse it), closing, the position it starts and restarts
// from, and one position query (which moves it on).
bool TestDeviceChosen();
bool TestDeviceOpen(WaveOutDevice* d);
void TestDeviceClose();
uint32_t TestDeviceStartPosition();
bool TestDeviceQueryFails();
// Plays on as the query asks; sets how far short of the position the answer
// falls and whether it comes in another format.
void TestDeviceQuery(WaveOutDevice* d, uint32_t* shortBy, bool* otherFormat);

// Test controls of the Linux system layer beyond the heap: refusing threads,
// a simulated clock, and the wave-out devices a test can drive and listen
// to. They live in brantwell_system_testing, which only tests link; the
// system calls take them through their hooks and the wave-out calls'
// table of device operations.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/handles.h"  // OpenHandles

struct AlsaCalls;

// Resources loaded and not freed.
int LoadedResources();

// While set, CreateThread fails.
void ThreadCreationFails(bool fail);

// While on, Sleep moves a simulated clock on by the time asked instead of
// waiting, and lets other threads run; every longEvery-th Sleep lasts
// longMs more, as a busy system may hold a thread up. With tickMicros a
// sleep ends on the system timer's next tick at least the time asked later,
// as Windows's Sleep does without timeBeginPeriod (its timer ticks every
// 15.625 ms by default). woke, when set, is called by the sleeping thread
// after each sleep.
struct SimulatedSleeps {
  bool on = false;
  uint32_t longEvery = 0;  // 0: never
  uint32_t longMs = 0;
  uint32_t tickMicros = 0;  // 0: a sleep lasts the time asked
  void (*woke)() = nullptr;
};
void SimulateSleeps(const SimulatedSleeps& sleeps);
// Time the simulated clock has moved on since SimulateSleeps.
uint64_t SimulatedMicros();
// Whether the calling thread's last sleep was one of the long ones (for woke).
bool SleptLong();

// How the test wave-out device behaves. Its play position moves only when
// the player asks for it: each query first advances it by bytesPerQuery
// (every stallEvery-th query by stallBytes instead, as if the asking thread
// had been held up), keeping every byte it passes over.
struct TestWaveSettings {
  bool refuseOpen = false;          // waveOutOpen fails
  bool refuseSecondOpen = false;    // waveOutOpen fails while another test device is open
  uint32_t bytesPerQuery = 3536;    // one block
  uint32_t stallEvery = 0;          // 0: never
  uint32_t stallBytes = 0;
  uint32_t startPosition = 0;       // the byte count the position starts from (to test its wrap)
  uint32_t failQueryEvery = 0;      // every n-th query fails (0: none)
  uint32_t otherFormatEvery = 0;    // every n-th query answers in milliseconds instead of bytes
  uint32_t stepBackEvery = 0;       // every n-th query answers stepBackBytes short of the position
  uint32_t stepBackBytes = 0;
  uint64_t keepBytes = 0;           // bytes of played sound to keep (0: none)
  // A device driven by the simulated clock (SimulateSleeps): its position is
  // the clock's time at the device's rate, whatever the queries, and its
  // answers come irregularly: every lateEvery-th late, short of the position
  // by up to lateBytes, every repeatEvery-th the same as the one before.
  bool clockDriven = false;
  uint32_t lateEvery = 0;
  uint32_t lateBytes = 0;
  uint32_t repeatEvery = 0;
  uint32_t digestBlockBytes = 0;    // keep a digest of every block of this many bytes played (0: none)
};

// The next devices opened are test devices with these settings.
void UseTestWaveDevice(const TestWaveSettings& settings);
// The next devices opened play through ALSA's default device.
void UseSystemWaveDevice();
// The next devices opened are ALSA devices over these calls (a PCM that
// fails on purpose) until UseSystemWaveDevice.
void UseAlsaCalls(const AlsaCalls* calls);

// What the test devices played since UseTestWaveDevice, up to keepBytes.
std::vector<uint8_t> TestWavePlayed();
// Digests (FNV-1a) of the blocks of digestBlockBytes played, and how many.
std::vector<uint64_t> TestWaveBlockDigests();
uint64_t TestWaveBlocksPlayed();
// Position queries the test devices answered.
uint64_t TestWaveQueries();
// Test devices opened and not closed.
int TestWaveOpenDevices();

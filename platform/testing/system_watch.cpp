// Refused threads, the simulated clock and the count of loaded resources,
// set on the system's thread and resource calls as the program starts; and
// the ALSA device over calls of a test's own.
#include "platform/testing/system_watch.h"

#include <sched.h>

#include <atomic>

#include "platform/system/system_hooks.h"
#include "platform/system/wave_device.h"

namespace {

std::atomic<bool> refuseThreads{false};
std::atomic<bool> simulated{false};
std::atomic<uint64_t> simulatedMicros{0};
std::atomic<uint64_t> simulatedSleeps{0};
std::atomic<uint32_t> longEvery{0};
std::atomic<uint32_t> longMs{0};
std::atomic<uint32_t> tickMicros{0};
std::atomic<void (*)()> woke{nullptr};
thread_local bool sleptLong = false;
constexpr uint64_t MICROS_PER_MS = 1000;
std::atomic<int> loadedResources{0};
std::atomic<const AlsaCalls*> testAlsaCalls{nullptr};

bool Creating() { return !refuseThreads.load(); }

// When a sleep begun at `now` ends: the time asked (and a long sleep's
// extra) later, on the next tick when the timer ticks.
uint64_t WakeTime(uint64_t now, uint64_t asked, uint32_t tick) {
  uint64_t wake = now + asked;
  return tick != 0 ? (wake + tick - 1) / tick * tick : wake;
}

// The simulated clock moves on by the time slept, and other threads run.
bool Sleeping(DWORD milliseconds) {
  if (!simulated.load()) return false;
  uint64_t n = simulatedSleeps.fetch_add(1) + 1;
  uint32_t every = longEvery.load();
  sleptLong = every != 0 && n % every == 0;
  uint64_t asked = (milliseconds + (sleptLong ? longMs.load() : 0)) * MICROS_PER_MS;
  uint64_t now = simulatedMicros.load();
  while (!simulatedMicros.compare_exchange_weak(now, WakeTime(now, asked, tickMicros.load()))) {
  }
  if (void (*call)() = woke.load()) call();
  sched_yield();
  return true;
}

void LoadedChanged(int change) { loadedResources.fetch_add(change); }

const ThreadHooks WATCHED_THREADS = {Creating, Sleeping};
const ResourceHooks WATCHED_RESOURCES = {LoadedChanged};
[[maybe_unused]] const bool installed = (SetThreadHooks(&WATCHED_THREADS), SetResourceHooks(&WATCHED_RESOURCES), true);

MMRESULT OpenOverTestCalls(WaveOutDevice* d) { return AlsaOpenWith(d, testAlsaCalls.load()); }

const WaveDeviceOps ALSA_OVER_TEST_CALLS = {OpenOverTestCalls,   ALSA_DEVICE.start,    ALSA_DEVICE.stop,
                                            ALSA_DEVICE.pause,   ALSA_DEVICE.restart,  ALSA_DEVICE.position,
                                            ALSA_DEVICE.close,   ALSA_DEVICE.wait};

}  // namespace

void ThreadCreationFails(bool fail) { refuseThreads.store(fail); }

void SimulateSleeps(const SimulatedSleeps& sleeps) {
  longEvery.store(sleeps.longEvery);
  longMs.store(sleeps.longMs);
  tickMicros.store(sleeps.tickMicros);
  woke.store(sleeps.woke);
  simulatedMicros.store(0);
  simulatedSleeps.store(0);
  simulated.store(sleeps.on);
}

uint64_t SimulatedMicros() { return simulatedMicros.load(); }

bool SleptLong() { return sleptLong; }

int LoadedResources() { return loadedResources.load(); }

void UseAlsaCalls(const AlsaCalls* calls) {
  testAlsaCalls.store(calls);
  UseWaveDevice(&ALSA_OVER_TEST_CALLS);
}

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
std::atomic<uint64_t> simulatedMs{0};
std::atomic<uint64_t> simulatedSleeps{0};
std::atomic<uint32_t> longEvery{0};
std::atomic<uint32_t> longMs{0};
std::atomic<int> loadedResources{0};
std::atomic<const AlsaCalls*> testAlsaCalls{nullptr};

bool Creating() { return !refuseThreads.load(); }

// The simulated clock moves on by the time asked, and other threads run.
bool Sleeping(DWORD milliseconds) {
  if (!simulated.load()) return false;
  uint64_t n = simulatedSleeps.fetch_add(1) + 1;
  uint32_t every = longEvery.load();
  simulatedMs.fetch_add(milliseconds + (every != 0 && n % every == 0 ? longMs.load() : 0));
  sched_yield();
  return true;
}

void LoadedChanged(int change) { loadedResources.fetch_add(change); }

const ThreadHooks WATCHED_THREADS = {Creating, Sleeping};
const ResourceHooks WATCHED_RESOURCES = {LoadedChanged};
[[maybe_unused]] const bool installed = (SetThreadHooks(&WATCHED_THREADS), SetResourceHooks(&WATCHED_RESOURCES), true);

MMRESULT OpenOverTestCalls(WaveOutDevice* d) { return AlsaOpenWith(d, testAlsaCalls.load()); }

const WaveDeviceOps ALSA_OVER_TEST_CALLS = {OpenOverTestCalls, ALSA_DEVICE.start, ALSA_DEVICE.stop,
                                            ALSA_DEVICE.position, ALSA_DEVICE.close};

}  // namespace

void ThreadCreationFails(bool fail) { refuseThreads.store(fail); }

void SimulateSleeps(const SimulatedSleeps& sleeps) {
  longEvery.store(sleeps.longEvery);
  longMs.store(sleeps.longMs);
  simulatedMs.store(0);
  simulatedSleeps.store(0);
  simulated.store(sleeps.on);
}

uint64_t SimulatedMs() { return simulatedMs.load(); }

int LoadedResources() { return loadedResources.load(); }

void UseAlsaCalls(const AlsaCalls* calls) {
  testAlsaCalls.store(calls);
  UseWaveDevice(&ALSA_OVER_TEST_CALLS);
}

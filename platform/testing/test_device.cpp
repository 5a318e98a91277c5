// The test wave-out device: its position moves only when the player asks
// for it, by what the settings say, and it keeps what it played. Chosen
// through the wave-out calls' table of device operations, as is ALSA over
// the calls of a PCM that fails on purpose.
#include <mutex>
#include <vector>

#include "platform/system/wave_device.h"
#include "platform/testing/system_watch.h"

namespace {

std::mutex testLock;
TestWaveSettings testSettings;
std::vector<uint8_t> testPlayed;
uint64_t testQueries = 0;
int testOpenDevices = 0;
constexpr uint64_t FNV_START = 1469598103934665603ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;
constexpr uint64_t MICROS_PER_SECOND = 1000000;
std::vector<uint64_t> blockDigests;
uint64_t blockDigest = FNV_START;
uint32_t blockFill = 0;
uint32_t lastAnswer = 0;
uint64_t lateDraw = 1;
// The clock-driven device's clock stands still while it is paused: the
// simulated time spent paused, and when the pause began (as the first query
// in it saw the clock; 0 when not paused).
uint64_t pausedMicros = 0;
uint64_t pauseBegan = 0;

// Adds played bytes to the digests of the blocks they fall in.
void DigestPlayed(const uint8_t* bytes, uint32_t count) {
  for (uint32_t k = 0; k < count; k++) {
    blockDigest = (blockDigest ^ bytes[k]) * FNV_PRIME;
    if (++blockFill == testSettings.digestBlockBytes) {
      blockDigests.push_back(blockDigest);
      blockDigest = FNV_START;
      blockFill = 0;
    }
  }
}

// The test device plays `bytes` more, keeping them as the settings ask.
void TestAdvance(WaveOutDevice* d, uint32_t bytes) {
  while (bytes > 0) {
    const uint8_t* from = nullptr;
    uint32_t run = TakeBytes(d, bytes, &from);
    if (run == 0) return;
    if (testSettings.digestBlockBytes != 0) DigestPlayed(from, run);
    if (testPlayed.size() < testSettings.keepBytes) {
      uint64_t room = testSettings.keepBytes - testPlayed.size();
      testPlayed.insert(testPlayed.end(), from, from + (run < room ? run : room));
    }
    d->position += run;
    bytes -= run;
  }
}

bool Every(uint32_t n, uint64_t count) { return n != 0 && count % n == 0; }

MMRESULT TestOpen(WaveOutDevice* d) {
  std::lock_guard<std::mutex> hold(testLock);
  if (testSettings.refuseOpen || (testSettings.refuseSecondOpen && testOpenDevices > 0)) return MMSYSERR_NODRIVER;
  testOpenDevices++;
  d->position = d->startPosition = testSettings.startPosition;
  return MMSYSERR_NOERROR;
}

void TestClose(WaveOutDevice*) {
  std::lock_guard<std::mutex> hold(testLock);
  testOpenDevices--;
}

// The device plays only when asked: starting, stopping, pausing and going
// on take no work (a paused one answers without playing on).
void TestStartOrStop(WaveOutDevice*) {}
bool TestStartOrGoOn(WaveOutDevice*) { return true; }

// The clock-driven device: plays up to the clock's time, then answers late,
// the same as before, or right.
void ClockQuery(WaveOutDevice* d, uint64_t n, uint32_t* shortBy) {
  uint64_t frames = (SimulatedMicros() - pausedMicros) * OUTPUT_RATE / MICROS_PER_SECOND;
  uint32_t truth = testSettings.startPosition + static_cast<uint32_t>(frames * OUTPUT_FRAME_BYTES);
  TestAdvance(d, truth - d->position);
  if (Every(testSettings.repeatEvery, n)) {
    *shortBy = d->position - lastAnswer;
  } else if (Every(testSettings.lateEvery, n) && testSettings.lateBytes != 0) {
    lateDraw = lateDraw * 6364136223846793005ull + 1442695040888963407ull;
    *shortBy = static_cast<uint32_t>((lateDraw >> 33) % testSettings.lateBytes);
  }
  lastAnswer = d->position - *shortBy;
}

// Plays on as the query asks, then answers: false when this query is one
// that fails, else the position, short of it as the settings say.
bool TestPosition(WaveOutDevice* d, uint32_t* bytes, bool* inMs) {
  std::lock_guard<std::mutex> hold(testLock);
  uint64_t n = ++testQueries;
  if (Every(testSettings.failQueryEvery, n)) return false;
  *inMs = Every(testSettings.otherFormatEvery, n);
  uint32_t shortBy = 0;
  if (d->paused) {  // a paused device plays nothing, whatever the settings say
    if (pauseBegan == 0) pauseBegan = SimulatedMicros() + 1;
  } else if (testSettings.clockDriven) {
    if (pauseBegan != 0) pausedMicros += SimulatedMicros() + 1 - pauseBegan;
    pauseBegan = 0;
    ClockQuery(d, n, &shortBy);
  } else {
    TestAdvance(d, Every(testSettings.stallEvery, n) ? testSettings.stallBytes : testSettings.bytesPerQuery);
    shortBy = Every(testSettings.stepBackEvery, n) ? testSettings.stepBackBytes : 0;
  }
  *bytes = d->position - shortBy;
  return true;
}

const WaveDeviceOps TEST_DEVICE = {TestOpen,        TestStartOrGoOn, TestStartOrStop, TestStartOrStop,
                                   TestStartOrGoOn, TestPosition,    TestClose,       nullptr};

}  // namespace

void UseTestWaveDevice(const TestWaveSettings& settings) {
  std::lock_guard<std::mutex> hold(testLock);
  UseWaveDevice(&TEST_DEVICE);
  testSettings = settings;
  testPlayed.clear();
  testQueries = 0;
  blockDigests.clear();
  blockDigest = FNV_START;
  blockFill = 0;
  lastAnswer = settings.startPosition;
  pausedMicros = pauseBegan = 0;
}

void UseSystemWaveDevice() { UseWaveDevice(nullptr); }

std::vector<uint8_t> TestWavePlayed() {
  std::lock_guard<std::mutex> hold(testLock);
  return testPlayed;
}

std::vector<uint64_t> TestWaveBlockDigests() {
  std::lock_guard<std::mutex> hold(testLock);
  return blockDigests;
}

uint64_t TestWaveBlocksPlayed() {
  std::lock_guard<std::mutex> hold(testLock);
  return blockDigests.size();
}

uint64_t TestWaveQueries() {
  std::lock_guard<std::mutex> hold(testLock);
  return testQueries;
}

int TestWaveOpenDevices() {
  std::lock_guard<std::mutex> hold(testLock);
  return testOpenDevices;
}

// The test wave-out device: its position moves only when the player asks
// for it, by what the settings say, and it keeps what it played.
#include <mutex>
#include <vector>

#include "platform/linux/system_watch.h"
#include "platform/linux/wave_device.h"

namespace {

// Simulates playback without a clock or thread: settings, query count and kept bytes are shared by
// every test device, and testLock guards them. A position query goes first to TestDeviceQueryFails
// and, if that returns false, to TestDeviceQuery, which pulls bytes through TakeBytes. The caller
// must therefore already hold the device's own lock.
std::mutex testLock;
bool useTestDevice = false;
TestWaveSettings testSettings;
std::vector<uint8_t> testPlayed;
uint64_t testQueries = 0;
int testOpenDevices = 0;

// The test device plays `bytes` more, keeping them as the settings ask.
void TestAdvance(WaveOutDevice* d, uint32_t bytes) {
  // TakeBytes stops at the buffer's end, so an advance across it takes several runs: with 4 bytes
  // left of 8, asking for 10 gives 4, then 6.
  while (bytes > 0) {
    const uint8_t* from = nullptr;
    uint32_t run = TakeBytes(d, bytes, &from);
    if (run == 0) return;
    if (testPlayed.size() < testSettings.keepBytes) {
      // Only the kept copy is cut at keepBytes; the position still moves by the whole run.
      uint64_t room = testSettings.keepBytes - testPlayed.size();
      testPlayed.insert(testPlayed.end(), from, from + (run < room ? run : room));
    }
    d->position += run;
    bytes -= run;
  }
}

// An interval of 0 turns the event off and keeps the remainder from dividing by zero.
bool Every(uint32_t n, uint64_t count) { return n != 0 && count % n == 0; }

}  // namespace

bool TestDeviceChosen() {
  std::lock_guard<std::mutex> hold(testLock);
  return useTestDevice;
}

bool TestDeviceOpen(WaveOutDevice* d) {
  std::lock_guard<std::mutex> hold(testLock);
  if (testSettings.refuseOpen) return false;
  testOpenDevices++;
  d->position = testSettings.startPosition;
  return true;
}

void TestDeviceClose() {
  std::lock_guard<std::mutex> hold(testLock);
  testOpenDevices--;
}

uint32_t TestDeviceStartPosition() {
  std::lock_guard<std::mutex> hold(testLock);
  return testSettings.startPosition;
}

bool TestDeviceQueryFails() {
  std::lock_guard<std::mutex> hold(testLock);
  // Only a failing query is counted here, since TestDeviceQuery counts the others. With
  // failQueryEvery 3, queries 3 and 6 fail.
  if (!Every(testSettings.failQueryEvery, testQueries + 1)) return false;
  ++testQueries;
  return true;
}

void TestDeviceQuery(WaveOutDevice* d, uint32_t* shortBy, bool* otherFormat) {
  std::lock_guard<std::mutex> hold(testLock);
  uint64_t n = ++testQueries;
  ++d->queries;
  TestAdvance(d, Every(testSettings.stallEvery, n) ? testSettings.stallBytes : testSettings.bytesPerQuery);
  *otherFormat = Every(testSettings.otherFormatEvery, n);
  *shortBy = Every(testSettings.stepBackEvery, n) ? testSettings.stepBackBytes : 0;
}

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

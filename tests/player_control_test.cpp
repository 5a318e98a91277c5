// MusicStart and MusicStop with the test wave-out device: what the listener
// hears is exactly the song, stops at any moment release everything, and
// every failure leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/heap_watch.h"
#include "platform/system/wave_device.h"
#include "platform/testing/system_watch.h"
#include "player/play_state.h"
#include "player/player_control.h"
#include "player/song_load.h"
#include "player/song_sources.h"
#include "song/load_failure.h"
#include "tests/fixture_songs.h"
#include "tests/play_support.h"
#include "tests/test_support.h"

namespace {

constexpr uint32_t BLOCK_BYTES = BLOCK_SAMPLES * sizeof(int16_t);
const std::string fixturePath = BRANTWELL_FIXTURES "/two_notes.xm";

// The first `bytes` of the song as RenderBlock makes them, played nowhere.
std::vector<uint8_t> OfflineRender(const std::vector<uint8_t>& image, size_t bytes) {
  Song song(LoadFromImage(image));
  EXPECT_NE(song, nullptr);
  return song ? RenderBytes(song.get(), bytes) : std::vector<uint8_t>();
}

// Plays the image from memory on a test device until it has played `bytes`.
std::vector<uint8_t> Listen(const std::vector<uint8_t>& image, TestWaveSettings settings, size_t bytes) {
  settings.keepBytes = bytes;
  UseTestWaveDevice(settings);
  EXPECT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
  for (int wait = 0; wait < 12000 && TestWavePlayed().size() < bytes; wait++) Sleep(5);
  EXPECT_EQ(MusicStop(), 1);
  return TestWavePlayed();
}

// What a test device with these settings played of the image equals its
// offline render, byte for byte.
void ExpectHeardAsRendered(const std::vector<uint8_t>& image, const TestWaveSettings& settings, size_t bytes) {
  std::vector<uint8_t> heard = Listen(image, settings, bytes);
  ASSERT_EQ(heard.size(), bytes);
  std::vector<uint8_t> expected = OfflineRender(image, bytes);
  size_t first = 0;
  while (first < bytes && heard[first] == expected[first]) first++;
  EXPECT_EQ(first, bytes) << "the first difference lies in block " << first / BLOCK_BYTES;
}

class Player : public ::testing::Test {
 protected:
  int64_t blocksBefore = 0;
  void SetUp() override {
    UseTestWaveDevice(TestWaveSettings{});
    blocksBefore = HeapLiveBlocks();
  }
  void TearDown() override {
    MusicStop();
    ThreadCreationFails(false);
    HeapFailAllocation(0);
    EXPECT_EQ(HeapLiveBlocks(), blocksBefore);
    EXPECT_EQ(TestWaveOpenDevices(), 0);
    UseSystemWaveDevice();
  }
};

// The streaming thread run directly against a device that stays where it
// is: from nextBlock it renders every slot up to the playing one, then, with
// a stop requested, ends once caught up.
struct CatchUp {
  int32_t from, playing;
  std::vector<int32_t> rendered;
  uint64_t queries;
};

CatchUp RunStreamThread(int32_t from, int32_t playing) {
  TestWaveSettings still;
  still.bytesPerQuery = 0;
  still.startPosition = static_cast<uint32_t>(playing) * BLOCK_BYTES + 100;
  UseTestWaveDevice(still);
  Song song(LoadFromImage(BusySong()));
  std::vector<int16_t> ring(RING_BLOCKS * BLOCK_SAMPLES, 0x5555);
  std::vector<float> mix(MIX_AREA_FLOATS);
  PreparePlay(song.get());
  output.renderSong = song.get();
  output.ring = ring.data();
  output.mixBuffer = mix.data();
  output.nextBlock = from;
  EXPECT_EQ(waveOutOpen(&output.device, WAVE_MAPPER, &OUTPUT_FORMAT, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  output.stopRequest.store(1);
  output.threadRunning.store(1);
  StreamThread(nullptr);
  CatchUp result{from, playing, {}, TestWaveQueries()};
  EXPECT_EQ(output.threadRunning.load(), 0);
  for (int32_t slot = 0; slot < RING_BLOCKS; slot++)
    if (ring[slot * BLOCK_SAMPLES] != 0x5555) result.rendered.push_back(slot);
  waveOutClose(output.device);
  output.device = nullptr;
  output.ring = nullptr;
  output.mixBuffer = nullptr;
  output.nextBlock = 0;
  output.stopRequest.store(0);
  return result;
}

TEST_F(Player, StreamThreadCatchesUpBeforeItStops) {
  CatchUp behind = RunStreamThread(3, 6);
  EXPECT_EQ(behind.rendered, (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(behind.queries, 1u);
  CatchUp around = RunStreamThread(98, 1);  // across the end of the ring
  EXPECT_EQ(around.rendered, (std::vector<int32_t>{0, 98, 99}));
  CatchUp caughtUp = RunStreamThread(6, 6);
  EXPECT_TRUE(caughtUp.rendered.empty());
  EXPECT_EQ(caughtUp.queries, 1u);
}

TEST_F(Player, TheListenerHearsExactlyTheSong) {
  std::vector<uint8_t> image = BusySong();
  TestWaveSettings settings;
  settings.stallEvery = 97;            // now and then the thread is held up
  settings.stallBytes = 25 * 3536;     // for half a second of sound
  ExpectHeardAsRendered(image, settings, 30 * 176400);  // 30 s: the ring loops 15 times
}

TEST_F(Player, PositionWrapAt32BitsSkipsNothing) {
  std::vector<uint8_t> image = BusySong();
  TestWaveSettings settings;
  settings.startPosition = 353600u * 12146u;  // slot 0, 62 slots before the count wraps
  ExpectHeardAsRendered(image, settings, 8 * 176400);
}

TEST_F(Player, FailedForeignAndBackwardPositionAnswersAreWaitedOut) {
  std::vector<uint8_t> image = BusySong();
  TestWaveSettings settings;
  settings.failQueryEvery = 7;
  settings.otherFormatEvery = 5;
  settings.stepBackEvery = 3;     // a driver whose count jitters back now and then
  settings.stepBackBytes = 5000;
  ExpectHeardAsRendered(image, settings, 6 * 176400);
}

TEST_F(Player, StartRendersTheWholeRingFirst) {
  std::vector<uint8_t> image = BusySong();
  std::vector<uint8_t> expected = OfflineRender(image, RING_BYTES);
  TestWaveSettings still;
  still.bytesPerQuery = 0;  // the device stays in slot 0
  UseTestWaveDevice(still);
  ASSERT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
  std::vector<uint8_t> ring(reinterpret_cast<uint8_t*>(output.ring), reinterpret_cast<uint8_t*>(output.ring) + RING_BYTES);
  EXPECT_EQ(output.nextBlock, 0);
  EXPECT_TRUE(ring == expected);
}

TEST_F(Player, DeviceThatWontOpenLeavesTheSourceUnopened) {
  TestWaveSettings refusing;
  refusing.refuseOpen = true;
  UseTestWaveDevice(refusing);
  std::vector<uint8_t> image = BusySong();
  source.base = nullptr;
  int64_t allocations = HeapAllocationCount();
  EXPECT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 0);
  EXPECT_EQ(source.base, nullptr) << "the source was opened";
  EXPECT_EQ(HeapAllocationCount(), allocations + 1) << "the device's own record alone";
  EXPECT_EQ(HeapLiveBlocks(), blocksBefore) << "and it is given back";
}

TEST_F(Player, WithoutAThreadTheRingLoopsUntilStopped) {
  ThreadCreationFails(true);
  std::vector<uint8_t> image = BusySong();
  EXPECT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 0);
  EXPECT_NE(currentSong, nullptr);
  EXPECT_EQ(TestWaveOpenDevices(), 1);
  EXPECT_EQ(MusicStop(), 1);
  EXPECT_EQ(TestWaveQueries(), 0u);
}

TEST_F(Player, EveryFailedAllocationUndoesTheStart) {
  std::vector<uint8_t> image = BusySong();
  int64_t before = HeapAllocationCount();
  ASSERT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
  int64_t allocations = HeapAllocationCount() - before;
  MusicStop();
  // The device's record first, the song's, and last the buffers'.
  for (int64_t n = 1; n <= allocations; n++) {
    HeapFailAllocation(n);
    EXPECT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 0) << n;
    const char* text = nullptr;
    EXPECT_EQ(currentSong, nullptr) << n;
    EXPECT_EQ(TestWaveOpenDevices(), 0) << n;
    EXPECT_EQ(HeapLiveBlocks(), blocksBefore) << n;
    EXPECT_EQ(MusicLastFailure(&text), MUSIC_OUT_OF_MEMORY) << n;
    EXPECT_EQ(std::string(text).rfind("out of memory for ", 0), 0u) << n << ": " << text;
    if (n == 1) {
      EXPECT_STREQ(text, "out of memory for the sound device");
    }
    if (n == 2) {  // the program's song record, or the library's engine song
      EXPECT_EQ(std::string(text).rfind("out of memory for the song", 0), 0u) << text;
    }
    if (n == allocations) {
      EXPECT_STREQ(text, "out of memory for the output buffers (360688 bytes)");  // the ring and the mix buffer
    }
  }
  HeapFailAllocation(0);
}

int BusyOpen(snd_pcm_t**, uint32_t) { return -EBUSY; }

// A start without its device or its thread says which was missing.
TEST_F(Player, LastFailureNamesTheDeviceOrTheThread) {
  std::vector<uint8_t> image = BusySong();
  const char* text = nullptr;
  TestWaveSettings refusing;
  refusing.refuseOpen = true;
  UseTestWaveDevice(refusing);
  EXPECT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 0);
  EXPECT_EQ(MusicLastFailure(&text), MUSIC_NO_DEVICE);
  EXPECT_STREQ(text, "no sound device can be opened");

  const AlsaCalls busy = {BusyOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  UseAlsaCalls(&busy);
  EXPECT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 0);
  EXPECT_EQ(MusicLastFailure(&text), MUSIC_DEVICE_BUSY);
  EXPECT_STREQ(text, "the sound device is in use");

  UseTestWaveDevice(TestWaveSettings{});
  ThreadCreationFails(true);
  EXPECT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 0);
  EXPECT_EQ(MusicLastFailure(&text), MUSIC_NO_THREAD);
  EXPECT_STREQ(text, "the playing thread cannot be started");
}

TEST_F(Player, NothingIsAllocatedWhilePlaying) {
  std::vector<uint8_t> image = BusySong();
  ASSERT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
  int64_t allocations = HeapAllocationCount();
  uint64_t queries = TestWaveQueries();
  for (int wait = 0; wait < 2000 && TestWaveQueries() < queries + 300; wait++) Sleep(5);
  EXPECT_GE(TestWaveQueries(), queries + 300) << "the streaming thread stopped asking for the position";
  EXPECT_EQ(HeapAllocationCount(), allocations);
}

}  // namespace

namespace {

constexpr uint64_t POSITION_WRAP = 1ull << 32;
constexpr uint64_t DEFAULT_LONG_PLAY_SECONDS = 120;

uint64_t LongPlaySeconds() {
  const char* asked = std::getenv("BRANTWELL_LONG_PLAY_SECONDS");
  return asked != nullptr ? std::strtoull(asked, nullptr, 10) : DEFAULT_LONG_PLAY_SECONDS;
}

// Digests of the first `blocks` blocks of the song as RenderBlock makes them.
std::vector<uint64_t> OfflineDigests(const std::vector<uint8_t>& image, uint64_t blocks) {
  Song song(LoadFromImage(image));
  std::vector<uint64_t> digests;
  HeldOutput held;
  if (!song || output.ring == nullptr) return digests;
  PreparePlay(song.get());
  output.renderSong = song.get();
  for (uint64_t b = 0; b < blocks; b++) {
    int32_t slot = output.nextBlock;
    RenderBlock();
    Fnv64 digest;
    digest.bytes(held.Slot(slot), BLOCK_BYTES);
    digests.push_back(digest.h);
  }
  return digests;
}

// The device's count starts a whole number of rings before the point where
// the play crosses the 32-bit wrap half-way (or at 0 for a play longer than
// the count's span, which crosses it anyway).
uint32_t StartBeforeTheWrap(uint64_t bytes) {
  if (bytes >= POSITION_WRAP) return 0;
  uint64_t start = POSITION_WRAP - bytes / 2;
  return static_cast<uint32_t>(start / RING_BYTES * RING_BYTES);
}

}  // namespace

namespace {

constexpr uint64_t MICROS_PER_SECOND = 1000000;

// How the stream thread catches up after each long sleep: the simulated
// time from the sleep's end until it is again as far ahead of the device
// as before it, give or take a block.
struct StallRecovery {
  int64_t ahead = 0, before = 0;  // frames rendered and not yet played
  bool behind = false;
  uint64_t stallEnd = 0;
  std::vector<uint64_t> micros;
} stallRecovery;
std::thread::id testThread;  // sleeps in MusicStop too, which are not watched

void WatchRecovery() {
  if (std::this_thread::get_id() == testThread) return;
  StallRecovery& r = stallRecovery;
  uint64_t now = SimulatedMicros();
  int64_t played = static_cast<int64_t>(now * OUTPUT_RATE / MICROS_PER_SECOND);
  int64_t ahead = static_cast<int64_t>(output.blocksRendered * BLOCK_FRAMES) - played;
  if (SleptLong()) {
    r.before = r.behind ? r.before : r.ahead;
    r.behind = true;
    r.stallEnd = now;
  } else if (r.behind && ahead >= r.before - static_cast<int64_t>(BLOCK_FRAMES)) {
    r.behind = false;
    r.micros.push_back(now - r.stallEnd);
  }
  r.ahead = ahead;
}

// The clocks a long play runs on.
struct SimulatedClock {
  const char* name;
  SimulatedSleeps sleeps;
};

const SimulatedClock LONG_PLAY_CLOCKS[] = {
    // Sleeps of the time asked; every 97th lasts 75 ms more, so the device
    // moves on by three or four slots at once.
    {"exact sleeps, now and then 75 ms longer", {true, 97, 75, 0, WatchRecovery}},
    // Windows without timeBeginPeriod: every sleep ends on the timer's next
    // tick, 15.625 ms apart, so the thread renders one block a tick (64 a
    // second, 49.9 needed); every 1000th sleep (about every 16 s) the
    // thread is held up 1.5 s more, as on a busy machine.
    {"sleeps to the next 15.625 ms tick, now and then 1.5 s longer", {true, 1000, 1500, 15625, WatchRecovery}},
};

void ReportRecovery(const char* clock) {
  uint64_t longest = 0, total = 0;
  for (uint64_t micros : stallRecovery.micros) longest = std::max(longest, micros), total += micros;
  if (stallRecovery.micros.empty()) return;
  std::printf("long play, %s: the stream thread caught up %zu times after a long sleep, in %.2f s on average, "
              "%.2f s at most\n",
              clock, stallRecovery.micros.size(), total / 1e6 / stallRecovery.micros.size(), longest / 1e6);
}

}  // namespace

// Simulated time, run fast: the device follows a clock that only the
// sleeps move on, sleeps now and then last longer, and the answers come
// late or repeated. On each clock, across the position's 32-bit wrap,
// every block the device played is the block of the offline render, in
// order: nothing stale, nothing skipped.
TEST_F(Player, LongPlayOnASimulatedClock) {
  uint64_t seconds = LongPlaySeconds();
  uint64_t blocks = seconds * OUTPUT_RATE / BLOCK_FRAMES;
  std::vector<uint8_t> image = BusySong();
  std::vector<uint64_t> expected = OfflineDigests(image, blocks);
  for (const SimulatedClock& clock : LONG_PLAY_CLOCKS) {
    SCOPED_TRACE(clock.name);
    TestWaveSettings settings;
    settings.clockDriven = true;
    settings.startPosition = StartBeforeTheWrap(blocks * BLOCK_BYTES);
    settings.lateEvery = 7;
    settings.lateBytes = 5 * BLOCK_BYTES;
    settings.repeatEvery = 5;
    settings.digestBlockBytes = BLOCK_BYTES;
    UseTestWaveDevice(settings);
    stallRecovery = StallRecovery{};
    testThread = std::this_thread::get_id();
    SimulateSleeps(clock.sleeps);
    ASSERT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
    for (int wait = 0; wait < 3600 * 100 && TestWaveBlocksPlayed() < blocks; wait++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    uint64_t simulatedMicros = SimulatedMicros();
    EXPECT_EQ(MusicStop(), 1);
    SimulateSleeps(SimulatedSleeps{});
    std::vector<uint64_t> heard = TestWaveBlockDigests();
    ASSERT_GE(heard.size(), blocks);
    EXPECT_GT(static_cast<uint64_t>(settings.startPosition) + blocks * BLOCK_BYTES, POSITION_WRAP);
    heard.resize(blocks);
    size_t first = 0;
    while (first < blocks && heard[first] == expected[first]) first++;
    EXPECT_EQ(first, blocks) << "the first block heard wrong";
    std::printf("long play, %s: %llu blocks, %.2f simulated hours\n", clock.name,
                static_cast<unsigned long long>(blocks), simulatedMicros / 3.6e9);
    ReportRecovery(clock.name);
  }
}

namespace {

const std::string cutShortPath = BRANTWELL_FIXTURES "/pattern_cut_short.xm";

// What the device plays when the test alone asks it for its position.
std::vector<uint8_t> DrivePlayed(int queries) {
  for (int q = 0; q < queries; q++) {
    MMTIME time{};
    time.wType = TIME_BYTES;
    waveOutGetPosition(output.device, &time, sizeof time);
  }
  return TestWavePlayed();
}

}  // namespace

// The player keeps nothing of a memory image once MusicStart has returned:
// the image changed and freed at once, the song plays on as rendered (a
// read of the freed image would stop the sanitizer build).
TEST_F(Player, AMemoryImageFreedAfterTheStartIsNotRead) {
  std::vector<uint8_t> image = BusySong();
  const size_t bytes = 6 * 176400;
  std::vector<uint8_t> expected = OfflineRender(image, bytes);
  TestWaveSettings settings;
  settings.keepBytes = bytes;
  UseTestWaveDevice(settings);
  uint8_t* copy = new uint8_t[image.size()];
  std::copy(image.begin(), image.end(), copy);
  ASSERT_EQ(MusicStart(copy, image.size(), MUSIC_FROM_MEMORY), 1);
  std::fill(copy, copy + image.size(), 0xA5);
  delete[] copy;
  for (int wait = 0; wait < 12000 && TestWavePlayed().size() < bytes; wait++) Sleep(5);
  EXPECT_EQ(MusicStop(), 1);
  EXPECT_TRUE(TestWavePlayed() == expected);
}

// A module refused from a file or a resource that exists: the source is
// closed again, and the reason is left for the tools.
TEST_F(Player, ARefusedModuleClosesItsSource) {
  int handles = OpenHandles(), resources = LoadedResources();
  loadFailure.reason = LOAD_NOT_RUN;
  EXPECT_EQ(MusicStart(cutShortPath.c_str(), 0, MUSIC_FROM_FILE), 0);
  EXPECT_EQ(loadFailure.reason, REFUSED_PATTERN_CUT);
  EXPECT_EQ(OpenHandles(), handles);
  loadFailure.reason = LOAD_NOT_RUN;
  EXPECT_EQ(MusicStart("CUTSHORT", reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)), MUSIC_FROM_RESOURCE), 0);
  EXPECT_EQ(loadFailure.reason, REFUSED_PATTERN_CUT);
  EXPECT_EQ(LoadedResources(), resources);
  EXPECT_EQ(TestWaveOpenDevices(), 0);
  // and a module that plays closes its source as well
  ASSERT_EQ(MusicStart(fixturePath.c_str(), 0, MUSIC_FROM_FILE), 1);
  EXPECT_EQ(OpenHandles(), handles);
}

// A restart closes the old device before it opens the new one: a device
// that can't be opened twice at once still plays the second song.
TEST_F(Player, ARestartClosesTheOldDeviceFirst) {
  TestWaveSettings single;
  single.refuseSecondOpen = true;
  UseTestWaveDevice(single);
  std::vector<uint8_t> first = BusySong();
  std::vector<uint8_t> second = WriteXm(TwoNotesSong());
  ASSERT_EQ(MusicStart(first.data(), first.size(), MUSIC_FROM_MEMORY), 1);
  EXPECT_EQ(MusicStart(second.data(), second.size(), MUSIC_FROM_MEMORY), 1);
  EXPECT_EQ(currentSong->channelCount, 2);
  EXPECT_EQ(TestWaveOpenDevices(), 1);
}

// Without a streaming thread the device loops the ring it was given: what
// it plays over two and a half passes is the pre-render, over and over.
TEST_F(Player, WithoutAThreadTheDeviceLoopsThePreRenderedRing) {
  std::vector<uint8_t> image = BusySong();
  std::vector<uint8_t> ring = OfflineRender(image, RING_BYTES);
  TestWaveSettings settings;
  settings.keepBytes = RING_BYTES * 5 / 2;
  UseTestWaveDevice(settings);
  ThreadCreationFails(true);
  EXPECT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 0);
  std::vector<uint8_t> played = DrivePlayed(static_cast<int>(settings.keepBytes / BLOCK_BYTES) + 1);
  ASSERT_EQ(played.size(), settings.keepBytes);
  size_t first = 0;
  while (first < played.size() && played[first] == ring[first % RING_BYTES]) first++;
  EXPECT_EQ(first, played.size());
}

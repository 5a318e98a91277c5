// An engine song on the device: what the device plays is the song's render,
// and a change made while it plays (a seek, a mute) is heard a few blocks
// later, every byte heard still the song's own.
#include <brantwell/engine.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/heap_watch.h"
#include "platform/testing/system_watch.h"
#include "platform/platform.h"
#include "tests/fixture_songs.h"
#include "tests/play_support.h"

namespace {

constexpr size_t FRAME_BYTES = 4;
constexpr size_t BLOCK_BYTES = 884 * FRAME_BYTES;
constexpr int64_t SEEK_TO = 30 * 44100;
// The test device moves a block at every query, so a change lands a few
// queries' worth of blocks after the call (the playing block and two kept,
// and the polls between; more on a busy machine): far fewer than the ring's
// 100, which shows that what was rendered ahead was rendered again.
constexpr size_t MOST_BLOCKS_LATE = 40;
constexpr uint64_t HEARD_WITHIN_FRAMES = 882;    // 20 ms
constexpr uint64_t CHANGE_WITHIN_FRAMES = 4410;  // 100 ms

TestWaveSettings PlayedKept() {
  TestWaveSettings settings;
  settings.keepBytes = 2000 * BLOCK_BYTES;
  return settings;
}

// The frame a clock-driven device plays now.
uint64_t DeviceFrameNow() { return SimulatedMicros() * 44100 / 1000000; }

class PlayerDevice : public ::testing::Test {
 protected:
  int64_t blocksBefore = 0;
  void SetUp() override {
    UseTestWaveDevice(PlayedKept());
    blocksBefore = HeapLiveBlocks();
  }
  void TearDown() override {
    MusicStop();
    EXPECT_EQ(HeapLiveBlocks(), blocksBefore) << "everything given back";
    EXPECT_EQ(TestWaveOpenDevices(), 0);
    UseSystemWaveDevice();
  }
};

std::vector<uint8_t> EngineBytes(const std::vector<uint8_t>& image, int64_t from, size_t bytes, float gain = 1.0f) {
  MusicSong* song = MusicOpen(image.data(), image.size(), MUSIC_FROM_MEMORY, 0, nullptr);
  MusicSetRepeat(song, -1);
  MusicSetGain(song, gain);
  MusicSeekFrame(song, from);
  std::vector<uint8_t> out(bytes);
  MusicRender(song, reinterpret_cast<int16_t*>(out.data()), static_cast<int32_t>(bytes / FRAME_BYTES));
  MusicClose(song);
  return out;
}

// Waits until the test devices have played that many blocks. The waits are
// the test's own, not Sleep: under simulated sleeps they do not move the
// clock on, so a clock-driven device's time is the player's threads' alone
// and the ring keeps ahead of it.
void WaitForBlocks(size_t blocks) {
  for (int wait = 0; wait < 12000 && TestWavePlayed().size() < blocks * BLOCK_BYTES; wait++)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The first block at which heard and expected part (both from their start).
size_t FirstDifferentBlock(const std::vector<uint8_t>& heard, const std::vector<uint8_t>& expected) {
  size_t k = 0;
  while (k < heard.size() && k < expected.size() && heard[k] == expected[k]) k++;
  return k / BLOCK_BYTES;
}

MusicSong* StartBusySong(const std::vector<uint8_t>& image) {
  MusicSong* song = MusicOpen(image.data(), image.size(), MUSIC_FROM_MEMORY, 0, nullptr);
  EXPECT_NE(song, nullptr);
  MusicSetRepeat(song, -1);
  EXPECT_EQ(MusicStartSong(song), 1);
  return song;
}

TEST_F(PlayerDevice, TheDevicePlaysTheEnginesRender) {
  std::vector<uint8_t> image = BusySong();
  StartBusySong(image);
  WaitForBlocks(400);
  MusicPosition heard;
  EXPECT_EQ(MusicHeard(&heard), MUSIC_HEARD_PLAYING);
  EXPECT_GT(heard.frame, 0);
  MusicStop();
  std::vector<uint8_t> played = TestWavePlayed();
  ASSERT_GE(played.size(), 400 * BLOCK_BYTES);
  EXPECT_EQ(FirstDifferentBlock(played, EngineBytes(image, 0, played.size())), played.size() / BLOCK_BYTES);
  EXPECT_EQ(MusicHeard(&heard), 0) << "nothing plays";
}

TEST_F(PlayerDevice, ASeekWhilePlayingIsHeardSoonAndExactly) {
  std::vector<uint8_t> image = BusySong();
  StartBusySong(image);
  WaitForBlocks(150);
  MusicSong* song = MusicLockSong();
  ASSERT_NE(song, nullptr);
  size_t atLock = TestWavePlayed().size() / BLOCK_BYTES;
  MusicSeekFrame(song, SEEK_TO);
  MusicUnlockSong();
  WaitForBlocks(atLock + 300);
  MusicStop();
  std::vector<uint8_t> played = TestWavePlayed();
  size_t from = FirstDifferentBlock(played, EngineBytes(image, 0, played.size()));
  EXPECT_GE(from, atLock);
  EXPECT_LE(from, atLock + MOST_BLOCKS_LATE);
  std::vector<uint8_t> after(played.begin() + static_cast<std::ptrdiff_t>(from * BLOCK_BYTES), played.end());
  EXPECT_EQ(FirstDifferentBlock(after, EngineBytes(image, SEEK_TO, after.size())), after.size() / BLOCK_BYTES)
      << "from the switch on, the song from the frame sought";
}

// A mute while playing silences what is not heard yet; taken back, the
// song sounds from there exactly as if it had never been muted.
TEST_F(PlayerDevice, AMuteWhilePlayingIsHeardSoonAndTakenBackExactly) {
  std::vector<uint8_t> image = BusySong();
  StartBusySong(image);
  WaitForBlocks(150);
  MusicMuteChannels(MusicLockSong(), 0xFFFFFFFFu);
  size_t muted = TestWavePlayed().size() / BLOCK_BYTES;
  MusicUnlockSong();
  WaitForBlocks(muted + 100);
  MusicMuteChannels(MusicLockSong(), 0);
  size_t unmuted = TestWavePlayed().size() / BLOCK_BYTES;
  MusicUnlockSong();
  WaitForBlocks(unmuted + 200);
  MusicStop();
  std::vector<uint8_t> played = TestWavePlayed();
  std::vector<uint8_t> expected = EngineBytes(image, 0, played.size());
  size_t silentFrom = FirstDifferentBlock(played, expected);
  EXPECT_GE(silentFrom, muted);
  EXPECT_LE(silentFrom, muted + MOST_BLOCKS_LATE);
  size_t k = silentFrom * BLOCK_BYTES;
  while (k < played.size() && played[k] == 0) k++;
  size_t soundFrom = k / BLOCK_BYTES;
  EXPECT_GE(soundFrom, unmuted);
  EXPECT_LE(soundFrom, unmuted + MOST_BLOCKS_LATE);
  EXPECT_TRUE(std::equal(played.begin() + static_cast<std::ptrdiff_t>(soundFrom * BLOCK_BYTES), played.end(),
                         expected.begin() + static_cast<std::ptrdiff_t>(soundFrom * BLOCK_BYTES)))
      << "after the mute the song's own bytes, where they would have been";
}

TEST_F(PlayerDevice, ASongThatCannotPlayIsClosed) {
  std::vector<uint8_t> image = BusySong();
  TestWaveSettings refusing;
  refusing.refuseOpen = true;
  UseTestWaveDevice(refusing);
  MusicSong* song = MusicOpen(image.data(), image.size(), MUSIC_FROM_MEMORY, 0, nullptr);
  EXPECT_EQ(MusicStartSong(song), 0);
  EXPECT_EQ(MusicLastFailure(nullptr), MUSIC_NO_DEVICE);
  EXPECT_EQ(MusicLockSong(), nullptr);
  EXPECT_EQ(MusicStartSong(nullptr), 0);
}

// MusicPlay loads first: a module refused leaves the song playing as it
// was, without a gap; one that loads takes over.
TEST_F(PlayerDevice, ARefusedSongLeavesTheOldOnePlaying) {
  std::vector<uint8_t> image = BusySong();
  ASSERT_EQ(MusicPlay(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
  WaitForBlocks(100);
  std::vector<uint8_t> junk(200, 'x');
  EXPECT_EQ(MusicPlay(junk.data(), junk.size(), MUSIC_FROM_MEMORY), 0);
  const char* why = nullptr;
  EXPECT_EQ(MusicLastFailure(&why), MUSIC_NOT_XM);
  EXPECT_NE(std::string(why), "");
  EXPECT_EQ(TestWaveOpenDevices(), 1);
  WaitForBlocks(300);
  MusicPosition heard;
  EXPECT_EQ(MusicHeard(&heard), MUSIC_HEARD_PLAYING);
  MusicStop();
  std::vector<uint8_t> played = TestWavePlayed();
  EXPECT_EQ(FirstDifferentBlock(played, EngineBytes(image, 0, played.size())), played.size() / BLOCK_BYTES);
}

// Once through, by MusicStart's flag or MusicPlay's: the pass as rendered,
// then silence, and MusicHeard says when the end has been heard.
TEST_F(PlayerDevice, OnceThroughEndsInSilenceAndSaysSo) {
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  MusicSong* measured = MusicOpen(image.data(), image.size(), MUSIC_FROM_MEMORY, 0, nullptr);
  MusicFacts facts;
  MusicGetFacts(measured, &facts);
  MusicClose(measured);
  for (auto start : {MusicStart, MusicPlay}) {
    UseTestWaveDevice(PlayedKept());
    ASSERT_EQ(start(image.data(), image.size(), MUSIC_FROM_MEMORY | MUSIC_ONCE), 1);
    MusicPosition heard;
    int32_t state = MUSIC_HEARD_PLAYING;
    for (int wait = 0; wait < 5000 && state == MUSIC_HEARD_PLAYING; wait++) {
      Sleep(2);
      state = MusicHeard(&heard);
    }
    EXPECT_EQ(state, MUSIC_HEARD_TO_THE_END);
    EXPECT_EQ(heard.frame, facts.passFrames) << "heard to the song's last frame";
    WaitForBlocks(static_cast<size_t>(facts.passFrames) / 884 + 50);
    MusicStop();
    std::vector<uint8_t> played = TestWavePlayed();
    size_t pass = static_cast<size_t>(facts.passFrames) * FRAME_BYTES;
    ASSERT_GT(played.size(), pass);
    std::vector<uint8_t> once = EngineBytes(image, 0, pass);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), played.begin())) << "the pass as rendered";
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(pass), played.end(), [](uint8_t b) { return b == 0; }))
        << "then silence";
  }
}

// A song played once to its end and sought back plays again: MusicHeard
// says so, and says its end again when it comes.
TEST_F(PlayerDevice, ASeekBackAfterTheEndPlaysTheSongAgain) {
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  ASSERT_EQ(MusicPlay(image.data(), image.size(), MUSIC_FROM_MEMORY | MUSIC_ONCE), 1);
  MusicPosition heard;
  auto waitFor = [&heard](int32_t state) {
    for (int wait = 0; wait < 5000 && MusicHeard(&heard) != state; wait++) Sleep(2);
    return MusicHeard(&heard);
  };
  ASSERT_EQ(waitFor(MUSIC_HEARD_TO_THE_END), MUSIC_HEARD_TO_THE_END);
  MusicSeekFrame(MusicLockSong(), 0);
  MusicUnlockSong();
  EXPECT_EQ(waitFor(MUSIC_HEARD_PLAYING), MUSIC_HEARD_PLAYING) << "played again from the start";
  EXPECT_EQ(waitFor(MUSIC_HEARD_TO_THE_END), MUSIC_HEARD_TO_THE_END) << "and to its end again";
}

// The caller that has the song may ask where it is heard, set the volume
// and take it again: nothing waits for its own hold, and one unlock gives
// the song back to the streaming thread.
TEST_F(PlayerDevice, TheCallerHoldingTheSongMayStillUseTheDevicesCalls) {
  std::vector<uint8_t> image = BusySong();
  MusicSong* song = StartBusySong(image);
  WaitForBlocks(50);
  ASSERT_EQ(MusicLockSong(), song);
  std::atomic<int> done{0};
  MusicPosition heard;
  std::thread caller([&] {
    if (MusicHeard(&heard) == MUSIC_HEARD_PLAYING && MusicSetVolume(50, 0) == 1 && MusicLockSong() == song) done = 1;
    else done = 2;
  });
  for (int wait = 0; wait < 2000 && done == 0; wait++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int inTime = done.load();
  EXPECT_EQ(inTime, 1) << "the calls returned while the caller had the song";
  MusicUnlockSong();  // also frees a call stuck behind the caller's own hold
  caller.join();
  if (inTime == 1) {
    size_t played = TestWavePlayed().size() / BLOCK_BYTES;
    WaitForBlocks(played + 30);
    EXPECT_GE(TestWavePlayed().size() / BLOCK_BYTES, played + 30) << "the streaming thread has the song again";
    EXPECT_EQ(MusicLockSong(), song);
    MusicUnlockSong();
  }
}

// The heard position counts on past the device's 32-bit byte count when
// nothing asks for it for hours: the streaming thread keeps the count.
TEST_F(PlayerDevice, TheHeardPositionFirstAskedAfterHoursIsRight) {
  TestWaveSettings settings = PlayedKept();
  settings.bytesPerQuery = 99 * BLOCK_BYTES;  // about two seconds a query
  UseTestWaveDevice(settings);
  SimulatedSleeps quick;  // the thread's polls take no time: the hours pass in a second or two
  quick.on = true;
  SimulateSleeps(quick);
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  StartBusySong(image);
  constexpr uint64_t WRAP_QUERIES = (uint64_t{1} << 32) / (99 * BLOCK_BYTES) + 100;
  for (int wait = 0; wait < 30000 && TestWaveQueries() < WRAP_QUERIES; wait++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  MusicPosition heard;
  int32_t state = MusicHeard(&heard);
  MusicStop();
  SimulateSleeps(SimulatedSleeps{});
  ASSERT_GE(TestWaveQueries(), WRAP_QUERIES);
  EXPECT_EQ(state, MUSIC_HEARD_PLAYING);
  EXPECT_GT(heard.frame, int64_t{1} << 30) << "beyond 2^32 bytes of frames";
}

// MusicStart's song on a device that plays in time with a simulated clock:
// the position heard is the device's, a volume change is heard within
// 100 ms of the device's time, and a pause plays nothing until it ends,
// every byte before and after still the song's own.
TEST_F(PlayerDevice, MusicStartsSongTakesTheControlsInTime) {
  TestWaveSettings settings = PlayedKept();
  settings.clockDriven = true;
  UseTestWaveDevice(settings);
  SimulatedSleeps exact;
  exact.on = true;
  SimulateSleeps(exact);
  std::vector<uint8_t> image = BusySong();
  ASSERT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
  WaitForBlocks(100);
  MusicPosition heard;
  uint64_t before = DeviceFrameNow();
  ASSERT_EQ(MusicHeard(&heard), MUSIC_HEARD_PLAYING);
  uint64_t after = DeviceFrameNow();
  EXPECT_GE(static_cast<uint64_t>(heard.frame) + HEARD_WITHIN_FRAMES, before);
  EXPECT_LE(static_cast<uint64_t>(heard.frame), after + HEARD_WITHIN_FRAMES);
  uint64_t asked = DeviceFrameNow();
  ASSERT_EQ(MusicSetVolume(50, 0), 1);
  WaitForBlocks(asked / 884 + 100);
  ASSERT_EQ(MusicPause(1), 1);
  size_t pausedAt = TestWavePlayed().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(TestWavePlayed().size(), pausedAt) << "nothing plays while paused";
  ASSERT_EQ(MusicPause(0), 1);
  WaitForBlocks(pausedAt / BLOCK_BYTES + 100);
  MusicStop();
  SimulateSleeps(SimulatedSleeps{});
  std::vector<uint8_t> played = TestWavePlayed();
  std::vector<uint8_t> half = EngineBytes(image, 0, played.size(), 0.5f);
  size_t changed = FirstDifferentBlock(played, EngineBytes(image, 0, played.size())) * 884;
  EXPECT_GE(changed, asked);
  EXPECT_LE(changed, asked + CHANGE_WITHIN_FRAMES) << "heard within 100 ms";
  size_t from = changed * FRAME_BYTES;
  EXPECT_TRUE(std::equal(played.begin() + static_cast<std::ptrdiff_t>(from), played.end(),
                         half.begin() + static_cast<std::ptrdiff_t>(from)))
      << "at half volume from there on, across the pause";
  std::printf("volume heard %.1f ms after the call, in the device's time\n", (changed - asked) * 1000.0 / 44100);
}

// A volume change is heard a few blocks later; back at full volume the
// bytes are the song's own again.
TEST_F(PlayerDevice, TheVolumeIsHeardSoonAndFullVolumeIsTheSongsOwn) {
  std::vector<uint8_t> image = BusySong();
  ASSERT_EQ(MusicPlay(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
  WaitForBlocks(150);
  size_t halved = TestWavePlayed().size() / BLOCK_BYTES;
  EXPECT_EQ(MusicSetVolume(50, 0), 1);
  WaitForBlocks(halved + 100);
  size_t full = TestWavePlayed().size() / BLOCK_BYTES;
  EXPECT_EQ(MusicSetVolume(100, 0), 1);
  WaitForBlocks(full + 200);
  MusicStop();
  std::vector<uint8_t> played = TestWavePlayed();
  std::vector<uint8_t> own = EngineBytes(image, 0, played.size());
  std::vector<uint8_t> half = EngineBytes(image, 0, played.size(), 0.5f);
  size_t from = FirstDifferentBlock(played, own);
  EXPECT_GE(from, halved);
  EXPECT_LE(from, halved + MOST_BLOCKS_LATE);
  size_t k = from * BLOCK_BYTES;
  while (k < played.size() && played[k] == half[k]) k++;
  size_t back = (k + BLOCK_BYTES - 1) / BLOCK_BYTES;
  EXPECT_GE(back, full);
  EXPECT_LE(back, full + MOST_BLOCKS_LATE);
  EXPECT_TRUE(std::equal(played.begin() + static_cast<std::ptrdiff_t>(back * BLOCK_BYTES), played.end(),
                         own.begin() + static_cast<std::ptrdiff_t>(back * BLOCK_BYTES)));
  EXPECT_EQ(MusicSetVolume(30, 100), 0) << "nothing plays";
}

}  // namespace

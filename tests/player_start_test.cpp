// MusicStart and MusicStop on both builds: on Linux with the test device
// (which now and then holds the streaming thread up), on Windows with the
// system's device (under Wine, ALSA's null device that the test run sets up).
// Where open devices and heap blocks are counted, every stop gives all back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "mixer/mix_voice.h"
#include "player/output_stream.h"
#include "player/player_control.h"
#include "player/song_sources.h"
#include "tests/fixture_songs.h"
#include "tests/heap_check.h"
#include "tests/play_support.h"
#include "sequencer/play_record.h"
#include "tests/test_support.h"

#ifndef _WIN32
#include "platform/testing/system_watch.h"
#endif

namespace {

const std::string fixturePath = HostPath(BRANTWELL_FIXTURES "/two_notes.xm");
constexpr int DEFAULT_START_STOP_CYCLES = 1000;

// Open devices, or -1 where they are not counted.
int OpenDevices() {
#ifdef _WIN32
  return -1;
#else
  return TestWaveOpenDevices();
#endif
}

class PlayerStart : public ::testing::Test {
 protected:
  int64_t blocksBefore = 0;
  void SetUp() override {
#ifndef _WIN32
    TestWaveSettings settings;
    settings.stallEvery = 5;
    settings.stallBytes = 4 * 3536;
    UseTestWaveDevice(settings);
#endif
    blocksBefore = LiveBlocks();
  }
  void TearDown() override {
    MusicStop();
    EXPECT_BLOCKS_GIVEN_BACK(blocksBefore);
    EXPECT_LE(OpenDevices(), 0);
#ifndef _WIN32
    UseSystemWaveDevice();
#endif
  }
  // Where they are counted, `devices` are open.
  void ExpectHeld(int devices) {
    if (OpenDevices() >= 0) {
      EXPECT_EQ(OpenDevices(), devices);
    }
  }
};

TEST(PlayingSlot, FromTheDevicesBytePosition) {
  EXPECT_EQ(PlayingSlot(0), 0);
  EXPECT_EQ(PlayingSlot(5304), 1);     // 1,326 frames
  EXPECT_EQ(PlayingSlot(353600), 0);   // the second pass through the ring
  EXPECT_EQ(PlayingSlot(353600 + 7 * 3536 + 5), 7);
  EXPECT_EQ(PlayingSlot((1ull << 32) + 12), 40);  // past the 32-bit count: 12,146 passes and 35,427 frames
}

TEST_F(PlayerStart, NullSourceOnlyStops) {
  EXPECT_EQ(MusicStart(nullptr, 0, 0), 0);
  std::vector<uint8_t> image = BusySong();
  ASSERT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
  ExpectHeld(1);
  EXPECT_EQ(MusicStart(nullptr, 0, 0), 1);
  EXPECT_EQ(currentSong, nullptr);
  ExpectHeld(0);
  EXPECT_BLOCKS_GIVEN_BACK(blocksBefore);
  EXPECT_EQ(MusicStop(), 0);
  EXPECT_EQ(MusicStop(), 0);
}

TEST_F(PlayerStart, StartWhilePlayingReplacesTheSong) {
  std::vector<uint8_t> first = BusySong();
  std::vector<uint8_t> second = WriteXm(TwoNotesSong());
  ASSERT_EQ(MusicStart(first.data(), first.size(), MUSIC_FROM_MEMORY), 1);
  int64_t withFirst = LiveBlocks();
  ASSERT_EQ(MusicStart(second.data(), second.size(), MUSIC_FROM_MEMORY), 1);
  ExpectHeld(1);
  EXPECT_EQ(currentSong->channelCount, 2);
  ASSERT_EQ(MusicStart(first.data(), first.size(), MUSIC_FROM_MEMORY), 1);
  EXPECT_BLOCKS_GIVEN_BACK(withFirst);
}

TEST_F(PlayerStart, ChannelsOfTheSongGetVoices) {
  std::vector<uint8_t> image = BusySong();
  ASSERT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
  Sleep(50);
  StopOutput();  // the thread has ended; the song is still there to look at
  const PlayRecord* play = currentSong->play;
  for (int c = 0; c < 32; c++) {
    const MixVoice* voice = play->channels[c].voice;
    if (c >= 4) {
      EXPECT_EQ(voice, nullptr) << c;
    } else {
      EXPECT_TRUE(voice == &play->voices.voices[c] || voice == &play->voices.voices[c + 32]) << c;
    }
  }
  MusicStop();
}

TEST_F(PlayerStart, RefusedModuleClosesTheDevice) {
  std::vector<uint8_t> notAModule(2000, 0x41);
  EXPECT_EQ(MusicStart(notAModule.data(), notAModule.size(), MUSIC_FROM_MEMORY), 0);
  EXPECT_EQ(currentSong, nullptr);
  ExpectHeld(0);
  EXPECT_EQ(MusicStart(MAKEINTRESOURCEA(4567), reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)), MUSIC_FROM_RESOURCE), 0);
  EXPECT_EQ(MusicStart("/no/such/module.xm", 0, MUSIC_FROM_FILE), 0);
  ExpectHeld(0);
  // the device closed, a module that loads plays on it again
  std::vector<uint8_t> image = BusySong();
  EXPECT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
}

// A start that fails says why: the code and the line MusicLastFailure gives,
// the loader's own for a refused module; a start that plays, or only stops,
// clears them.
struct FailedStart {
  const char* name;
  std::vector<uint8_t> image;  // empty: the file at path
  const char* path;
  int32_t code;
  const char* text;
};

std::vector<uint8_t> WithSeventeenSamples() {
  XmModule m = TwoNotesSong();
  m.instruments[0].samples.assign(17, m.instruments[0].samples[0]);
  return WriteXm(m);
}

std::vector<uint8_t> Prefix(std::vector<uint8_t> image, size_t bytes) {
  image.resize(bytes);
  return image;
}

TEST_F(PlayerStart, LastFailureSaysWhy) {
  const char* const notXm = "not an XM module (it does not begin with \"Extended Module\")";
  const char* const notFound = "the file cannot be opened, or there is no such resource";
  const std::vector<FailedStart> cases = {
      {"not a module", std::vector<uint8_t>(2000, 0x41), nullptr, MUSIC_NOT_XM, notXm},
      {"no such file", {}, "/no/such/module.xm", MUSIC_NOT_FOUND, notFound},
      {"header cut", Prefix(BusySong(), 200), nullptr, MUSIC_CUT_SHORT, "the module header is cut short"},
      {"pattern cut", {}, BRANTWELL_FIXTURES "/pattern_cut_short.xm", MUSIC_CUT_SHORT, "pattern 1 is cut short"},
      {"seventeen samples", WithSeventeenSamples(), nullptr, MUSIC_TOO_LARGE,
       "instrument 1 has 17 samples (at most 16)"},
  };
  for (const FailedStart& c : cases) {
    std::string path = c.path != nullptr ? HostPath(c.path) : "";
    int32_t started = c.image.empty() ? MusicStart(path.c_str(), 0, MUSIC_FROM_FILE)
                                      : MusicStart(c.image.data(), c.image.size(), MUSIC_FROM_MEMORY);
    EXPECT_EQ(started, 0) << c.name;
    const char* text = nullptr;
    EXPECT_EQ(MusicLastFailure(&text), c.code) << c.name;
    EXPECT_STREQ(text, c.text) << c.name;
    EXPECT_EQ(MusicLastFailure(nullptr), c.code) << c.name;
  }
  const char* text = nullptr;
  EXPECT_EQ(MusicStart(MAKEINTRESOURCEA(9999), 0, MUSIC_FROM_RESOURCE), 0);
  EXPECT_EQ(MusicLastFailure(&text), MUSIC_NOT_FOUND) << "no such resource";
  EXPECT_STREQ(text, notFound);
  std::vector<uint8_t> image = BusySong();
  ASSERT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 1);
  EXPECT_EQ(MusicLastFailure(&text), MUSIC_OK);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(MusicStart(cases[0].image.data(), cases[0].image.size(), MUSIC_FROM_MEMORY), 0);
  EXPECT_EQ(MusicStart(nullptr, 0, 0), 0);  // nothing played: the stop's result
  EXPECT_EQ(MusicLastFailure(&text), MUSIC_OK);
}

int StartStopCycles() {
  const char* asked = std::getenv("BRANTWELL_START_STOP_CYCLES");
  return asked != nullptr ? std::atoi(asked) : DEFAULT_START_STOP_CYCLES;
}

int32_t StartFrom(int kind, const std::vector<uint8_t>& image) {
  switch (kind % 3) {
    case 0: return MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY);
    case 1: return MusicStart(fixturePath.c_str(), 0, MUSIC_FROM_FILE);
    default:
      return MusicStart(MAKEINTRESOURCEA(123), reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)), MUSIC_FROM_RESOURCE);
  }
}

// Starts and stops in quick succession from every kind of source, stopping
// at every moment of the streaming thread's life: before it has run, while
// it catches up, while it idles; now and then by a restart from another
// source (which stops the thread and pre-renders anew) or a null start.
TEST_F(PlayerStart, StartAndStopCycles) {
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  std::mt19937 random(99);
  int cycles = StartStopCycles();
  for (int round = 0; round < cycles; round++) {
    ASSERT_EQ(StartFrom(round, image), 1) << round;
    int wait = static_cast<int>(random() % 6);  // 0: stop before the thread has run
    if (wait > 0) Sleep(static_cast<DWORD>(wait - 1));
    switch (random() % 8) {
      case 0: EXPECT_EQ(MusicStart(nullptr, 0, 0), 1); break;
      case 1:
        ASSERT_EQ(StartFrom(round + 1, image), 1) << round;
        if (random() % 2 == 0) Sleep(static_cast<DWORD>(random() % 5));
        EXPECT_EQ(MusicStop(), 1);
        break;
      default: EXPECT_EQ(MusicStop(), 1); break;
    }
    EXPECT_BLOCKS_GIVEN_BACK(blocksBefore) << round;
    if (HasFailure()) return;
    if (OpenDevices() >= 0) {
      ASSERT_EQ(OpenDevices(), 0) << round;
    }
  }
  std::printf("start and stop: %d cycles\n", cycles);
}

}  // namespace

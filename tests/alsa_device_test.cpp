// The ALSA wave-out device playing into a PCM that fails on purpose: busy
// and missing devices, underruns, failed waits and writes the PCM refuses
// for good. The PCM here takes frames into a buffer of its own and "plays"
// a period of them at each wait, so no real time passes.
#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include <alsa/asoundlib.h>
#include <brantwell/player.h>

#include "platform/testing/heap_watch.h"
#include "platform/testing/system_watch.h"
#include "platform/system/wave_device.h"
#include "tests/fixture_songs.h"
#include "tools/makers/xm_writer.h"

namespace {

constexpr unsigned long FAKE_BUFFER_FRAMES = 8192;
constexpr unsigned long FAKE_PERIOD_FRAMES = 2048;
constexpr uint32_t LOOPED_FRAMES = 10000;  // not a multiple of any chunk or period
constexpr size_t HEARD_ENOUGH = 200000;    // frames: the looped buffer 20 times

// What the failing PCM does, and what it heard.
struct FakePcm {
  int openResult = 0;
  int writeFailEvery = 0;  // every n-th write fails with writeError (0: never)
  int writeError = -EPIPE;
  int waitFailEvery = 0;   // every n-th wait reports an underrun
  bool refuseForGood = false;  // every write fails and cannot be recovered from
  int writes = 0, waits = 0, recoveries = 0, drops = 0, closes = 0;
  unsigned long buffered = 0;
  std::vector<uint32_t> heard;  // frames as 32-bit words
};

FakePcm fake;
std::mutex fakeLock;
snd_pcm_t* const FAKE_HANDLE = reinterpret_cast<snd_pcm_t*>(&fake);

int FakeOpen(snd_pcm_t** pcm, uint32_t) {
  std::lock_guard<std::mutex> hold(fakeLock);
  *pcm = FAKE_HANDLE;
  return fake.openResult;
}

long FakeWrite(snd_pcm_t*, const void* frames, unsigned long count) {
  std::lock_guard<std::mutex> hold(fakeLock);
  ++fake.writes;
  if (fake.refuseForGood) return -EIO;
  if (fake.writeFailEvery != 0 && fake.writes % fake.writeFailEvery == 0) return fake.writeError;
  unsigned long room = FAKE_BUFFER_FRAMES - fake.buffered;
  if (room == 0) return -EAGAIN;
  unsigned long taken = count < room ? count : room;
  const uint32_t* words = static_cast<const uint32_t*>(frames);
  fake.heard.insert(fake.heard.end(), words, words + taken);
  fake.buffered += taken;
  return static_cast<long>(taken);
}

int FakeWait(snd_pcm_t*, int, int) {
  std::lock_guard<std::mutex> hold(fakeLock);
  ++fake.waits;
  fake.buffered = fake.buffered > FAKE_PERIOD_FRAMES ? fake.buffered - FAKE_PERIOD_FRAMES : 0;
  if (fake.waitFailEvery != 0 && fake.waits % fake.waitFailEvery == 0) return -EPIPE;
  return 1;
}

int FakeRecover(snd_pcm_t*, int error) {
  std::lock_guard<std::mutex> hold(fakeLock);
  if (fake.refuseForGood) return error;
  ++fake.recoveries;
  fake.buffered = 0;  // an underrun: what the PCM held has played out
  return 0;
}

long FakeDelay(snd_pcm_t*) {
  std::lock_guard<std::mutex> hold(fakeLock);
  return static_cast<long>(fake.buffered);
}

// What the PCM held is dropped unheard.
void FakeDrop(snd_pcm_t*) {
  std::lock_guard<std::mutex> hold(fakeLock);
  ++fake.drops;
  fake.heard.resize(fake.heard.size() - fake.buffered);
  fake.buffered = 0;
}

void FakeClose(snd_pcm_t*) {
  std::lock_guard<std::mutex> hold(fakeLock);
  ++fake.closes;
}

long FakeAvail(snd_pcm_t*) {
  std::lock_guard<std::mutex> hold(fakeLock);
  return static_cast<long>(FAKE_BUFFER_FRAMES - fake.buffered);
}

const AlsaCalls FAKE_CALLS = {FakeOpen, FakeWrite, FakeWait, FakeRecover, FakeDelay, FakeAvail, FakeDrop, FakeClose};

WAVEFORMATEX Format() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}; }

class AlsaDevice : public ::testing::Test {
 protected:
  std::vector<uint32_t> looped;
  WAVEHDR header{};
  HWAVEOUT device = nullptr;

  void SetUp() override {
    UseAlsaCalls(&FAKE_CALLS);
    std::lock_guard<std::mutex> hold(fakeLock);
    fake = FakePcm{};
    looped.clear();
    for (uint32_t k = 0; k < LOOPED_FRAMES; k++) looped.push_back(k * 2654435761u);
  }
  void TearDown() override { UseSystemWaveDevice(); }

  // Opens the device and prepares the looping buffer for it.
  void Prepare() {
    WAVEFORMATEX format = Format();
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    header.lpData = reinterpret_cast<char*>(looped.data());
    header.dwBufferLength = LOOPED_FRAMES * 4;
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.dwLoops = 0xFFFFFFFFu;
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
  }

  // Opens the device and starts it looping the buffer.
  void Start() {
    Prepare();
    ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
  }

  size_t HeardFrames() {
    std::lock_guard<std::mutex> hold(fakeLock);
    return fake.heard.size();
  }

  uint32_t Position() {
    MMTIME time{};
    time.wType = TIME_BYTES;
    EXPECT_EQ(waveOutGetPosition(device, &time, sizeof time), MMSYSERR_NOERROR);
    return time.u.cb;
  }

  // Lets the device play until the PCM has heard `frames`, then stops it.
  void PlayAndStop(size_t frames) {
    for (int wait = 0; wait < 20000 && HeardFrames() < frames; wait++) Sleep(1);
    EXPECT_GE(HeardFrames(), frames);
    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  }

  // What the PCM heard is the looped buffer over and over, nothing skipped
  // or played twice.
  void ExpectHeardTheLoop() {
    std::lock_guard<std::mutex> hold(fakeLock);
    size_t first = 0;
    while (first < fake.heard.size() && fake.heard[first] == looped[first % LOOPED_FRAMES]) first++;
    EXPECT_EQ(first, fake.heard.size()) << "the first wrong frame";
  }
};

TEST_F(AlsaDevice, BusyAndMissingDevicesAreToldApart) {
  struct Case { int openResult; MMRESULT expected; };
  const Case cases[] = {{-EBUSY, MMSYSERR_ALLOCATED}, {-ENOENT, MMSYSERR_NODRIVER}, {-ENODEV, MMSYSERR_NODRIVER}};
  for (const Case& c : cases) {
    fake.openResult = c.openResult;
    WAVEFORMATEX format = Format();
    HWAVEOUT none = nullptr;
    EXPECT_EQ(waveOutOpen(&none, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), c.expected) << c.openResult;
    EXPECT_EQ(none, nullptr);
  }
}

TEST_F(AlsaDevice, PlaysTheLoopAndCountsWhatWasHeard) {
  Start();
  for (int wait = 0; wait < 20000 && HeardFrames() < HEARD_ENOUGH; wait++) Sleep(1);
  uint32_t position = Position();
  EXPECT_GT(position, 0u);
  EXPECT_LE(position / 4, HeardFrames());  // never more than the PCM was given
  EXPECT_LE(position, Position());         // and it never goes back
  PlayAndStop(HEARD_ENOUGH);
  ExpectHeardTheLoop();
  EXPECT_EQ(fake.drops, 1);
  EXPECT_EQ(fake.closes, 1);
}

TEST_F(AlsaDevice, UnderrunsAndFailedWaitsAreRecoveredFrom) {
  struct Case { int writeFailEvery, writeError, waitFailEvery; };
  const Case cases[] = {{7, -EPIPE, 0}, {5, -ESTRPIPE, 0}, {0, 0, 3}, {4, -EPIPE, 5}};
  for (const Case& c : cases) {
    SetUp();
    fake.writeFailEvery = c.writeFailEvery;
    fake.writeError = c.writeError;
    fake.waitFailEvery = c.waitFailEvery;
    Start();
    PlayAndStop(HEARD_ENOUGH);
    ExpectHeardTheLoop();
    EXPECT_GT(fake.recoveries, 0) << c.writeFailEvery << " " << c.waitFailEvery;
  }
}

// A pause drops what the PCM holds and keeps the position where the sound
// was heard; going on plays from there: the PCM hears the loop with nothing
// skipped or twice, across two pauses.
TEST_F(AlsaDevice, PausedItStaysWhereItWasHeardAndGoesOnFromThere) {
  Start();
  size_t heard = 0;
  for (int pause = 1; pause <= 2; pause++) {
    for (int wait = 0; wait < 20000 && HeardFrames() < heard + HEARD_ENOUGH / 4; wait++) Sleep(1);
    EXPECT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutPause(device), MMSYSERR_NOERROR);  // a second pause changes nothing
    uint32_t at = Position();
    heard = HeardFrames();
    EXPECT_EQ(at / 4, heard) << "pause " << pause << ": the position is what was heard";
    Sleep(20);
    EXPECT_EQ(Position(), at) << "pause " << pause;
    EXPECT_EQ(HeardFrames(), heard) << "pause " << pause << ": nothing plays while paused";
    EXPECT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    for (int wait = 0; wait < 20000 && Position() == at; wait++) Sleep(1);
    EXPECT_GT(Position(), at) << "pause " << pause;
  }
  EXPECT_EQ(fake.drops, 2);
  PlayAndStop(heard + HEARD_ENOUGH / 4);
  ExpectHeardTheLoop();
}

// A PCM that refuses every write for good: the frames are let go at their
// playing pace, so the position still moves on, and a stop ends it.
TEST_F(AlsaDevice, WritesRefusedForGoodAreLetGo) {
  fake.refuseForGood = true;
  Start();
  for (int wait = 0; wait < 20000 && Position() == 0; wait++) Sleep(1);
  EXPECT_GT(Position(), 0u);
  EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_TRUE(fake.heard.empty());
}

}  // namespace

// A player thread the system refuses is a result, never an exception out of
// the call: the write fails, the buffer is the caller's again, and a start
// of the music says the thread is missing with nothing left behind.
TEST_F(AlsaDevice, AThreadRefusedFailsTheWrite) {
  Prepare();
  ThreadCreationFails(true);
  EXPECT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOMEM);
  ThreadCreationFails(false);
  EXPECT_EQ(header.dwFlags & WHDR_INQUEUE, 0u);
  EXPECT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR) << "it plays once a thread can start";
  PlayAndStop(LOOPED_FRAMES);
}

// A restart after a pause whose thread the system refuses fails, and the
// device stays paused: the next restart plays.
TEST_F(AlsaDevice, ARestartRefusedItsThreadStaysPaused) {
  Start();
  for (int wait = 0; wait < 20000 && HeardFrames() < HEARD_ENOUGH / 4; wait++) Sleep(1);
  EXPECT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  uint32_t at = Position();
  ThreadCreationFails(true);
  EXPECT_EQ(waveOutRestart(device), MMSYSERR_NOMEM);
  ThreadCreationFails(false);
  EXPECT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
  for (int wait = 0; wait < 20000 && Position() == at; wait++) Sleep(1);
  EXPECT_GT(Position(), at) << "the second restart plays";
  PlayAndStop(HeardFrames() + HEARD_ENOUGH / 4);
}

TEST_F(AlsaDevice, AStartWithoutTheDevicesThreadLeavesNothing) {
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  int64_t before = HeapLiveBlocks();
  ThreadCreationFails(true);
  EXPECT_EQ(MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY), 0);
  ThreadCreationFails(false);
  EXPECT_EQ(MusicLastFailure(nullptr), MUSIC_NO_THREAD);
  EXPECT_EQ(MusicStop(), 0) << "nothing plays";
  EXPECT_EQ(HeapLiveBlocks(), before);
}

// The library keeps ALSA quiet with handlers of its threads' own: a handler
// the host program set stays the process's, before and after the music.
int hostMessages = 0;
void HostHandler(const char*, int, const char*, int, const char*, ...) { hostMessages++; }

TEST(AlsaQuiet, TheHostsErrorHandlerStaysItsOwn) {
  UseSystemWaveDevice();
  snd_lib_error_set_handler(HostHandler);
  snd_pcm_t* none = nullptr;
  ASSERT_LT(snd_pcm_open(&none, "no_such_device_here", SND_PCM_STREAM_PLAYBACK, 0), 0);
  int before = hostMessages;
  EXPECT_GT(before, 0) << "ALSA tells the host of a device that is not there";
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  MusicStart(image.data(), image.size(), MUSIC_FROM_MEMORY);  // a device or none: either way ALSA was called
  MusicStop();
  EXPECT_EQ(snd_lib_error, HostHandler);
  ASSERT_LT(snd_pcm_open(&none, "no_such_device_here", SND_PCM_STREAM_PLAYBACK, 0), 0);
  EXPECT_GT(hostMessages, before) << "the host still hears of ALSA's troubles";
  snd_lib_error_set_handler(nullptr);
}

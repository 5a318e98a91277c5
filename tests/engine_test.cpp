// The engine's interface: songs opened without a device, rendered into
// buffers in any sizes and at any rate, their passes, positions, facts, the
// exact seek and the controls; against the device path's own render.
#include <brantwell/engine.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "module_lists.h"
#include "tests/fixture_songs.h"
#include "tests/play_support.h"
#include "tests/test_support.h"

namespace {

constexpr int32_t BLOCK = 884;

struct Opened {
  MusicSong* song;
  explicit Opened(const std::vector<uint8_t>& image, int32_t rate = 0) {
    song = MusicOpen(image.data(), image.size(), MUSIC_FROM_MEMORY, rate, nullptr);
  }
  explicit Opened(const char* path, int32_t rate = 0) { song = MusicOpen(path, 0, MUSIC_FROM_FILE, rate, nullptr); }
  ~Opened() { MusicClose(song); }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
};

// Frames from the song in calls of the sizes given in turn, up to `frames`
// or the song's end.
std::vector<int16_t> RenderInCalls(MusicSong* song, int64_t frames, const std::vector<int32_t>& sizes) {
  std::vector<int16_t> out;
  std::vector<int16_t> buffer;
  for (size_t k = 0; static_cast<int64_t>(out.size() / 2) < frames; k++) {
    int32_t want = static_cast<int32_t>(std::min<int64_t>(sizes[k % sizes.size()], frames - out.size() / 2));
    buffer.assign(2 * static_cast<size_t>(want), 0);
    int32_t got = MusicRender(song, buffer.data(), want);
    out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * got);
    if (got < want) break;
  }
  return out;
}

std::vector<uint8_t> ModuleImage(const std::string& path) { return ReadWholeFile(path); }

// Modules to hold the engine to: ours made in code, the edge-case corpus,
// and a few installed modules by others.
std::vector<std::vector<uint8_t>> SomeModules(size_t installed) {
  std::vector<std::vector<uint8_t>> images = {BusySong(), WriteXm(TwoNotesSong())};
  for (int k = 0; corpusModules[k] != nullptr; k++) images.push_back(ModuleImage(corpusModules[k]));
  for (int k = 0; realModules[k].path != nullptr && static_cast<size_t>(k) < installed; k++)
    images.push_back(ModuleImage(realModules[k].path));
  return images;
}

// The device path's render of the module from a fresh load, frames long.
std::vector<int16_t> DeviceRender(const std::vector<uint8_t>& image, int64_t frames) {
  Song song(LoadFromImage(image));
  if (!song) return {};
  std::vector<int16_t> all = RenderBlocks(song.get(), static_cast<int>((frames + BLOCK - 1) / BLOCK));
  all.resize(2 * static_cast<size_t>(frames));
  return all;
}

TEST(Engine, CallsOfAnySizeRenderTheDevicePathsBytes) {
  constexpr int64_t FRAMES = 12 * 44100;
  const std::vector<std::vector<int32_t>> plans = {{1, 7, 128, 884, 4096}, {4096}, {64}, {883, 885, 1}};
  int index = 0;
  for (const std::vector<uint8_t>& image : SomeModules(3)) {
    std::vector<int16_t> expected = DeviceRender(image, FRAMES);
    if (expected.empty()) continue;  // refused on both paths alike
    for (const std::vector<int32_t>& plan : plans) {
      Opened o(image);
      ASSERT_NE(o.song, nullptr) << index;
      MusicSetRepeat(o.song, -1);
      EXPECT_TRUE(RenderInCalls(o.song, FRAMES, plan) == expected) << "module " << index << ", calls of " << plan[0];
    }
    index++;
  }
}

TEST(Engine, OnceThroughEndsWhereThePassEnds) {
  for (const std::vector<uint8_t>& image : SomeModules(2)) {
    Opened o(image);
    if (o.song == nullptr) continue;
    MusicFacts facts;
    ASSERT_EQ(MusicGetFacts(o.song, &facts), 1);
    if (facts.endless) continue;
    std::vector<int16_t> once = RenderInCalls(o.song, facts.passFrames + 5000, {1000});
    EXPECT_EQ(static_cast<int64_t>(once.size() / 2), facts.passFrames);
    EXPECT_EQ(MusicEnded(o.song), 1);
    int16_t more[8];
    EXPECT_EQ(MusicRender(o.song, more, 4), 0);
    EXPECT_TRUE(once == DeviceRender(image, facts.passFrames)) << "a pass is the same sound as the device plays";

    // Twice through: the first pass, then a second from the loop point until
    // the song comes back to a row that pass played.
    Opened twice(image);
    MusicSetRepeat(twice.song, 1);
    std::vector<int16_t> two = RenderInCalls(twice.song, 4 * facts.passFrames + 5000, {4096});
    EXPECT_GT(two.size(), once.size());
    EXPECT_TRUE(std::equal(once.begin(), once.end(), two.begin()));
    MusicPosition at;
    MusicGetPosition(twice.song, &at);
    EXPECT_EQ(at.pass, 2);
  }
  // A song whose tempo stays as it was: the second pass is the first from its loop point on.
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  Opened o(image);
  MusicSetRepeat(o.song, 2);
  MusicFacts facts;
  MusicGetFacts(o.song, &facts);
  EXPECT_EQ(static_cast<int64_t>(RenderInCalls(o.song, 10 * facts.passFrames, {999}).size() / 2),
            3 * facts.passFrames - 2 * facts.loopFrame);
  Opened forever(image);
  MusicSetRepeat(forever.song, -1);
  EXPECT_EQ(static_cast<int64_t>(RenderInCalls(forever.song, 5 * facts.passFrames, {4096}).size() / 2),
            5 * facts.passFrames);
  EXPECT_EQ(MusicEnded(forever.song), 0);
}

TEST(Engine, SeeksAreExactForwardAndBack) {
  constexpr int64_t FRAMES = 20 * 44100;
  std::mt19937 random(7);
  int index = 0;
  for (const std::vector<uint8_t>& image : SomeModules(2)) {
    Opened whole(image);
    if (whole.song == nullptr) continue;
    MusicSetRepeat(whole.song, -1);
    std::vector<int16_t> expected = RenderInCalls(whole.song, FRAMES, {4096});
    Opened o(image);
    MusicSetRepeat(o.song, -1);
    for (int k = 0; k < 6; k++) {
      int64_t frame = std::uniform_int_distribution<int64_t>(0, FRAMES - 2000)(random);
      ASSERT_EQ(MusicSeekFrame(o.song, frame), frame);
      MusicPosition at;
      MusicGetPosition(o.song, &at);
      EXPECT_EQ(at.frame, frame);
      std::vector<int16_t> after = RenderInCalls(o.song, 1500, {300, 77});
      ASSERT_EQ(after.size(), 3000u);
      EXPECT_TRUE(std::equal(after.begin(), after.end(), expected.begin() + 2 * frame))
          << "module " << index << " at frame " << frame;
    }
    index++;
  }
}

TEST(Engine, SeekToARowLandsOnItsFirstFrame) {
  std::vector<uint8_t> image = BusySong();
  Opened o(image);
  ASSERT_NE(o.song, nullptr);
  MusicSetRepeat(o.song, -1);
  // The frame of row 20 as the song plays: the first tick of that row.
  struct Watch {
    int64_t frame = -1;
    static void Tick(void* user, const MusicPosition* p) {
      Watch* w = static_cast<Watch*>(user);
      if (w->frame < 0 && p->row == 20 && p->tick == 0) w->frame = p->frame;
    }
  } watch;
  MusicWatchTicks(o.song, Watch::Tick, &watch);
  std::vector<int16_t> expected = RenderInCalls(o.song, 10 * 44100, {4096});
  MusicWatchTicks(o.song, nullptr, nullptr);
  ASSERT_GT(watch.frame, 0);
  EXPECT_EQ(MusicSeekOrder(o.song, 0, 20), watch.frame);
  MusicPosition at;
  MusicGetPosition(o.song, &at);
  EXPECT_EQ(at.order, 0);
  EXPECT_EQ(at.row, 20);
  EXPECT_EQ(at.tick, 0);
  std::vector<int16_t> after = RenderInCalls(o.song, 3000, {512});
  EXPECT_TRUE(std::equal(after.begin(), after.end(), expected.begin() + 2 * watch.frame));
  EXPECT_EQ(MusicSeekOrder(o.song, 1, 0), -1) << "an order beyond the song";
  EXPECT_EQ(MusicSeekOrder(o.song, 0, 64), -1) << "a row beyond the pattern";
}

// A row the song never plays from its start: played as a jump there.
TEST(Engine, SeekToARowNeverReachedJumpsThere) {
  XmModule m = TwoNotesSong();
  m.orders = {0, 1};
  m.patterns[0] = MakePattern(16, 2, {{0, XmCell{49, 1, 0x40, 0, 0}}, {2, XmCell{0, 0, 0, 0x0B, 0x00}}});
  std::vector<uint8_t> image = WriteXm(m);  // order 0 jumps back to itself at once: order 1 is never played
  Opened o(image);
  ASSERT_NE(o.song, nullptr);
  EXPECT_EQ(MusicSeekOrder(o.song, 1, 3), 0);
  int16_t frames[2 * 64];
  ASSERT_EQ(MusicRender(o.song, frames, 64), 64);
  MusicPosition at;
  MusicGetPosition(o.song, &at);
  EXPECT_EQ(at.order, 1);
  EXPECT_EQ(at.row, 3);
}

// Two songs on two threads at once render what each renders alone.
TEST(PlayerEngine, SongsOnTwoThreadsRenderAsAlone) {
  std::vector<uint8_t> first = BusySong();
  std::vector<uint8_t> second = realModules[0].path != nullptr ? ModuleImage(realModules[0].path) : WriteXm(TwoNotesSong());
  constexpr int64_t FRAMES = 6 * 44100;
  std::vector<int16_t> alone[2];
  {
    Opened a(first), b(second);
    alone[0] = RenderInCalls(a.song, FRAMES, {1024});
    alone[1] = RenderInCalls(b.song, FRAMES, {1024});
  }
  std::vector<int16_t> together[2];
  std::thread one([&] {
    Opened a(first);
    together[0] = RenderInCalls(a.song, FRAMES, {333});
  });
  std::thread two([&] {
    Opened b(second);
    together[1] = RenderInCalls(b.song, FRAMES, {2000});
  });
  one.join();
  two.join();
  EXPECT_TRUE(together[0] == alone[0]);
  EXPECT_TRUE(together[1] == alone[1]);
}

// The mean frequency of a signal by its rising zero crossings.
double CrossingsPerSecond(const std::vector<int16_t>& frames, int32_t rate) {
  int64_t crossings = 0;
  for (size_t k = 2; k < frames.size(); k += 2)
    if (frames[k - 2] < 0 && frames[k] >= 0) crossings++;
  return static_cast<double>(crossings) * rate / (frames.size() / 2);
}

// At other rates the song keeps its time and its pitch: rows start at the
// same times, to the frame, and a held note has the same frequency.
TEST(Engine, OtherRatesKeepTimeAndPitch) {
  XmModule m = TwoNotesSong();
  m.bpm = 133;  // a tick of a fraction of a frame at every rate
  m.patterns[0] = MakePattern(16, 2, {{0, XmCell{49, 1, 0x40, 0, 0}}});
  std::vector<uint8_t> image = WriteXm(m);
  struct Rows {
    std::vector<int64_t> starts;
    static void Tick(void* user, const MusicPosition* p) {
      if (p->tick == 0) static_cast<Rows*>(user)->starts.push_back(p->frame);
    }
  };
  Rows reference;
  Opened base(image);
  MusicWatchTicks(base.song, Rows::Tick, &reference);
  std::vector<int16_t> baseSound = RenderInCalls(base.song, 2 * 44100, {1024});
  for (int32_t rate : {8000, 22050, 48000, 96000, 192000}) {
    Opened o(image, rate);
    ASSERT_NE(o.song, nullptr);
    MusicFacts facts;
    MusicGetFacts(o.song, &facts);
    EXPECT_EQ(facts.rate, rate);
    Rows rows;
    MusicWatchTicks(o.song, Rows::Tick, &rows);
    std::vector<int16_t> sound = RenderInCalls(o.song, 2 * rate, {1024});
    ASSERT_GE(rows.starts.size(), 10u);
    for (size_t r = 1; r < 10; r++) {
      double want = static_cast<double>(r) * 6 * 2.5 / 133;  // six ticks a row
      EXPECT_NEAR(rows.starts[r] / static_cast<double>(rate), want, 1.0 / rate) << rate << " row " << r;
    }
    EXPECT_NEAR(CrossingsPerSecond(sound, rate), CrossingsPerSecond(baseSound, 44100), 2.0) << rate;
  }
  Opened low(image, 1000);  // clamped to the lowest rate
  MusicFacts facts;
  MusicGetFacts(low.song, &facts);
  EXPECT_EQ(facts.rate, 8000);
}

TEST(Engine, FloatsAreTheMixBeforeItsRounding) {
  std::vector<uint8_t> image = BusySong();
  Opened a(image), b(image);
  std::vector<int16_t> shorts(2 * 20000);
  std::vector<float> floats(2 * 20000);
  ASSERT_EQ(MusicRender(a.song, shorts.data(), 20000), 20000);
  ASSERT_EQ(MusicRenderFloat(b.song, floats.data(), 20000), 20000);
  for (size_t k = 0; k < shorts.size(); k++) {
    float v = std::nearbyint(std::clamp(floats[k] * 32768.0f, -32768.0f, 32767.0f));
    ASSERT_EQ(static_cast<int16_t>(v), shorts[k]) << k;
  }
}

TEST(Engine, ControlsAtTheirDefaultsChangeNothing) {
  std::vector<uint8_t> image = BusySong();
  Opened plain(image), set(image);
  MusicSetGain(set.song, 1.0f);
  MusicSetStereo(set.song, 100);
  MusicMuteChannels(set.song, 0);
  EXPECT_TRUE(RenderInCalls(plain.song, 30000, {1000}) == RenderInCalls(set.song, 30000, {1000}));
}

TEST(Engine, MonoHalfGainAndMutes) {
  std::vector<uint8_t> image = BusySong();
  Opened plain(image), mono(image), half(image), muted(image);
  MusicSetStereo(mono.song, 0);
  MusicSetGain(half.song, 0.5f);
  MusicMuteChannels(muted.song, 0xFFFFFFFFu);
  std::vector<float> p(2 * 8000), mo(2 * 8000), h(2 * 8000), mu(2 * 8000);
  MusicRenderFloat(plain.song, p.data(), 8000);
  MusicRenderFloat(mono.song, mo.data(), 8000);
  MusicRenderFloat(half.song, h.data(), 8000);
  MusicRenderFloat(muted.song, mu.data(), 8000);
  bool someStereo = false;
  for (size_t k = 0; k < p.size(); k += 2) {
    EXPECT_EQ(mo[k], mo[k + 1]);
    EXPECT_EQ(mo[k], (p[k] + p[k + 1]) * 0.5f);
    EXPECT_EQ(h[k], p[k] * 0.5f);
    EXPECT_EQ(mu[k], 0.0f);
    someStereo |= p[k] != p[k + 1];
  }
  EXPECT_TRUE(someStereo);
}

// Muted channels go on silently: unmuted at a block's start, the song sounds
// from there as if it had never been muted.
TEST(Engine, UnmutedChannelsComeBackWhereTheyWouldBe) {
  std::vector<uint8_t> image = BusySong();
  Opened plain(image), muted(image);
  std::vector<int16_t> expected = RenderInCalls(plain.song, 20 * BLOCK, {BLOCK});
  MusicMuteChannels(muted.song, 0x5);
  std::vector<int16_t> before = RenderInCalls(muted.song, 10 * BLOCK, {BLOCK});
  EXPECT_FALSE(std::equal(before.begin(), before.end(), expected.begin()));
  MusicMuteChannels(muted.song, 0);
  std::vector<int16_t> after = RenderInCalls(muted.song, 10 * BLOCK, {BLOCK});
  EXPECT_TRUE(std::equal(after.begin(), after.end(), expected.begin() + 20 * BLOCK));
}

TEST(Engine, FactsAndNames) {
  XmModule m = TwoNotesSong();
  m.name = "two notes";
  m.instruments[0].name = "lead";
  std::vector<uint8_t> image = WriteXm(m);
  Opened o(image);
  ASSERT_NE(o.song, nullptr);
  MusicFacts f;
  ASSERT_EQ(MusicGetFacts(o.song, &f), 1);
  EXPECT_STREQ(f.title, "two notes");
  EXPECT_STREQ(f.tracker, "Brantwell writer");
  EXPECT_EQ(f.version, 0x0104);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.orders, 3);
  EXPECT_EQ(f.instruments, 1);
  EXPECT_EQ(f.linear, 1);
  EXPECT_EQ(f.rate, 44100);
  EXPECT_STREQ(f.warning, "");
  EXPECT_STREQ(MusicInstrumentName(o.song, 1), "lead");
  EXPECT_EQ(MusicInstrumentName(o.song, 2), nullptr);
  EXPECT_EQ(MusicInstrumentSamples(o.song, 1), static_cast<int32_t>(m.instruments[0].samples.size()));
  MusicSampleFacts s;
  ASSERT_EQ(MusicGetSample(o.song, 1, 1, &s), 1);
  EXPECT_EQ(s.frames, 32);
  EXPECT_EQ(s.loop, 1);
  EXPECT_EQ(s.loopEnd, 32);
  EXPECT_EQ(s.bits, 8);
  EXPECT_EQ(MusicGetSample(o.song, 1, 9, &s), 0);
}

TEST(Engine, RefusalsSayWhyAndNullSongsDoNothing) {
  MusicFailure why;
  std::vector<uint8_t> junk(100, 'x');
  EXPECT_EQ(MusicOpen(junk.data(), junk.size(), MUSIC_FROM_MEMORY, 0, &why), nullptr);
  EXPECT_EQ(why.code, MUSIC_NOT_XM);
  EXPECT_STRNE(why.text, "");
  EXPECT_EQ(MusicOpen("/nonexistent/song.xm", 0, MUSIC_FROM_FILE, 0, &why), nullptr);
  EXPECT_EQ(why.code, MUSIC_NOT_FOUND);
  int16_t frames[4];
  EXPECT_EQ(MusicRender(nullptr, frames, 2), 0);
  EXPECT_EQ(MusicEnded(nullptr), 0);
  EXPECT_EQ(MusicSeekFrame(nullptr, 5), 0);
  MusicPosition at;
  EXPECT_EQ(MusicGetPosition(nullptr, &at), 0);
  MusicClose(nullptr);
  std::vector<uint8_t> image = BusySong();
  Opened o(image);
  EXPECT_EQ(MusicRender(o.song, frames, -3), 0);
  EXPECT_EQ(MusicRender(o.song, nullptr, 2), 0);
  EXPECT_EQ(MusicSeekFrame(o.song, -100), 0);
}

// A repeat count set while the song plays, or after it ended, gives what a
// render with that count from the start gives, wherever the caller is (the
// render works a block ahead of it).
TEST(Engine, ARepeatCountSetLateIsAsIfSetAtTheStart) {
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  MusicFacts facts;
  {
    Opened o(image);
    MusicGetFacts(o.song, &facts);
  }
  struct Case { const char* name; int32_t first, then; int64_t at; };
  const Case cases[] = {
      {"raised after the end", 0, 1, facts.passFrames + 10},
      {"raised in the last block", 0, 2, facts.passFrames - 100},
      {"lowered before the end", 2, 0, facts.passFrames - 100},
      {"lowered in the second pass", 2, 1, facts.passFrames + 500},
      {"lowered past where the song is", 2, 0, facts.passFrames + 500},
      {"the same again", 0, 0, facts.passFrames - 10},
  };
  for (const Case& c : cases) {
    Opened fresh(image), late(image);
    MusicSetRepeat(fresh.song, c.then);
    std::vector<int16_t> expected = RenderInCalls(fresh.song, 10 * facts.passFrames, {1000});
    MusicSetRepeat(late.song, c.first);
    std::vector<int16_t> got = RenderInCalls(late.song, c.at, {777});
    MusicSetRepeat(late.song, c.then);
    std::vector<int16_t> rest = RenderInCalls(late.song, 10 * facts.passFrames, {1000});
    got.insert(got.end(), rest.begin(), rest.end());
    size_t heard = std::min<size_t>(2 * static_cast<size_t>(c.at), expected.size());
    if (2 * static_cast<size_t>(c.at) > expected.size()) {  // already past the new end: it ends where it stood
      EXPECT_EQ(static_cast<int64_t>(got.size() / 2), c.at) << c.name;
    } else {
      EXPECT_EQ(got.size(), expected.size()) << c.name;
    }
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), expected.size())),
                           expected.begin()))
        << c.name << " (" << heard << " samples before the change)";
    EXPECT_EQ(MusicEnded(late.song), 1) << c.name;
  }
}

// A song that never comes back to a row it played ends, once through, where
// its measured pass was cut.
TEST(Engine, ASongThatNeverComesBackEndsAtTheCut) {
  XmModule m = TwoNotesSong();
  m.orders = {0};
  m.bpm = 32;
  m.speed = 31;  // rows of 2.4 s: its 1024 rows last 41 minutes
  m.patterns = {MakePattern(1024, 2, {{0, XmCell{49, 1, 0x40, 0, 0}}})};
  std::vector<uint8_t> image = WriteXm(m);
  Opened o(image);
  ASSERT_NE(o.song, nullptr);
  MusicFacts facts;
  MusicGetFacts(o.song, &facts);
  EXPECT_EQ(facts.endless, 1);
  EXPECT_EQ(facts.passFrames, 30 * 60 * 44100);
  EXPECT_EQ(MusicSeekFrame(o.song, facts.passFrames + 1000), facts.passFrames);
  int16_t frames[2 * 16];
  EXPECT_EQ(MusicRender(o.song, frames, 16), 0);
  EXPECT_EQ(MusicEnded(o.song), 1);
}

}  // namespace

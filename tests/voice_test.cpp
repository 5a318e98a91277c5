// VoiceUpdate carries a channel into its voice; MixVoices turns voices into
// sound: interpolation, loops, the end of a sample and gain ramps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mixer/mix_voice.h"
#include "sequencer/voice_update.h"
#include "player/play_state.h"
#include "sequencer/pitch.h"
#include "sequencer/play_record.h"
#include "sequencer/track_channel.h"

namespace {

// The play the tests' channels and voices belong to.
PlayRecord testPlay;
TrackChannel (&trackChannels)[CHANNEL_COUNT] = testPlay.channels;
MixVoice (&mixVoices)[VOICE_COUNT] = testPlay.voices.voices;

// Zeroed voices and channels, each voice numbered, channel i on voice i.
void ResetVoices() { ResetChannelsAndVoices(&testPlay, CHANNEL_COUNT, OUTPUT_RATE); }

// A sample of the given frames with its guard and tail frames, as the loader
// lays it out.
struct TestSample {
  std::vector<int16_t> frames;
  SampleRecord record{};
  TestSample(std::vector<int16_t> values, uint8_t kind = LOOP_NONE, uint32_t loopStart = 0, uint32_t loopLength = 0) {
    uint32_t length = static_cast<uint32_t>(values.size());
    frames = values;
    frames.resize(length + SAMPLE_TAIL_FRAMES, 0);
    record.length = length;
    record.loopKind = kind;
    record.loopStart = kind == LOOP_NONE ? 0 : loopStart;
    record.loopLength = kind == LOOP_NONE ? length : loopLength;
    uint32_t end = record.loopStart + record.loopLength;
    if (kind == LOOP_FORWARD) frames[end] = frames[record.loopStart];
    if (kind == LOOP_PINGPONG) frames[end] = frames[end - 1];
    record.data = frames.data();
    record.bits = 16;
  }
};

// A voice already playing s at steady gains (no ramp), step in 32.32.
MixVoice* Playing(const TestSample& s, uint64_t step, int32_t gainLeft = 255, int32_t gainRight = 255) {
  MixVoice* v = &mixVoices[0];
  v->sample = &s.record;
  v->stepWhole = static_cast<uint32_t>(step >> 32);
  v->stepFrac = static_cast<uint32_t>(step);
  v->gainLeft = v->lastGainLeft = v->curGainLeft = gainLeft;
  v->gainRight = v->lastGainRight = v->curGainRight = gainRight;
  return v;
}

std::vector<float> Mix(int32_t frames) {
  std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
  MixVoices(&testPlay.voices, out.data(), frames);
  return out;
}

SongRecord LinearSong() {
  SongRecord song{};
  song.play = &testPlay;
  song.flags = SONG_LINEAR_FREQ;
  song.globalVolume = 64;
  return song;
}

TrackChannel* FullChannel(int index) {
  TrackChannel* ch = &trackChannels[index];
  ch->volume = 64;
  ch->envVolume = 64;
  ch->fadeVolume = 65536;
  ch->pan = 128;
  ch->envPan = 32;
  ch->period = 4608;
  return ch;
}

constexpr uint64_t ONE = 1ull << 32;

TEST(VoiceUpdate, TriggerMovesASoundingChannelToTheTwin) {
  ResetVoices();
  SongRecord song = LinearSong();
  TestSample s({1, 2, 3, 4});
  for (int first : {3, 35}) {
    ResetVoices();
    TrackChannel* ch = FullChannel(3);
    ch->voice = &mixVoices[first];
    ch->updateFlags = UPD_TRIGGER | UPD_VOLUME | UPD_PAN | UPD_FREQ;
    VoiceUpdate(ch, &s.record, &song);
    EXPECT_EQ(ch->voice, &mixVoices[first]) << "a silent voice is taken as it is";
    ch->updateFlags = UPD_TRIGGER | UPD_VOLUME | UPD_FREQ;
    VoiceUpdate(ch, &s.record, &song);
    int twin = first == 3 ? 35 : 3;
    EXPECT_EQ(ch->voice, &mixVoices[twin]);
    EXPECT_EQ(mixVoices[twin].index, twin);
    EXPECT_EQ(mixVoices[first].gainLeft, 0);
    EXPECT_EQ(mixVoices[first].gainRight, 0);
    EXPECT_EQ(mixVoices[first].sample, &s.record) << "the old voice plays on, fading out";
    EXPECT_EQ(mixVoices[twin].gainRight, 64);
    EXPECT_EQ(mixVoices[twin].curGainRight, 0) << "the new note fades in from silence";
  }
}

TEST(VoiceUpdate, StartOffsetBeyondTheLoopEndIsDropped) {
  ResetVoices();
  SongRecord song = LinearSong();
  TestSample s(std::vector<int16_t>(600, 1), LOOP_FORWARD, 0, 500);
  for (uint32_t offset : {256u, 499u, 500u, 768u}) {
    ResetVoices();
    TrackChannel* ch = FullChannel(0);
    ch->voice->startOffset = offset;
    ch->updateFlags = UPD_TRIGGER;
    VoiceUpdate(ch, &s.record, &song);
    EXPECT_EQ(ch->voice->pos, offset < 500 ? offset : 0) << offset;
    EXPECT_EQ(ch->voice->startOffset, 0u);
  }
}

TEST(VoiceUpdate, VolumeAndPanGiveTheTargetGains) {
  struct Case { int32_t volume, pan, envPan, vol, left, right; };
  // Pan runs from the left (0) to the right (255).
  const Case cases[] = {
      {64, 128, 32, 128, 63, 64}, {64, 255, 32, 128, 0, 128}, {64, 0, 32, 128, 128, 0},
      {32, 128, 32, 64, 31, 32},  // 63.75 rounds to 64
      {64, 128, 64, 128, 0, 128},  // the pan envelope swings the centre to 255 (256 held)
      {64, 128, 0, 128, 128, 0},
      {64, 255, 0, 128, 0, 128},   // the edges do not move
      {64, 16, 64, 128, 119, 8},   // 16 ÷ 32 = 0: no swing
      {64, 32, 60, 128, 97, 30},   // 32 + 1 × 28 = 60
      {64, -10, 32, 128, 128, 0},  // a pan slid out of range is limited for the voice
  };
  for (const Case& c : cases) {
    ResetVoices();
    SongRecord song = LinearSong();
    TrackChannel* ch = FullChannel(0);
    ch->volume = c.volume;
    ch->pan = c.pan;
    ch->envPan = c.envPan;
    ch->updateFlags = UPD_VOLUME | UPD_PAN;
    VoiceUpdate(ch, &blankSample, &song);
    EXPECT_EQ(ch->voice->volume, c.vol) << c.volume << " " << c.pan << " " << c.envPan;
    EXPECT_EQ(ch->voice->gainLeft, c.left) << c.volume << " " << c.pan << " " << c.envPan;
    EXPECT_EQ(ch->voice->gainRight, c.right) << c.volume << " " << c.pan << " " << c.envPan;
  }
}

TEST(VoiceUpdate, NeverResetChannelIsSilent) {
  ResetVoices();
  SongRecord song = LinearSong();
  TrackChannel* ch = &trackChannels[0];
  ch->volume = 64;
  ch->pan = 128;
  ch->updateFlags = UPD_VOLUME | UPD_PAN;
  VoiceUpdate(ch, &blankSample, &song);
  EXPECT_EQ(ch->voice->gainLeft, 0);
  EXPECT_EQ(ch->voice->gainRight, 0);
}

TEST(VoiceUpdate, PlaybackStepFromThePeriod) {
  struct Case { uint16_t flags; int32_t period, delta; uint32_t whole, frac; };
  const Case cases[] = {
      {SONG_LINEAR_FREQ, 4608, 0, 0, 814485521u},           // 8363 Hz
      {SONG_LINEAR_FREQ, 3840, 0, 0, 1628971042u},          // 16726 Hz, an octave up
      {SONG_LINEAR_FREQ, 4608, 768, 0, 1628971042u},        // a positive delta raises the pitch
      {0, 1712, 0, 0, 814388129u},                          // 8362 Hz
      {0, 1000000, 0, 0, 9739154u},                         // rates below 100 play at 100
      {0, -50, 0, 0, 9739154u},
      {0, 162, 0, 2, 17140912u},                            // 88376 Hz: two frames and a little
  };
  for (const Case& c : cases) {
    ResetVoices();
    SongRecord song = LinearSong();
    song.flags = c.flags;
    TrackChannel* ch = FullChannel(0);
    ch->period = c.period;
    ch->periodDelta = c.delta;
    ch->updateFlags = UPD_FREQ;
    VoiceUpdate(ch, &blankSample, &song);
    EXPECT_EQ(ch->voice->stepWhole, c.whole) << c.period;
    EXPECT_EQ(ch->voice->stepFrac, c.frac) << c.period;
  }
}

TEST(VoiceUpdate, PeriodOfZeroKeepsTheStep) {
  ResetVoices();
  SongRecord song = LinearSong();
  TrackChannel* ch = FullChannel(0);
  ch->period = 100;
  ch->periodDelta = -100;
  ch->updateFlags = UPD_FREQ | UPD_VOLUME;
  VoiceUpdate(ch, &blankSample, &song);
  EXPECT_EQ(ch->updateFlags, UPD_VOLUME);
  EXPECT_EQ(ch->voice->stepWhole, 1u);
  EXPECT_EQ(ch->voice->stepFrac, 0u);
}

TEST(VoiceUpdate, RewindRestartsForward) {
  ResetVoices();
  SongRecord song = LinearSong();
  TestSample s(std::vector<int16_t>(20, 3), LOOP_PINGPONG, 4, 8);
  TrackChannel* ch = FullChannel(0);
  MixVoice* v = ch->voice;
  v->sample = &s.record;
  v->pos = 9;
  v->posFrac = 77;
  v->backward = 1;
  v->startOffset = 5;
  ch->updateFlags = UPD_REWIND;
  VoiceUpdate(ch, &s.record, &song);
  EXPECT_EQ(v->pos, 0u);
  EXPECT_EQ(v->posFrac, 0u);
  EXPECT_EQ(v->startOffset, 0u);
  EXPECT_EQ(v->backward, 0);
  EXPECT_EQ(v->sample, &s.record);
}

std::vector<int16_t> Ramp(int n, int16_t step) {
  std::vector<int16_t> values;
  for (int k = 0; k < n; k++) values.push_back(static_cast<int16_t>(k * step));
  return values;
}

TEST(Mixer, InterpolatesAtTheStep) {
  TestSample s(Ramp(20, 1000));
  for (uint64_t step : {ONE, ONE / 2}) {
    ResetVoices();
    Playing(s, step);
    std::vector<float> out = Mix(10);
    for (int k = 0; k < 10; k++) {
      float expected = step == ONE ? 1000.0f * k : 500.0f * k;
      EXPECT_FLOAT_EQ(out[2 * k], expected) << k;
      EXPECT_FLOAT_EQ(out[2 * k + 1], expected) << k;
    }
  }
}

TEST(Mixer, GainsScaleEachSide) {
  ResetVoices();
  TestSample s(std::vector<int16_t>(10, 5100));
  Playing(s, ONE, 51, 0);
  std::vector<float> out = Mix(4);
  EXPECT_NEAR(out[0], 1020.0f, 0.01f);
  EXPECT_EQ(out[1], 0.0f);
}

TEST(Mixer, ForwardLoopWraps) {
  ResetVoices();
  TestSample s(Ramp(10, 100), LOOP_FORWARD, 2, 4);
  MixVoice* v = Playing(s, ONE);
  std::vector<float> out = Mix(12);
  const float expected[] = {0, 100, 200, 300, 400, 500, 200, 300, 400, 500, 200, 300};
  for (int k = 0; k < 12; k++) {
    EXPECT_FLOAT_EQ(out[2 * k], expected[k]) << k;
  }
  EXPECT_EQ(v->pos, 4u);
  // Half a frame short of the loop end, interpolation meets the guard frame.
  ResetVoices();
  v = Playing(s, ONE);
  v->pos = 5;
  v->posFrac = 1u << 31;
  out = Mix(1);
  EXPECT_FLOAT_EQ(out[0], 350.0f);
}

TEST(Mixer, PingPongReflectsAUnitShortOfTheMirror) {
  ResetVoices();
  TestSample s(Ramp(10, 100), LOOP_PINGPONG, 2, 4);
  MixVoice* v = Playing(s, ONE);
  const double unit = 1.0 / 4294967296.0;
  const double expected[] = {0, 1, 2, 3, 4, 5, 6 - unit, 5 - unit, 4 - unit, 3 - unit, 2, 3, 4, 5, 6 - unit};
  for (double want : expected) {
    double at = v->pos + v->posFrac / 4294967296.0;
    EXPECT_DOUBLE_EQ(at, want);
    Mix(1);
  }
  EXPECT_EQ(v->backward, 1);
}

TEST(Mixer, SampleEndMakesTheVoiceIdle) {
  ResetVoices();
  TestSample s(std::vector<int16_t>(10, 700));
  MixVoice* v = Playing(s, ONE);
  std::vector<float> out = Mix(884);
  for (int k = 0; k < 884; k++) EXPECT_EQ(out[2 * k], k < 10 ? 700.0f : 0.0f) << k;
  EXPECT_EQ(v->sample, nullptr);
  EXPECT_EQ(v->pos, 0u);
}

TEST(Mixer, BlankSampleGoesIdleWithoutSound) {
  ResetVoices();
  MixVoice* v = &mixVoices[7];
  v->sample = &blankSample;
  v->gainLeft = v->gainRight = 100;
  std::vector<float> out = Mix(64);
  for (float f : out) EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(v->sample, nullptr);
}

TEST(Mixer, GainRampOverOneHundredTwentyEightFrames) {
  ResetVoices();
  TestSample s(std::vector<int16_t>(1000, 255), LOOP_FORWARD, 0, 1000);
  MixVoice* v = Playing(s, ONE, 0, 0);
  v->gainLeft = 128;
  std::vector<float> first = Mix(100);
  EXPECT_EQ(v->rampFramesLeft, 28);
  std::vector<float> second = Mix(100);
  EXPECT_EQ(v->rampFramesLeft, 0);
  EXPECT_EQ(v->curGainLeft, 128);
  std::vector<float> all(first.begin(), first.end());
  all.insert(all.end(), second.begin(), second.end());
  for (int k = 0; k < 128; k++) EXPECT_NEAR(all[2 * k], k, 0.02) << k;  // 1/128 of the way per frame
  for (int k = 128; k < 200; k++) EXPECT_NEAR(all[2 * k], 128.0f, 1e-3) << k;
  for (int k = 0; k < 200; k++) EXPECT_EQ(all[2 * k + 1], 0.0f);
  EXPECT_EQ(v->curGainLeft, 128);
}

TEST(Mixer, NewTargetDuringARampStartsAFreshRamp) {
  ResetVoices();
  TestSample s(std::vector<int16_t>(1000, 255), LOOP_FORWARD, 0, 1000);
  MixVoice* v = Playing(s, ONE, 0, 0);
  v->gainLeft = 128;
  Mix(78);  // 50 frames of the ramp to go
  EXPECT_EQ(v->rampFramesLeft, 50);
  EXPECT_EQ(v->curGainLeft, 78);
  v->gainLeft = 0;
  std::vector<float> out = Mix(128);
  EXPECT_EQ(v->rampFramesLeft, 0);
  EXPECT_NEAR(out[0], 78.0f, 0.01f);
  EXPECT_NEAR(out[2 * 64], 39.0f, 0.02f);
  EXPECT_EQ(v->curGainLeft, 0);
}

TEST(Mixer, AtTheEndDuringARampMixesNothingThenTurns) {
  ResetVoices();
  TestSample s(Ramp(10, 100), LOOP_FORWARD, 2, 4);
  MixVoice* v = Playing(s, ONE, 0, 0);
  v->pos = 6;  // exactly at the loop end
  v->gainLeft = 200;
  v->rampFramesLeft = 40;
  v->lastGainLeft = 200;
  v->curGainLeft = 100;
  v->rampStepLeft = 2.5f / 255.0f;
  std::vector<float> out = Mix(1);
  EXPECT_EQ(v->pos, 3u);  // wrapped to frame 2, then one frame mixed
  EXPECT_NEAR(out[0], 200.0f * 100.0f / 255.0f, 0.01f);
  EXPECT_EQ(v->rampFramesLeft, 39);
}

TEST(Mixer, PositionOutsideTheSampleIsNeverRead) {
  ResetVoices();
  TestSample s(Ramp(10, 100));
  MixVoice* v = Playing(s, ONE);
  v->pos = 500;  // far beyond the data
  std::vector<float> out = Mix(16);
  for (float f : out) EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(v->sample, nullptr);
}

// Random voices, loops and steps: every read stays within the frames (the
// sanitizer build checks the memory) and every voice ends in its sample.
TEST(Mixer, RandomVoicesStayInsideTheirSamples) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; round++) {
    ResetVoices();
    std::vector<TestSample> samples;
    samples.reserve(8);
    for (int i = 0; i < 8; i++) {
      uint32_t length = 1 + random() % 40;
      uint8_t kind = static_cast<uint8_t>(1u << (random() % 3));
      uint32_t start = random() % length;
      uint32_t loopLength = 1 + random() % (length - start);
      std::vector<int16_t> values(length);
      for (int16_t& v : values) v = static_cast<int16_t>(random());
      samples.emplace_back(values, kind, start, loopLength);
    }
    for (int i = 0; i < VOICE_COUNT; i += 5) {
      MixVoice* v = &mixVoices[i];
      const TestSample& s = samples[random() % samples.size()];
      v->sample = &s.record;
      uint64_t step = (random() % 4 == 0) ? (static_cast<uint64_t>(random() % 300) << 32) | random()
                                           : static_cast<uint64_t>(random()) * 3;
      v->stepWhole = static_cast<uint32_t>(step >> 32);
      v->stepFrac = static_cast<uint32_t>(step);
      v->pos = random() % (s.record.loopStart + s.record.loopLength);
      v->gainLeft = static_cast<int32_t>(random() % 256);
      v->gainRight = static_cast<int32_t>(random() % 256);
    }
    for (int call = 0; call < 20; call++) {
      Mix(1 + static_cast<int32_t>(random() % 300));
      for (int i = 0; i < VOICE_COUNT; i++) {
        const MixVoice* v = &mixVoices[i];
        if (v->sample == nullptr) continue;
        const SampleRecord* r = v->sample;
        ASSERT_LE(v->pos, r->loopStart + r->loopLength);
        if (v->backward) {
          ASSERT_GE(v->pos, r->loopStart);  // moving back only inside the loop
        }
      }
    }
  }
}

// What one voice leaves behind: the floats it mixed, bit for bit, and where
// it stands.
struct MixOutcome {
  std::vector<float> out;
  uint32_t pos, posFrac;
  int32_t backward;
  bool sounding;
  bool operator==(const MixOutcome& o) const {
    return out.size() == o.out.size() && std::memcmp(out.data(), o.out.data(), out.size() * sizeof(float)) == 0 &&
           pos == o.pos && posFrac == o.posFrac && backward == o.backward && sounding == o.sounding;
  }
};

// Mixes `frames` frames of one voice in calls of `perCall` frames.
MixOutcome MixInCalls(const TestSample& s, uint64_t step, int32_t gainLeft, int32_t gainRight, int32_t frames,
                      int32_t perCall) {
  ResetVoices();
  MixVoice* v = Playing(s, step, gainLeft, gainRight);
  v->pos = 3;
  MixOutcome o{std::vector<float>(2 * static_cast<size_t>(frames), 0.0f), 0, 0, 0, false};
  for (int32_t done = 0; done < frames; done += perCall)
    MixVoices(&testPlay.voices, o.out.data() + 2 * done, std::min(perCall, frames - done));
  o.pos = v->pos;
  o.posFrac = v->posFrac;
  o.backward = v->backward;
  o.sounding = v->sample != nullptr;
  return o;
}

// With fixed gains every frame is mixed alike, however the frames are split
// into calls: a long call goes through the mixer's vector steps, calls of a
// frame or three through its one-frame tail. Steps below, at and above one
// frame, with fractions, over every kind of loop.
TEST(Mixer, FixedGainsMixTheSameInOneCallAsFrameByFrame) {
  std::mt19937 random(11);
  std::vector<int16_t> values(300);
  for (int16_t& v : values) v = static_cast<int16_t>(random());
  const TestSample samples[] = {TestSample(values, LOOP_FORWARD, 40, 57), TestSample(values, LOOP_PINGPONG, 40, 57),
                                TestSample(values)};
  const uint64_t steps[] = {ONE / 3, ONE, ONE + ONE / 7 + 5, 3 * ONE + ONE / 4 + 1};
  for (const TestSample& s : samples)
    for (uint64_t step : steps) {
      MixOutcome whole = MixInCalls(s, step, 100, 37, 203, 203);
      EXPECT_TRUE(whole == MixInCalls(s, step, 100, 37, 203, 1)) << "loop " << int(s.record.loopKind) << " step " << step;
      EXPECT_TRUE(whole == MixInCalls(s, step, 100, 37, 203, 3)) << "loop " << int(s.record.loopKind) << " step " << step;
    }
}

// A voice at gains of 0 adds nothing to the mix, not even a zero of another
// sign, and moves through its sample as a heard one does.
TEST(Mixer, SilentVoiceMovesOnAsAHeardOne) {
  std::vector<int16_t> values(300, -1234);
  const TestSample samples[] = {TestSample(values, LOOP_FORWARD, 40, 57), TestSample(values, LOOP_PINGPONG, 40, 57),
                                TestSample(values)};
  for (const TestSample& s : samples) {
    MixOutcome silent = MixInCalls(s, ONE + ONE / 3, 0, 0, 500, 500);
    MixOutcome heard = MixInCalls(s, ONE + ONE / 3, 1, 0, 500, 500);
    for (float f : silent.out) ASSERT_FALSE(std::signbit(f) || f != 0.0f);
    EXPECT_EQ(silent.pos, heard.pos);
    EXPECT_EQ(silent.posFrac, heard.posFrac);
    EXPECT_EQ(silent.backward, heard.backward);
    EXPECT_EQ(silent.sounding, heard.sounding);
  }
}

// During a ramp each frame has its own gains: the gains the ramp started
// from, plus the step once per frame before it, summed in single precision.
// On a level sample the mix is exactly the sample times those gains, in the
// vector steps and in the tail of a chunk ended by the loop's end.
TEST(Mixer, RampGivesEachFrameItsOwnGains) {
  const float level = 1000.0f;
  const float gainScale = 1.0f / 255.0f;
  const float rampScale = 1.0f / (255.0f * RAMP_FRAMES);
  TestSample s(std::vector<int16_t>(300, static_cast<int16_t>(level)), LOOP_FORWARD, 0, 41);
  ResetVoices();
  MixVoice* v = Playing(s, ONE, 0, 250);
  v->gainLeft = 200;
  v->gainRight = 50;
  std::vector<float> out = Mix(41);  // the loop's end comes after 41 frames
  float left = 0.0f, right = 250.0f * gainScale;
  const float stepLeft = 200.0f * rampScale, stepRight = -200.0f * rampScale;
  for (int k = 0; k < 41; k++) {
    ASSERT_EQ(out[2 * k], level * left) << k;
    ASSERT_EQ(out[2 * k + 1], level * right) << k;
    left += stepLeft;
    right += stepRight;
  }
  Mix(RAMP_FRAMES - 41);
  EXPECT_EQ(v->rampFramesLeft, 0);
  out = Mix(9);
  for (int k = 0; k < 9; k++) {
    EXPECT_EQ(out[2 * k], level * (200.0f * gainScale)) << k;
    EXPECT_EQ(out[2 * k + 1], level * (50.0f * gainScale)) << k;
  }
}

}  // namespace

namespace {

// A note started by hand, as the sequencer will start one: instrument reset,
// the note's period, a trigger, then mixing.
TEST(HandPlayedNote, FadesInAtTheNotesStepThenMovesToTheTwin) {
  ResetVoices();
  SongRecord song = LinearSong();
  TestSample s(Ramp(2000, 10), LOOP_FORWARD, 0, 2000);
  s.record.volume = 64;
  s.record.pan = 255;  // all to the right
  TrackChannel* ch = &trackChannels[2];
  InstrumentReset(ch, &s.record);
  ch->period = 3840;  // C-5: one octave above the 8363 Hz note
  ch->updateFlags |= UPD_TRIGGER | UPD_FREQ;
  VoiceUpdate(ch, &s.record, &song);
  MixVoice* v = ch->voice;
  ASSERT_EQ(v, &mixVoices[2]);
  EXPECT_EQ(v->stepFrac, 1628971042u);  // 16726 ÷ 44100 of a frame per output frame
  EXPECT_EQ(v->gainLeft, 0);
  EXPECT_EQ(v->gainRight, 128);
  std::vector<float> out = Mix(200);
  double step = 16726.0 / 44100.0;
  for (int k = 0; k < 200; k++) {
    double value = 10.0 * k * step;               // the ramp sample at this position
    double gain = (k < 128 ? k / 128.0 : 1.0) * 128.0 / 255.0;
    EXPECT_EQ(out[2 * k], 0.0f);
    EXPECT_NEAR(out[2 * k + 1], value * gain, 0.05 + value * gain * 1e-5) << k;
  }
  // A second note: the channel moves to voice 34 and voice 2 fades out.
  ch->updateFlags = UPD_TRIGGER | UPD_FREQ | UPD_VOLUME;
  VoiceUpdate(ch, &s.record, &song);
  EXPECT_EQ(ch->voice, &mixVoices[34]);
  EXPECT_EQ(mixVoices[34].pos, 0u);
  std::vector<float> next = Mix(128);
  EXPECT_EQ(mixVoices[2].curGainRight, 0);
  EXPECT_EQ(mixVoices[34].curGainRight, 128);
  // Frame 0: the old voice at nearly full gain, the new one silent.
  double oldAt = 10.0 * 200 * step;
  EXPECT_NEAR(next[1], oldAt * 128.0 / 255.0, 0.1);
}

}  // namespace

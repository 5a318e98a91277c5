// Channel state and its modulators: pitch, waveforms, vibrato, tremolo,
// tremor, auto-vibrato, envelopes, the volume column and the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sequencer/pitch.h"
#include "sequencer/track_channel.h"
#include "sequencer/waveforms.h"

namespace {

TEST(Pitch, AmigaPeriods) {
  struct Case { int32_t note, finetune, period; };
  // A finetune moves the period by 1/128 of the interval to the neighbouring note for each unit.
  // At note 48 with 127, (1616 − 1712) × 127 = −12192, and the shift by 7 gives −96, hence 1616.
  // With −1 the neighbour is 1814, and 102 >> 7 = 0 leaves 1712.
  const Case cases[] = {
      {0, 0, 27392}, {12, 0, 13696}, {24, 0, 6848}, {36, 0, 3424}, {48, 0, 1712}, {60, 0, 856},
      {72, 0, 428},  {84, 0, 214},   {96, 0, 107},  {108, 0, 54},
      {2, 0, 24404},  // the single-precision 1/12 shows here
      {48, 64, 1664}, {48, -64, 1763}, {48, 127, 1616}, {48, -128, 1814},
      {48, 1, 1711}, {48, -1, 1712},  // the shift by 7 rounds down
      {0, -128, 28929},               // note 0 takes the interval to note 1
  };
  for (const Case& c : cases) EXPECT_EQ(AmigaPeriod(nullptr, c.note, c.finetune), c.period) << c.note << " " << c.finetune;
}

// A play's memo of semitone periods gives what computing them gives, for
// every note and finetune, whether a period is computed into it or found
// there, and notes beyond it are computed each time.
TEST(Pitch, AmigaPeriodsFromTheMemoAreTheComputedOnes) {
  SemitonePeriodMemo memo{};
  // The first pass starts from a memo with nothing known and fills it; the second finds the
  // entries there. The three notes past each end check that a note outside the memo gets its
  // period without an entry.
  for (int pass = 0; pass < 2; pass++)
    for (int32_t note = -3; note < SEMITONE_MEMO_NOTES + 3; note++)
      for (int32_t finetune = -128; finetune < 128; finetune += 3)
        ASSERT_EQ(AmigaPeriod(&memo, note, finetune), AmigaPeriod(nullptr, note, finetune))
            << "pass " << pass << ", note " << note << ", finetune " << finetune;
  // Without this check, a function that ignored the memo and computed each period would pass the
  // comparison above.
  EXPECT_TRUE(std::all_of(memo.known, memo.known + SEMITONE_MEMO_NOTES, [](bool k) { return k; }));
}

// A semitone is 64 units, 4608 − 4544, and a finetune counts half a unit, cut towards zero. So 15
// and −15 both move the period by 7, to 4601 and 4615; rounding down would give 4616 for −15.
TEST(Pitch, LinearPeriods) {
  EXPECT_EQ(LinearPeriod(48, 0), 4608);
  EXPECT_EQ(LinearPeriod(48, -15), 4615);
  EXPECT_EQ(LinearPeriod(48, 15), 4601);
  EXPECT_EQ(LinearPeriod(49, 0), 4544);
  // The song's flags choose the scale: the same note 48 is 4608 with SONG_LINEAR_FREQ and 1712
  // without it.
  EXPECT_EQ(NotePeriod(SONG_LINEAR_FREQ, nullptr, 48, 0), 4608);
  EXPECT_EQ(NotePeriod(0, nullptr, 48, 0), 1712);
}

TEST(Pitch, SemitoneScaleIsTheExponentialInExtendedPrecision) {
  EXPECT_EQ(SemitoneScale(0), 13.375L);
  for (int x = -300; x <= 300; x += 7) {
    // The factor is 1/12 rounded to single precision and only then widened. It lies slightly above
    // 1/12, so twelve semitones come to a little more than an octave. An exact 1/12 here would not
    // match.
    long double y = static_cast<long double>(x) * static_cast<long double>(0.0833333358168602f);
    long double exact = std::exp2(y) * 13.375L;
    // Neighbouring doubles just below 1 are about 1.1e-16 apart, so this tolerance asks for a
    // ratio that rounds to exactly 1.0.
    EXPECT_NEAR(static_cast<double>(SemitoneScale(x) / exact), 1.0, 1e-17) << x;
  }
  EXPECT_EQ(SemitoneScale(1e9L), HUGE_VALL);  // far out of range, yet defined
  EXPECT_EQ(SemitoneScale(-1e9L), 0.0L);
}

TEST(Waveforms, TablesHoldTheirDefinitions) {
  for (int p = -32; p < 32; p++) EXPECT_EQ(VIBRATO_SINE[p + 32], VibratoSineDefinition(p)) << p;
  for (int p = 0; p < 256; p++) EXPECT_EQ(AUTO_VIBRATO_SINE[p], AutoVibratoSineDefinition(p)) << p;
  EXPECT_EQ(WaveformValue(WAVE_SINE, 16), 256);
  // The table value is a size without a sign. The sign comes from the half of the wave the
  // position is in, as the vibrato cases at 16 and −16 show.
  EXPECT_EQ(WaveformValue(WAVE_SINE, -16), 256);
  // The ramp is 8 × p for positions from 0 up and −8 × p − 1 below 0: 31 gives 248, −32 gives 256
  // − 1 = 255 and −1 gives 8 − 1 = 7.
  EXPECT_EQ(WaveformValue(WAVE_RAMP, 31), 248);
  EXPECT_EQ(WaveformValue(WAVE_RAMP, -32), 255);
  EXPECT_EQ(WaveformValue(WAVE_RAMP, -1), 7);
  EXPECT_EQ(WaveformValue(WAVE_SQUARE, 5), 255);
}

TEST(Waveforms, AutoVibratoShapes) {
  struct Case { uint8_t type; int32_t pos, value; };
  // Types 2 and 3 are a falling and a rising ramp that jump at different places. Type 2 is −((pos
  // + 1) >> 1), with 128 added from 128 on. Type 3 is pos >> 1, with 128 taken off only from 129
  // on, so it still gives 64 at 128.
  const Case cases[] = {
      {0, 64, 64}, {0, 192, -64}, {0, 0, 0},
      {1, 0, 64}, {1, 127, 64}, {1, 128, -64},
      {2, 0, 0}, {2, 127, -64}, {2, 128, 64}, {2, 255, 0},
      {3, 0, 0}, {3, 127, 63}, {3, 128, 64}, {3, 129, -64}, {3, 255, -1},
      {4, 64, 0}, {255, 10, 0},  // no waveform above type 3
  };
  for (const Case& c : cases) EXPECT_EQ(AutoVibratoValue(c.type, c.pos), c.value) << int(c.type) << " " << c.pos;
}

TEST(Modulators, VibratoDepthFifteen) {
  struct Case { uint8_t waveforms; int8_t pos; int32_t delta; };
  // A position of 0 or more gives a negative delta and a negative position a positive one. The
  // sine's peak gives (256 × 15) >> 5 = 120, which has its two low bits clear already.
  const Case cases[] = {
      {2, 5, -116}, {2, -5, 116},   // square: (255 × 15) >> 5 = 119, two low bits cleared
      {3, 0, -116},                 // 3 is square too
      {0, 16, -120}, {0, -16, 120}, // sine at ±16
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    TrackChannel ch{};
    ch.waveforms = c.waveforms;
    ch.vibratoPos = c.pos;
    ch.vibratoDepth = 15;
    // A speed other than 0 makes the position check below mean something: with 0, a step that
    // advanced the position would go unnoticed.
    ch.vibratoSpeed = 9;
    VibratoStep(&ch);
    EXPECT_EQ(ch.periodDelta, c.delta) << int(c.pos);
    EXPECT_EQ(ch.vibratoPos, c.pos);  // the step does not advance it
    EXPECT_TRUE(ch.updateFlags & UPD_FREQ);
  }
}

TEST(Modulators, TremoloStaysWithinTheVolumeRange) {
  for (int32_t volume : {64, 0, 40}) {
    TrackChannel ch{};
    ch.volume = volume;
    ch.tremoloDepth = 15;
    ch.tremoloSpeed = 7;
    // The upper four bits hold the tremolo waveform and the lower four the vibrato's.
    ch.waveforms = 0x20;  // square
    // Both start from 0, meaning no change, so after the loop they hold the furthest swing to
    // either side.
    int32_t low = 0, high = 0;
    for (int tick = 0; tick < 64; tick++) {
      TremoloStep(&ch);
      low = std::min(low, ch.volumeDelta);
      high = std::max(high, ch.volumeDelta);
      EXPECT_GE(ch.tremoloPos, -32);
      EXPECT_LE(ch.tremoloPos, 31);
    }
    EXPECT_GE(volume + low, 0);
    EXPECT_LE(volume + high, 64);
    // At the top of the range the upward swing of 59 is cut away whole, so no delta above 0 may
    // appear. At volume 0 the same holds for the downward swing.
    if (volume == 64) {
      EXPECT_EQ(high, 0);
    }
    if (volume == 0) {
      EXPECT_EQ(low, 0);
    }
    if (volume == 40) {
      EXPECT_EQ(high, 24);   // (255 × 15) >> 6 = 59, cut at 64
      EXPECT_EQ(low, -40);   // cut at 0
    }
  }
}

TEST(Modulators, TremorCycles) {
  TrackChannel never{};
  never.volume = 50;
  for (int tick = 0; tick < 5; tick++) {
    // Clearing the delta before each step makes the value read afterwards this tick's own, not one
    // left by the tick before.
    never.volumeDelta = 0;
    TremorStep(&never);
    EXPECT_EQ(never.volumeDelta, -50) << "no Txy given: every tick silent";
  }
  TrackChannel t{};
  t.volume = 30;
  // The fields hold the command's digits plus one, so T11 sounds for 2 ticks and is silent for 2.
  // Eight ticks show that cycle twice.
  t.tremorOn = 2;   // T11
  t.tremorOff = 2;
  const int32_t expected[] = {0, 0, -30, -30, 0, 0, -30, -30};
  for (int32_t want : expected) {
    t.volumeDelta = 0;
    TremorStep(&t);
    EXPECT_EQ(t.volumeDelta, want);
  }
}

// Each unit of speed moves the period by 4. Going up, 1000 + 8 = 1008, and the next step would
// reach 1016 but stops at 1010. Going down, 1000 − 12 = 988 is held at 990.
TEST(Modulators, TonePortamentoStopsAtTheTarget) {
  TrackChannel up{};
  up.period = 1000;
  up.portaTarget = 1010;
  up.portaSpeed = 2;
  TonePortaStep(&up);
  EXPECT_EQ(up.period, 1008);
  TonePortaStep(&up);
  EXPECT_EQ(up.period, 1010);
  TonePortaStep(&up);
  EXPECT_EQ(up.period, 1010);
  EXPECT_TRUE(up.updateFlags & UPD_FREQ);
  TrackChannel down{};
  down.period = 1000;
  down.portaTarget = 990;
  down.portaSpeed = 3;
  TonePortaStep(&down);
  EXPECT_EQ(down.period, 990);
}

TEST(Modulators, AutoVibratoSweep) {
  InstrumentRecord in{};
  in.vibType = 1;  // square: +64 for the first half
  in.vibDepth = 8;
  in.vibRate = 1;
  // At full depth the square gives (64 × 8) >> 6 = 8. A sweep of 4 brings the depth in by a
  // quarter per tick starting from nothing, hence 0, 2, 4, 6 and then 8. A sweep of 0 gives the
  // full depth at once.
  for (uint8_t sweep : {0, 4}) {
    in.vibSweep = sweep;
    TrackChannel ch{};
    std::vector<int32_t> deltas;
    for (int tick = 0; tick < 6; tick++) {
      ch.periodDelta = 0;
      AutoVibratoStep(&ch, &in);
      deltas.push_back(ch.periodDelta);
    }
    if (sweep == 0) {
      EXPECT_EQ(deltas, (std::vector<int32_t>{8, 8, 8, 8, 8, 8}));
    } else {
      EXPECT_EQ(deltas, (std::vector<int32_t>{0, 2, 4, 6, 8, 8}));
    }
  }
  TrackChannel blank{};
  // An instrument without auto-vibrato adds nothing to the period but still asks for a frequency
  // update.
  AutoVibratoStep(&blank, &blankInstrument);
  EXPECT_EQ(blank.periodDelta, 0);
  EXPECT_TRUE(blank.updateFlags & UPD_FREQ);
}

TEST(Modulators, AutoVibratoPositionWraps) {
  InstrumentRecord in{};
  in.vibRate = 200;
  TrackChannel ch{};
  AutoVibratoStep(&ch, &in);
  AutoVibratoStep(&ch, &in);
  // 200 + 200 = 400, which wraps at 256 to 144.
  EXPECT_EQ(ch.autoVibPos, 144);
}

// Pairs an instrument's volume envelope with a channel reset to the envelope's start. Sustain and
// loop points stay 0 unless a test sets them before calling Run. A second Run goes on from where
// the first stopped, which lets a test release the key in between.
struct Envelope {
  InstrumentRecord in{};
  TrackChannel ch{};
  Envelope(std::initializer_list<EnvelopePoint> points, uint8_t flags) {
    int i = 0;
    for (EnvelopePoint p : points) in.volEnvelope[i++] = p;
    in.volPointCount = static_cast<uint8_t>(points.size());
    in.volEnvFlags = flags;
    InstrumentReset(&ch, &blankSample);
  }
  // Output of each of the next ticks, stepping only while not done.
  std::vector<int32_t> Run(int ticks) {
    std::vector<int32_t> out;
    for (int t = 0; t < ticks; t++) {
      if (!ch.volEnvDone) EnvelopeStep(&ch, VolumeEnvelopeOf(&in), VolumeEnvelopeStateOf(&ch), UPD_VOLUME);
      out.push_back(ch.envVolume);
    }
    return out;
  }
};

TEST(Envelopes, InterpolatesAndEndsAtTheLastPoint) {
  Envelope e({{0, 0}, {4, 64}, {6, 32}}, ENV_ON);
  EXPECT_EQ(e.Run(9), (std::vector<int32_t>{0, 16, 32, 48, 64, 48, 32, 32, 32}));
  EXPECT_EQ(e.ch.volEnvDone, 1);
  EXPECT_TRUE(e.ch.updateFlags & UPD_VOLUME);
}

TEST(Envelopes, SustainHoldsUntilKeyOff) {
  Envelope e({{0, 64}, {2, 32}, {4, 0}}, ENV_ON | ENV_SUSTAIN);
  e.in.volSustainPoint = 1;
  EXPECT_EQ(e.Run(5), (std::vector<int32_t>{64, 48, 32, 32, 32}));
  e.ch.keyOff = 1;
  // A held tick does not advance the envelope, so the first tick after the release still gives 32,
  // and the fall to 0 starts with the next.
  EXPECT_EQ(e.Run(4), (std::vector<int32_t>{32, 16, 0, 0}));
}

TEST(Envelopes, LoopJumpComesBeforeTheSustainCheck) {
  // Sustain on the loop end never holds: the envelope keeps looping.
  Envelope atEnd({{0, 0}, {2, 20}, {4, 40}, {6, 60}}, ENV_ON | ENV_SUSTAIN | ENV_LOOP);
  atEnd.in.volLoopStart = 1;
  atEnd.in.volLoopEnd = 2;
  atEnd.in.volSustainPoint = 2;
  // Reaching point 2 jumps to point 1 within the same tick and gives its 20. The 40 of point 2 is
  // therefore never put out, and the sustain there is never met.
  EXPECT_EQ(atEnd.Run(9), (std::vector<int32_t>{0, 10, 20, 30, 20, 30, 20, 30, 20}));
  // Sustain on the loop start holds there.
  Envelope atStart({{0, 0}, {2, 20}, {4, 40}, {6, 60}}, ENV_ON | ENV_SUSTAIN | ENV_LOOP);
  atStart.in.volLoopStart = 1;
  atStart.in.volLoopEnd = 2;
  atStart.in.volSustainPoint = 1;
  EXPECT_EQ(atStart.Run(7), (std::vector<int32_t>{0, 10, 20, 20, 20, 20, 20}));
}

TEST(Envelopes, SegmentOfNoLengthIsNeverLeft) {
  Envelope e({{0, 10}, {0, 50}, {4, 0}}, ENV_ON);
  // Points 0 and 1 share tick 0. The output stays at the first point's 10, and neither the 50 nor
  // the fall to 0 is reached.
  EXPECT_EQ(e.Run(6), (std::vector<int32_t>{10, 10, 10, 10, 10, 10}));
  EXPECT_EQ(e.ch.volEnvDone, 0);
}

TEST(VolumeColumn, Commands) {
  // Values 0x10 to 0x50 set the volume to v − 0x10, and 0x51 to 0x5F do nothing. 0xC8 sets the pan
  // to 8 × 16 = 128. The pan slide 0xDF gives 5 − 15 = −10 and is not limited here; VoiceUpdate
  // limits the pan for the voice.
  struct Case { uint8_t v; int32_t volume, pan; uint8_t flags; };
  // Starting from volume 40, pan 5.
  const Case cases[] = {
      {0x10, 0, 5, UPD_VOLUME},  {0x50, 64, 5, UPD_VOLUME}, {0x30, 32, 5, UPD_VOLUME},
      {0x65, 35, 5, UPD_VOLUME}, {0x85, 35, 5, UPD_VOLUME}, {0x6F, 25, 5, UPD_VOLUME},
      {0x7F, 55, 5, UPD_VOLUME}, {0x9F, 55, 5, UPD_VOLUME},
      {0xC8, 40, 128, UPD_PAN},  {0xDF, 40, -10, UPD_PAN},  {0xE3, 40, 8, UPD_PAN},
      {0x05, 40, 5, 0},          {0x51, 40, 5, 0},          {0x5F, 40, 5, 0},
      {0xA3, 40, 5, 0},          {0xB7, 40, 5, 0},
  };
  for (const Case& c : cases) {
    TrackChannel ch{};
    ch.volume = 40;
    ch.pan = 5;
    VolumeColumnCommand(&ch, c.v);
    EXPECT_EQ(ch.volume, c.volume) << std::hex << int(c.v);
    EXPECT_EQ(ch.pan, c.pan) << std::hex << int(c.v);
    EXPECT_EQ(ch.updateFlags, c.flags) << std::hex << int(c.v);
  }
  TrackChannel slides{};
  slides.volume = 3;
  // 3 − 8 would be −5; the slide stops at 0.
  VolumeColumnCommand(&slides, 0x68);
  EXPECT_EQ(slides.volume, 0);
  VolumeColumnCommand(&slides, 0xA3);
  VolumeColumnCommand(&slides, 0xB7);
  EXPECT_EQ(slides.vibratoSpeed, 3);
  EXPECT_EQ(slides.vibratoDepth, 7);
}

TEST(VolumeColumn, TonePortamentoWithholdsTheTrigger) {
  TrackChannel ch{};
  ch.notePeriod = 3000;
  ch.portaSpeed = 5;
  ch.updateFlags = UPD_TRIGGER | UPD_FREQ;
  // The note's period becomes the target of the slide and the trigger flag is taken back, so the
  // sounding note is not restarted. The frequency flag stays.
  VolumeColumnCommand(&ch, 0xF0);
  EXPECT_EQ(ch.portaSpeed, 5);  // x = 0 keeps the speed
  EXPECT_EQ(ch.portaTarget, 3000);
  EXPECT_EQ(ch.updateFlags, UPD_FREQ);
  VolumeColumnCommand(&ch, 0xF3);
  // The digit counts sixteenfold: 3 × 16 = 48.
  EXPECT_EQ(ch.portaSpeed, 48);
}

TEST(ChannelReset, InstrumentResetRestartsTheInstrumentState) {
  SampleRecord sample{};
  sample.volume = 48;
  sample.pan = 200;
  TrackChannel ch{};
  ch.keyOff = 1;
  ch.vibratoPos = 9;
  ch.tremoloPos = -4;
  ch.tremorCount = 3;
  ch.volEnvPoint = 4;
  ch.autoVibPos = 77;
  InstrumentReset(&ch, &sample);
  EXPECT_EQ(ch.volume, 48);
  EXPECT_EQ(ch.pan, 200);
  EXPECT_EQ(ch.envVolume, 64);
  EXPECT_EQ(ch.envPan, 32);
  EXPECT_EQ(ch.fadeVolume, 65536);
  EXPECT_EQ(ch.keyOff, 0);
  EXPECT_EQ(ch.volEnvPoint, 0);
  EXPECT_EQ(ch.autoVibPos, 0);
  EXPECT_EQ(ch.vibratoPos, 0);
  EXPECT_EQ(ch.tremoloPos, 0);
  EXPECT_EQ(ch.tremorCount, 0);
  // The reset asks for neither a trigger nor a frequency update; whoever starts a note adds those
  // flags, as HandPlayedNote does in the voice tests.
  EXPECT_EQ(ch.updateFlags, UPD_VOLUME | UPD_PAN);

  TrackChannel keeps{};
  keeps.waveforms = 0x44;  // waveforms 4 and up keep their positions
  keeps.vibratoPos = 9;
  keeps.tremoloPos = -4;
  InstrumentReset(&keeps, &sample);
  EXPECT_EQ(keeps.vibratoPos, 9);
  EXPECT_EQ(keeps.tremoloPos, -4);
}

TEST(ChannelLookup, MissingInstrumentsAndSamplesAreBlank) {
  SampleRecord own{};
  InstrumentRecord instruments[2]{};
  // The slots point at the shared blankSample, yet the lookup is expected to return the song's own
  // blank for them.
  for (InstrumentRecord& in : instruments)
    for (SampleRecord*& slot : in.samples) slot = &blankSample;
  instruments[1].sampleCount = 1;
  instruments[1].samples[0] = &own;
  instruments[1].noteSampleMap[10] = 0;
  instruments[1].noteSampleMap[11] = 16;
  SongRecord song{};
  song.instruments = instruments;
  song.instrumentCount = 2;
  // Records are compared by address, so an equal blank from elsewhere would fail.
  struct Case { uint8_t instrument, note; const InstrumentRecord* in; const SampleRecord* sample; };
  const Case cases[] = {
      {1, 10, &instruments[1], &own},
      {1, 11, &instruments[1], &song.blank},  // map entry 16
      {1, 96, &instruments[1], &song.blank},  // a note beyond the map
      {1, 254, &instruments[1], &song.blank},
      {2, 10, &blankInstrument, &song.blank},  // instrument beyond the count
      {0, 10, &instruments[0], &song.blank},  // a slot the loader filled with the shared blank
  };
  for (const Case& c : cases) {
    TrackChannel ch{};
    ch.instrument = c.instrument;
    ch.note = c.note;
    EXPECT_EQ(ChannelInstrument(&song, &ch), c.in);
    EXPECT_EQ(ChannelSample(&song, &ch), c.sample);
  }
}

}  // namespace

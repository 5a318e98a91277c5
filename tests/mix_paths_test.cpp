// Every vector path of the mixer and of the conversion to 16 bits gives the
// scalar path's bits: on the edge-case corpus, and on modules written to
// stress the mixer's corners (loops of 1 to 4 frames, ping-pong loops that
// turn at both ends of their sample, steps of more than 256 sample frames
// per output frame, ramps cut short by loop ends), each rendered on every
// path this machine runs. Compared are the float mix of every block, the
// 16-bit samples and the voices afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mixer/mix_frames.h"
#include "module_lists.h"
#include "player/output_stream.h"
#include "player/play_state.h"
#include "sequencer/play_record.h"
#include "tests/play_support.h"
#include "tests/test_support.h"
#include "tools/makers/xm_writer.h"

namespace {

constexpr int STRESS_BLOCKS = 400;  // 8 s
constexpr int CORPUS_BLOCKS = 150;  // 3 s
constexpr uint32_t LARGE_STEP = 256;

struct Rendered {
  std::vector<uint32_t> mixBits;  // every block's float mix, as bits
  std::vector<int16_t> samples;
  std::vector<uint8_t> voices;    // the voice records afterwards, as bytes
  uint32_t largestStep = 0;       // the largest whole step a voice had
};

Rendered RenderOnPath(SongRecord* song, SimdPath path, int blocks) {
  Rendered r;
  EXPECT_TRUE(ChooseSimdPath(path));
  HeldOutput held;
  if (output.ring == nullptr) return r;
  PreparePlay(song);
  output.renderSong = song;
  const MixVoice* voices = song->play->voices.voices;
  for (int b = 0; b < blocks; b++) {
    int32_t slot = output.nextBlock;
    RenderBlock();
    const float* area = output.mixBuffer;
    size_t at = r.mixBits.size();
    r.mixBits.resize(at + MIX_AREA_FLOATS);
    std::memcpy(r.mixBits.data() + at, area, MIX_AREA_FLOATS * sizeof(float));
    r.samples.insert(r.samples.end(), held.Slot(slot), held.Slot(slot) + BLOCK_SAMPLES);
    for (int i = 0; i < VOICE_COUNT; i++)
      if (const MixVoice& v = voices[i]; v.sample != nullptr && v.stepWhole > r.largestStep) r.largestStep = v.stepWhole;
  }
  for (int i = 0; i < VOICE_COUNT; i++) {  // the sample pointers differ from load to load: only whether one plays
    MixVoice v = voices[i];
    v.sample = v.sample != nullptr ? &blankSample : nullptr;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&v);
    r.voices.insert(r.voices.end(), bytes, bytes + sizeof v);
  }
  return r;
}

// The first block whose mix or samples differ, or -1.
int FirstDifferentBlock(const Rendered& a, const Rendered& b) {
  size_t blocks = a.samples.size() / BLOCK_SAMPLES;
  if (b.samples.size() != a.samples.size() || b.mixBits.size() != a.mixBits.size()) return 0;
  for (size_t k = 0; k < blocks; k++) {
    if (std::memcmp(&a.mixBits[k * MIX_AREA_FLOATS], &b.mixBits[k * MIX_AREA_FLOATS], MIX_AREA_FLOATS * sizeof(uint32_t)) ||
        std::memcmp(&a.samples[k * BLOCK_SAMPLES], &b.samples[k * BLOCK_SAMPLES], BLOCK_SAMPLES * sizeof(int16_t)))
      return static_cast<int>(k);
  }
  return -1;
}

// Renders the module on the scalar path and on each vector path, each from
// a fresh load and then once more from where that play left the song's
// records (E5x, for one, writes a sample's finetune there); the largest
// whole step any voice had.
uint32_t ExpectEveryPathTheSame(const std::vector<uint8_t>& image, const std::string& name, int blocks) {
  auto render = [&](SimdPath path, Rendered* again) {
    SongRecord* song = LoadFromImage(image);
    Rendered r;
    if (song == nullptr) return r;  // refused on every path alike
    r = RenderOnPath(song, path, blocks);
    *again = RenderOnPath(song, path, blocks);
    ReleaseSong(song);
    return r;
  };
  Rendered scalarAgain;
  Rendered scalar = render(SIMD_SCALAR, &scalarAgain);
  for (int p = SIMD_SSE2; p <= FastestSimdPath(); p++) {
    Rendered vectorAgain;
    Rendered vector = render(static_cast<SimdPath>(p), &vectorAgain);
    EXPECT_EQ(FirstDifferentBlock(scalar, vector), -1) << name << " on path " << p;
    EXPECT_TRUE(scalar.voices == vector.voices) << name << ": the voices after the render, path " << p;
    EXPECT_EQ(FirstDifferentBlock(scalarAgain, vectorAgain), -1) << name << " played again, on path " << p;
  }
  ChooseSimdPath(FastestSimdPath());
  return scalar.largestStep;
}

// A 16-bit sample of `frames` frames of a saw with a little noise.
XmSample StressSample(uint32_t frames, uint8_t loop, uint32_t loopStart, uint32_t loopLength, int8_t relativeNote) {
  XmSample s;
  s.sixteenBit = true;
  uint32_t seed = frames * 7919u + loopLength;
  for (uint32_t k = 0; k < frames; k++) {
    seed = seed * 1664525u + 1013904223u;
    s.values.push_back(static_cast<int16_t>(static_cast<int32_t>(k * 2731u % 60000u) - 30000 +
                                            static_cast<int32_t>(seed >> 26)));
  }
  s.loop = loop;
  s.loopStart = loopStart;
  s.loopLength = loopLength;
  s.relativeNote = relativeNote;
  return s;
}

constexpr uint8_t FORWARD = 1;
constexpr uint8_t PINGPONG = 2;

// Instruments: forward and ping-pong loops of 1 to 4 frames, a ping-pong
// loop over a whole sample, a long forward loop, a sample without a loop,
// and a sample pitched over nine octaves up; each with a volume envelope that
// moves every tick, so that ramps run all the time and short loops cut
// them. Notes from low to high on eight channels, one channel sliding its
// pitch up without end and one down.
XmModule StressSong(uint16_t flags) {
  XmModule m;
  m.name = "mixer stress";
  m.channels = 8;
  m.flags = flags;
  m.speed = 2;
  m.bpm = 255;
  std::vector<XmSample> samples;
  for (uint32_t length = 1; length <= 4; length++) {
    samples.push_back(StressSample(12, FORWARD, 3, length, 0));
    samples.push_back(StressSample(12, PINGPONG, 3, length, 0));
  }
  samples.push_back(StressSample(64, PINGPONG, 0, 64, 0));
  samples.push_back(StressSample(3000, FORWARD, 100, 2900, 12));
  samples.push_back(StressSample(700, 0, 0, 0, 0));
  samples.push_back(StressSample(5000, FORWARD, 1000, 4000, 110));  // high notes step thousands of frames
  for (const XmSample& s : samples) {
    XmInstrument in;
    in.samples.push_back(s);
    in.volEnvelope.points = {{0, 64}, {1, 8}, {2, 60}, {3, 2}};
    in.volEnvelope.type = 1 | 4;  // on, looping
    in.volEnvelope.loopStart = 0;
    in.volEnvelope.loopEnd = 3;
    m.instruments.push_back(in);
  }
  XmPattern pattern = MakePattern(64, m.channels);
  for (int row = 0; row < 64; row++)
    for (int c = 0; c < m.channels; c++) {
      XmCell& cell = pattern.cells[static_cast<size_t>(row) * m.channels + c];
      if (row % (c + 1) == 0 && (c < 6 || row == 0)) {  // the sliding channels keep their first note
        cell.note = static_cast<uint8_t>(1 + (row * 7 + c * 13) % 96);
        cell.instrument = static_cast<uint8_t>(1 + (row + c) % m.instruments.size());
      }
      if (c == 6) cell = {cell.note, cell.instrument, 0, 0x1, 0xFF};  // portamento up, every tick
      if (c == 7) cell = {cell.note, cell.instrument, 0, 0x2, 0xFF};  // portamento down
      if (c == 5 && row % 3 == 1) cell = {0, 0, 0, 0x8, static_cast<uint8_t>(row * 4)};  // pan
    }
  m.patterns.push_back(pattern);
  m.orders = {0};
  return m;
}

TEST(MixPaths, StressSongsGiveTheScalarBitsOnEveryPath) {
  uint32_t largest = 0;
  for (uint16_t flags : {uint16_t{1}, uint16_t{0}}) {
    uint32_t step = ExpectEveryPathTheSame(WriteXm(StressSong(flags)), flags ? "linear" : "Amiga", STRESS_BLOCKS);
    if (step > largest) largest = step;
  }
  EXPECT_GT(largest, LARGE_STEP) << "no voice stepped more than 256 frames per output frame";
}

TEST(MixPaths, EdgeCaseCorpusGivesTheScalarBitsOnEveryPath) {
  int count = 0;
  for (const char* const* path = corpusModules; *path != nullptr; path++, count++)
    ExpectEveryPathTheSame(ReadWholeFile(*path), *path, CORPUS_BLOCKS);
  if (count == 0) GTEST_SKIP() << "the edge-case corpus was not found when the tests were built";
}

// A ramp's gains are a chain of single-precision sums, each frame's gain the
// one before plus the step; the wider paths take them in blocks where that
// gives the same bits. On a sample that holds 1 everywhere every frame adds
// just its gains, so the mix shows each frame's gains. Cases: the ramps the
// mixer makes (n/255 toward m/255 in 128 frames), gains at a power of two
// with steps below a quarter, below a half and at exactly half its unit,
// steps halfway between units from odd and even gains, falls that land on a
// power of two, one side still, negative and zero gains, and
// random gains and steps, over runs crossing many powers of two.
TEST(MixPaths, RampGainsFollowTheChainOnEveryPath) {
  std::vector<RampGains> cases;
  for (int from : {0, 1, 2, 63, 64, 100, 128, 255})
    for (int to : {0, 1, 3, 64, 127, 128, 255})
      cases.push_back({from / 255.0f, (255 - from) / 255.0f, (to - from) / 32640.0f, (from - to) / 32640.0f});
  for (float edge : {0.5f, 0.25f, 1.0f / 1024})
    for (float units : {0.2f, 0.3f, 0.5f, 1.5f, 2.5f, 3.0f, 0.7f}) {
      float unit = std::nextafter(edge, 1.0f) - edge;
      cases.push_back({edge, edge, -units * unit, units * unit});
      cases.push_back({std::nextafter(edge, 1.0f), std::nextafter(edge, 0.0f), -units * unit, units * unit});
    }
  for (float gain : {0.3f, std::nextafter(0.3f, 1.0f), 0.5f + 0x1p-20f, 0.5f + 0x1p-20f + 0x1p-24f})
    for (float units : {0.5f, 1.5f, 2.5f, 0.3f, 1.3f, 2.4f, 0.7f}) {
      float unit = std::nextafter(gain, 1.0f) - gain;  // 16 and 17 units above 0.5 fall onto it exactly
      cases.push_back({gain, gain, units * unit, -units * unit});
    }
  cases.push_back({0.3f, 0.0f, 0.0f, 0.001f});
  cases.push_back({-0.25f, 0.125f, 0.001f, 0.0f});
  cases.push_back({0.0f, -0.0f, 0.0f, 0.0f});
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 2000; i++) {
    float gain = static_cast<float>(next() >> 8) / 16777216.0f;
    float step = std::ldexp(static_cast<float>(static_cast<int32_t>(next()) >> 8), -static_cast<int>(next() % 24) - 32);
    cases.push_back({gain, gain / 2, step, -step});
  }
  const int32_t frames = 509;  // odd: every tail runs
  std::vector<int16_t> ones(frames + 64, 1);
  auto mix = [&](SimdPath path, RampGains* g) {
    EXPECT_TRUE(ChooseSimdPath(path));
    std::vector<float> out(2 * frames, 0.0f);
    FrameRun run{ones.data(), static_cast<uint32_t>(ones.size()), 0, int64_t{1} << 32, WRAP_NEVER, 0, out.data(), frames};
    MixRampFrames(run, g);
    std::vector<uint32_t> bits(out.size() + 2);
    std::memcpy(bits.data(), out.data(), out.size() * sizeof(float));
    std::memcpy(&bits[out.size()], &g->left, sizeof(float));
    std::memcpy(&bits[out.size() + 1], &g->right, sizeof(float));
    return bits;
  };
  for (const RampGains& c : cases) {
    RampGains scalarGains = c;
    std::vector<uint32_t> scalar = mix(SIMD_SCALAR, &scalarGains);
    for (int p = SIMD_SSE2; p <= FastestSimdPath(); p++) {
      RampGains g = c;
      ASSERT_EQ(mix(static_cast<SimdPath>(p), &g), scalar)
          << "path " << p << ", gains " << c.left << " " << c.right << ", steps " << c.stepLeft << " " << c.stepRight;
    }
  }
  ChooseSimdPath(FastestSimdPath());
}

// Each path converts the same floats to the same samples, among them the
// halfway cases, the limits, values far beyond them and NaN.
TEST(MixPaths, ConversionGivesTheScalarSamplesOnEveryPath) {
  std::vector<float> area;
  const float special[] = {2.5f, 3.5f, -2.5f, -0.0f, 0.0f, 32767.5f, 32766.5f, -32768.5f, -32767.5f, -40000.0f,
                           100000.0f, 1e30f, -1e30f, __builtin_inff(), -__builtin_inff(), __builtin_nanf("")};
  for (float f : special) area.push_back(f);
  uint32_t seed = 12345;
  while (area.size() < static_cast<size_t>(BLOCK_SAMPLES) + 7) {  // odd, so that every tail runs
    seed = seed * 1664525u + 1013904223u;
    area.push_back(static_cast<float>(static_cast<int32_t>(seed)) / 32768.0f);
  }
  auto convert = [&](SimdPath path) {
    EXPECT_TRUE(ChooseSimdPath(path));
    std::vector<int16_t> out(area.size());
    ConvertArea(area.data(), out.data(), static_cast<int32_t>(area.size()));
    return out;
  };
  std::vector<int16_t> scalar = convert(SIMD_SCALAR);
  EXPECT_EQ(scalar[0], 2);
  EXPECT_EQ(scalar[1], 4);
  EXPECT_EQ(scalar[2], -2);
  EXPECT_EQ(scalar[5], 32767);
  EXPECT_EQ(scalar[9], -32768);
  EXPECT_EQ(scalar[15], 0);  // NaN is silence
  for (int p = SIMD_SSE2; p <= FastestSimdPath(); p++) EXPECT_EQ(convert(static_cast<SimdPath>(p)), scalar) << "path " << p;
  ChooseSimdPath(FastestSimdPath());
}

}  // namespace

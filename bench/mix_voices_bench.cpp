// Speed of MixVoices: 32 sounding voices on 16-bit samples with forward and
// ping-pong loops at steps from 0.25 to 4, mixed a block at a time, with
// fixed gains and with a gain ramp running on every voice. The second
// argument is the frames per call: a whole block, or a short stretch such as
// a tick's end cuts from one, where each call's own costs weigh more.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "mixer/mix_frames.h"
#include "mixer/mix_voice.h"

namespace {

constexpr int VOICES = 32;
constexpr uint32_t SAMPLE_FRAMES = 50000;
constexpr int32_t BLOCK = 884;
constexpr int32_t SHORT_RUN = 100;

struct Bench {
  VoiceSet set;
  std::vector<std::vector<int16_t>> data;
  SampleRecord samples[VOICES]{};
  std::vector<float> block = std::vector<float>(2 * BLOCK);

  Bench() {
    ResetVoiceSet(&set, OUTPUT_RATE);
    uint32_t seed = 1;
    for (int i = 0; i < VOICES; i++) {
      data.emplace_back(SAMPLE_FRAMES + SAMPLE_TAIL_FRAMES);
      for (uint32_t k = 0; k < SAMPLE_FRAMES; k++) {
        seed = seed * 1664525u + 1013904223u;
        data[i][k] = static_cast<int16_t>(seed >> 16);
      }
      SampleRecord& s = samples[i];
      s.data = data[i].data();
      s.length = SAMPLE_FRAMES;
      s.loopKind = i % 2 ? LOOP_PINGPONG : LOOP_FORWARD;
      s.loopStart = 1000 + 37 * i;
      s.loopLength = SAMPLE_FRAMES - 2000 - 37 * i;
      uint32_t end = s.loopStart + s.loopLength;
      data[i][end] = s.loopKind == LOOP_FORWARD ? data[i][s.loopStart] : data[i][end - 1];
      MixVoice& v = set.voices[i];
      v.index = i;
      v.sample = &s;
      uint64_t step = (1ull << 30) + (static_cast<uint64_t>(i) * (15ull << 30)) / (VOICES - 1);  // 0.25 .. 4
      v.stepWhole = static_cast<uint32_t>(step >> 32);
      v.stepFrac = static_cast<uint32_t>(step);
      v.gainLeft = v.lastGainLeft = v.curGainLeft = 20 + i;
      v.gainRight = v.lastGainRight = v.curGainRight = 60 - i;
    }
  }
};

// The first argument is the SimdPath; a path this machine cannot run is skipped.
bool OnPath(benchmark::State& state) {
  if (ChooseSimdPath(static_cast<SimdPath>(state.range(0)))) return true;
  state.SkipWithError("this machine cannot run the path");
  return false;
}

void MixFixedGains(benchmark::State& state) {
  if (!OnPath(state)) return;
  const int32_t frames = static_cast<int32_t>(state.range(1));
  Bench bench;
  for (auto _ : state) {
    MixVoices(&bench.set, bench.block.data(), frames);
    benchmark::DoNotOptimize(bench.block.data());
  }
  state.SetItemsProcessed(state.iterations() * VOICES * frames);
}
// Every path, at each length of call.
void PathsAndLengths(benchmark::internal::Benchmark* b) {
  b->ArgNames({"path", "frames"})->ArgsProduct({{SIMD_SCALAR, SIMD_SSE2, SIMD_AVX2}, {BLOCK, SHORT_RUN}});
}

BENCHMARK(MixFixedGains)->Apply(PathsAndLengths);

void MixWithRamps(benchmark::State& state) {
  if (!OnPath(state)) return;
  const int32_t frames = static_cast<int32_t>(state.range(1));
  Bench bench;
  int32_t flip = 0;
  for (auto _ : state) {
    flip ^= 1;
    for (int i = 0; i < VOICES; i++) bench.set.voices[i].gainLeft = flip ? 100 : 20 + i;  // a new ramp every call
    MixVoices(&bench.set, bench.block.data(), frames);
    benchmark::DoNotOptimize(bench.block.data());
  }
  state.SetItemsProcessed(state.iterations() * VOICES * frames);
}
BENCHMARK(MixWithRamps)->Apply(PathsAndLengths);

}  // namespace

BENCHMARK_MAIN();

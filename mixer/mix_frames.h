// The mixer's inner loop: one run of output frames of one voice, at fixed
// gains or along a ramp, the position wrapping back inside a forward loop.
// It has a vector body per width (SSE2 four frames a step, AVX2 eight) and a
// scalar tail; every frame gets the same single-precision operations in the
// same order on every path, so every path gives the same bits.
#pragma once

#include <cstdint>

// The widths, narrowest first. The conversion to 16 bits follows the same
// choice.
enum SimdPath : int32_t { SIMD_SCALAR, SIMD_SSE2, SIMD_AVX2 };

// The widest path this processor and its system run (AVX2 needs the system
// to keep the 256-bit registers).
SimdPath FastestSimdPath();

// The path in use: the fastest unless one was chosen.
SimdPath ActiveSimdPath();

// Chooses the path the mixer and the conversion use from now on; false, and
// nothing changed, when this machine cannot run it.
bool ChooseSimdPath(SimdPath path);

constexpr int32_t WRAP_NEVER = INT32_MAX;  // a whole position no run reaches

struct FrameRun {
  const int16_t* data;  // the sample's frames, with the guard and tail frames
  uint32_t readable;    // frames of data, the guard and tail frames included
  int64_t position;     // 32.32, of the first frame
  int64_t step;         // 32.32 per output frame, negative moving backward
  int32_t wrapAt;       // a whole position at or past it moves back by wrapBy frames
  int32_t wrapBy;
  float* out;           // count stereo frames to add into
  int32_t count;
};

// Gains during a ramp: after every frame they move on by their steps, a
// chain of single-precision sums; afterwards, the gains after the last frame.
struct RampGains {
  float left, right, stepLeft, stepRight;
};

// Adds the run at fixed gains into its frames; the position after them.
int64_t MixFrames(const FrameRun& run, float left, float right);

// Adds the run, which does not wrap, along a ramp; the position after it.
int64_t MixRampFrames(const FrameRun& run, RampGains* gains);

// MixVoices: resamples every sounding voice with linear interpolation into
// the stereo float area, following loops, stopping voices whose sample has
// ended, and turning every gain change into a ramp of RAMP_FRAMES frames.
#include <emmintrin.h>

#include <cstring>

#include "base/float_numbers.h"
#include "mixer/mix_voice.h"

MixVoice mixVoices[VOICE_COUNT];

namespace {

constexpr float GAIN_SCALE = FloatBits(0x3B808081u);      // 1/255
constexpr float RAMP_SCALE = FloatBits(0x38008081u);      // 1/32640 = 1/(255 × RAMP_FRAMES)
constexpr float FRACTION_SCALE = FloatBits(0x30000000u);  // 2^−31
constexpr int FRACTION_BITS = 32;                         // positions and steps are 32.32

// Positions as signed 32.32 numbers: sample lengths are at most 2^30 frames
// and steps below 2^16 frames, so every sum here fits in 64 bits.
int64_t PositionOf(const MixVoice* v) {
  return static_cast<int64_t>((static_cast<uint64_t>(v->pos) << FRACTION_BITS) | v->posFrac);
}

void SetPosition(MixVoice* v, int64_t p) {
  v->pos = static_cast<uint32_t>(static_cast<uint64_t>(p) >> FRACTION_BITS);
  v->posFrac = static_cast<uint32_t>(p);
}

int64_t FrameUnits(uint64_t frames) { return static_cast<int64_t>(frames << FRACTION_BITS); }

void MakeIdle(MixVoice* v) {
  v->sample = nullptr;
  v->pos = v->posFrac = 0;
}

// The distance, in 32.32, to where the position must turn or wrap: the loop
// end (or the sample's end) moving forward, the loop start moving backward.
int64_t DistanceToTurn(const MixVoice* v, const SampleRecord* s, int64_t position) {
  if (v->backward) return position - FrameUnits(s->loopStart);
  uint64_t end = static_cast<uint64_t>(s->loopStart) + s->loopLength;
  if (v->pos > end) end = s->length;
  return FrameUnits(end) - position;
}

// Output frames until the position reaches or passes the turning point:
// the distance divided by the step, rounded up, on the full 32.32 values.
uint64_t FramesToTurn(int64_t distance, int64_t step) {
  if (step <= 0) return distance == 0 ? 0 : UINT64_MAX;
  uint64_t d = static_cast<uint64_t>(distance);
  uint64_t s = static_cast<uint64_t>(step);
  return d / s + (d % s != 0);
}

// Whether `frames` steps reach the turning point: FramesToTurn ≤ frames,
// asked without its division, which is needed only when the answer is yes.
bool ReachesTurn(int64_t distance, int64_t step, int32_t frames) {
  int64_t reach;
  return __builtin_mul_overflow(step, static_cast<int64_t>(frames), &reach) || reach >= distance;
}

// Starts a ramp toward new target gains, or goes on with the one under way.
// The ramp's remaining length, 0 when none runs.
int32_t SettleRamp(MixVoice* v) {
  if (v->rampFramesLeft != 0 && v->gainLeft == v->lastGainLeft && v->gainRight == v->lastGainRight)
    return v->rampFramesLeft;
  int32_t ramp = 0;
  v->lastGainLeft = v->gainLeft;
  v->lastGainRight = v->gainRight;
  v->rampStepLeft = 0.0f;
  v->rampStepRight = 0.0f;
  if (v->gainLeft != v->curGainLeft) {
    v->rampStepLeft = static_cast<float>(v->gainLeft - v->curGainLeft) * RAMP_SCALE;
    ramp = RAMP_FRAMES;
  }
  if (v->gainRight != v->curGainRight) {
    v->rampStepRight = static_cast<float>(v->gainRight - v->curGainRight) * RAMP_SCALE;
    ramp = RAMP_FRAMES;
  }
  if (ramp > 0) v->rampFramesLeft = ramp;
  return ramp;
}

struct Gains {
  float left, right, stepLeft, stepRight;
};

constexpr int32_t LANES = 4;  // frames per step of the vector loop

// The sample frame at `whole` and the one after it, as one 32-bit word: the
// first in the low half (the sample data is little-endian 16-bit).
inline int32_t FramePair(const int16_t* data, int64_t position) {
  uint32_t whole = static_cast<uint32_t>(static_cast<uint64_t>(position) >> FRACTION_BITS);
  int32_t pair;
  std::memcpy(&pair, data + whole, sizeof pair);
  return pair;
}

inline float Interpolated(const int16_t* data, int64_t position) {
  uint32_t whole = static_cast<uint32_t>(static_cast<uint64_t>(position) >> FRACTION_BITS);
  uint32_t fraction = static_cast<uint32_t>(position);
  int32_t a = data[whole], b = data[whole + 1];
  float t = static_cast<float>(fraction >> 1) * FRACTION_SCALE;
  return static_cast<float>(a) + static_cast<float>(b - a) * t;
}

// Mixes count frames from position on with the gains g; returns the
// position after them. During a ramp the gains move on by their steps after
// every frame, a chain of single-precision sums; it runs through the vector
// body four sums at a time beside the mixing, the left and right gains side
// by side in one vector. Each frame gets exactly the operations of
// Interpolated and one product and sum per channel; the vector body does
// them for LANES frames at once, lane by lane in single precision, so the
// bits are those of the scalar tail.
template <bool RAMPING>
int64_t MixFrames(const int16_t* data, int64_t position, int64_t step, float* out, int32_t count, Gains* g) {
  const uint32_t fractionStep = static_cast<uint32_t>(step);  // fractions wrap as the low words of positions
  __m128i fractions = _mm_setr_epi32(static_cast<int32_t>(position), static_cast<int32_t>(position + step),
                                     static_cast<int32_t>(position + 2 * step),
                                     static_cast<int32_t>(position + 3 * step));
  const __m128i fractionsStep = _mm_set1_epi32(static_cast<int32_t>(fractionStep * LANES));
  const __m128 fractionScale = _mm_set1_ps(FRACTION_SCALE);
  const __m128i takeFirst = _mm_set1_epi32(1);                // a × 1 + b × 0
  const __m128i takeDifference = _mm_set1_epi32(0x0001FFFF);  // a × −1 + b × 1
  __m128 gains = _mm_setr_ps(g->left, g->right, g->left, g->right);  // L R L R; a ramp steps the low pair
  const __m128 gainSteps = _mm_setr_ps(g->stepLeft, g->stepRight, 0.0f, 0.0f);
  int32_t k = 0;
  for (; k + LANES <= count; k += LANES, out += 2 * LANES) {
    __m128i pairs = _mm_setr_epi32(FramePair(data, position), FramePair(data, position + step),
                                   FramePair(data, position + 2 * step), FramePair(data, position + 3 * step));
    position += LANES * step;
    __m128i first = _mm_madd_epi16(pairs, takeFirst);            // a
    __m128i difference = _mm_madd_epi16(pairs, takeDifference);  // b − a
    __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fractions, 1)), fractionScale);
    fractions = _mm_add_epi32(fractions, fractionsStep);
    __m128 value = _mm_add_ps(_mm_cvtepi32_ps(first), _mm_mul_ps(_mm_cvtepi32_ps(difference), t));
    __m128 gains01 = gains, gains23 = gains;  // L R L R for frames 0, 1 and for frames 2, 3
    if (RAMPING) {
      __m128 second = _mm_add_ps(gains, gainSteps);
      __m128 third = _mm_add_ps(second, gainSteps);
      __m128 fourth = _mm_add_ps(third, gainSteps);
      gains01 = _mm_movelh_ps(gains, second);
      gains23 = _mm_movelh_ps(third, fourth);
      gains = _mm_add_ps(fourth, gainSteps);
    }
    __m128 low = _mm_mul_ps(_mm_unpacklo_ps(value, value), gains01);
    __m128 high = _mm_mul_ps(_mm_unpackhi_ps(value, value), gains23);
    _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), low));
    _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), high));
  }
  g->left = _mm_cvtss_f32(gains);
  g->right = _mm_cvtss_f32(_mm_shuffle_ps(gains, gains, 1));
  for (; k < count; k++, out += 2) {
    float value = Interpolated(data, position);
    out[0] += value * g->left;
    out[1] += value * g->right;
    position += step;
    if (RAMPING) {
      g->left += g->stepLeft;
      g->right += g->stepRight;
    }
  }
  return position;
}

// Mixes count frames with the gains g, which move on by their steps after
// every frame during a ramp; returns the position after them. Fixed gains of
// 0 would only add zeros, which leave every sum of a mix that starts at +0
// as it is: only the position moves.
int64_t MixRun(const int16_t* data, int64_t position, int64_t step, float* out, int32_t count, Gains* g,
               bool ramping) {
  if (ramping) return MixFrames<true>(data, position, step, out, count, g);
  if (g->left == 0.0f && g->right == 0.0f) return position + count * step;
  return MixFrames<false>(data, position, step, out, count, g);
}

// Reflects a position that has run past an end of a ping-pong loop back into
// it, a unit of 2^−32 short of the exact mirror image. Whole round trips are
// taken off first, so a step much longer than the loop costs no more.
int64_t ReflectIntoLoop(MixVoice* v, const SampleRecord* s, int64_t p) {
  int64_t start = FrameUnits(s->loopStart);
  int64_t end = FrameUnits(static_cast<uint64_t>(s->loopStart) + s->loopLength);
  int64_t length = end - start;
  int64_t beyond = v->backward ? start - p : p - end;
  if (beyond / 2 >= length) beyond %= 2 * length;
  p = v->backward ? start - beyond : end + beyond;
  bool atStart = v->backward != 0;
  do {
    if (atStart) {
      p = start + (start - p - 1);
      v->backward = 0;
    } else {
      p = end - (p - end) - 1;
      v->backward = 1;
    }
    atStart = p < start;
  } while (p < start || p >= end);
  return p;
}

// The voice has reached its turning point: wrap, reflect or stop.
void TurnAtEnd(MixVoice* v, const SampleRecord* s) {
  switch (s->loopKind) {
    case LOOP_FORWARD: {
      uint64_t end = static_cast<uint64_t>(s->loopStart) + s->loopLength;
      if (v->pos >= end) v->pos = static_cast<uint32_t>(s->loopStart + (v->pos - s->loopStart) % s->loopLength);
      break;
    }
    case LOOP_PINGPONG:
      SetPosition(v, ReflectIntoLoop(v, s, PositionOf(v)));
      break;
    default:  // no loop, and the blank sample
      MakeIdle(v);
      break;
  }
}

void MixOneVoice(MixVoice* v, float* out, int32_t frames) {
  int32_t remaining = frames;
  while (remaining > 0 && v->sample != nullptr) {
    const SampleRecord* s = v->sample;
    int64_t position = PositionOf(v);
    int64_t distance = DistanceToTurn(v, s, position);
    if (distance < 0) {  // only a position outside the sample gets here: never read there
      MakeIdle(v);
      return;
    }
    int64_t step = FrameUnits(v->stepWhole) | v->stepFrac;
    int32_t count = remaining;
    bool ends = false;
    if (ReachesTurn(distance, step, count)) {
      count = static_cast<int32_t>(FramesToTurn(distance, step));
      ends = true;
    }
    int32_t untilTurn = count;
    int32_t ramp = SettleRamp(v);
    if (ramp > 0 && count > ramp) count = ramp;
    Gains g;
    if (ramp > 0) {
      g = {static_cast<float>(v->curGainLeft) * GAIN_SCALE, static_cast<float>(v->curGainRight) * GAIN_SCALE,
           v->rampStepLeft, v->rampStepRight};
    } else {
      g = {static_cast<float>(v->gainLeft) * GAIN_SCALE, static_cast<float>(v->gainRight) * GAIN_SCALE, 0, 0};
    }
    if (v->backward) step = -step;
    SetPosition(v, MixRun(s->data, position, step, out, count, &g, ramp > 0));
    out += 2 * count;
    remaining -= count;
    if (ramp > 0) {
      if (count > 0) {
        v->curGainLeft = static_cast<int32_t>(RoundHalfEven(g.left / GAIN_SCALE));
        v->curGainRight = static_cast<int32_t>(RoundHalfEven(g.right / GAIN_SCALE));
      }
      v->rampFramesLeft -= count;
      if (v->rampFramesLeft == 0) {
        v->rampStepLeft = v->rampStepRight = 0.0f;
        v->curGainLeft = v->gainLeft;
        v->curGainRight = v->gainRight;
      }
      if (count < untilTurn) continue;  // the ramp, not the turning point, ended this chunk
    }
    if (ends) TurnAtEnd(v, s);
  }
}

}  // namespace

void MixVoices(float* destination, int32_t frames) {
  for (int i = 0; i < VOICE_COUNT; i++)
    if (mixVoices[i].sample != nullptr) MixOneVoice(&mixVoices[i], destination, frames);
}

// MixFrames on three paths. A frame at position p (32.32) reads sample
// frames a = p's whole part and b = the one after it, takes t = (p's
// fraction >> 1) × 2^−31 and adds (a + (b − a) × t) × gain into each side.
// The vector bodies do exactly that for four or eight frames at once, lane
// by lane in single precision; the scalar tail does the frames left over.
#include "mixer/mix_frames.h"

// On x86 the processor is asked what it runs; in WebAssembly the SSE2
// intrinsics are Emscripten's, over its 128-bit vectors.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "base/float_numbers.h"

namespace {

constexpr float FRACTION_SCALE = FloatBits(0x30000000u);  // 2^−31
constexpr int FRACTION_BITS = 32;
constexpr int32_t SSE2_FRAMES = 4;  // frames per step of each vector body

SimdPath chosenPath = SIMD_SCALAR;
bool pathChosen = false;

int32_t WholeOf(int64_t p) { return static_cast<int32_t>(static_cast<uint64_t>(p) >> FRACTION_BITS); }
uint32_t FractionOf(int64_t p) { return static_cast<uint32_t>(p); }

// One output frame on: the step, and back by wrapBy frames at wrapAt.
inline int64_t Stepped(int64_t p, const FrameRun& run) {
  p += run.step;
  if (WholeOf(p) >= run.wrapAt) p -= static_cast<int64_t>(static_cast<uint64_t>(run.wrapBy) << FRACTION_BITS);
  return p;
}

inline float Interpolated(const int16_t* data, int64_t p) {
  uint32_t whole = static_cast<uint32_t>(WholeOf(p));
  int32_t a = data[whole], b = data[whole + 1];
  float t = static_cast<float>(FractionOf(p) >> 1) * FRACTION_SCALE;
  return static_cast<float>(a) + static_cast<float>(b - a) * t;
}

// Frames k to `end` of the run, one at a time, from position p; during a
// ramp the gains move on after every frame.
template <bool RAMPING>
inline int64_t MixTail(const FrameRun& run, int32_t k, int32_t end, int64_t p, RampGains* g) {
  float* out = run.out + 2 * k;
  for (; k < end; k++, out += 2) {
    float value = Interpolated(run.data, p);
    out[0] += value * g->left;
    out[1] += value * g->right;
    p = Stepped(p, run);
    if (RAMPING) {
      g->left += g->stepLeft;
      g->right += g->stepRight;
    }
  }
  return p;
}

// The sample frame at p's whole part and the one after it, as one 32-bit
// word: the first in the low half (the sample data is little-endian 16-bit).
inline int32_t FramePair(const int16_t* data, int64_t p) {
  int32_t pair;
  std::memcpy(&pair, data + static_cast<uint32_t>(WholeOf(p)), sizeof pair);
  return pair;
}

// Frames from position p on that lie before wrapAt: at least 1, since p does.
int32_t FramesBeforeWrap(const FrameRun& run, int64_t p, int32_t most) {
  if (run.wrapAt == WRAP_NEVER || run.step <= 0) return most;
  uint64_t distance = static_cast<uint64_t>(static_cast<int64_t>(static_cast<uint64_t>(run.wrapAt) << FRACTION_BITS) - p);
  uint64_t step = static_cast<uint64_t>(run.step);
  uint64_t frames = distance / step + (distance % step != 0);
  return frames < static_cast<uint64_t>(most) ? static_cast<int32_t>(frames) : most;
}

// `frames` frames (a multiple of four) from frame k on, none of them past a
// wrap, four at a time; the position after them. During a ramp the gains
// step inside the loop, the same chain of sums the frame loop makes, the
// left and right side by side in one vector, four sums a step.
template <bool RAMPING>
int64_t Sse2Stretch(const FrameRun& run, int32_t k, int32_t frames, int64_t p, RampGains* g) {
  const int16_t* data = run.data;
  const int64_t step = run.step;
  __m128i fraction = _mm_setr_epi32(static_cast<int32_t>(p), static_cast<int32_t>(p + step),
                                    static_cast<int32_t>(p + 2 * step), static_cast<int32_t>(p + 3 * step));
  const __m128i fractionStride = _mm_set1_epi32(static_cast<int32_t>(SSE2_FRAMES * step));
  const __m128 fractionScale = _mm_set1_ps(FRACTION_SCALE);
  const __m128i takeFirst = _mm_set1_epi32(1);                // a × 1 + b × 0
  const __m128i takeDifference = _mm_set1_epi32(0x0001FFFF);  // a × −1 + b × 1
  __m128 gains = _mm_setr_ps(g->left, g->right, g->left, g->right);  // a ramp steps the low pair
  const __m128 gainSteps = _mm_setr_ps(g->stepLeft, g->stepRight, 0.0f, 0.0f);
  float* out = run.out + 2 * k;
  for (int32_t j = 0; j < frames; j += SSE2_FRAMES, out += 2 * SSE2_FRAMES) {
    __m128i pairs = _mm_setr_epi32(FramePair(data, p), FramePair(data, p + step), FramePair(data, p + 2 * step),
                                   FramePair(data, p + 3 * step));
    p += SSE2_FRAMES * step;
    __m128i first = _mm_madd_epi16(pairs, takeFirst);
    __m128i difference = _mm_madd_epi16(pairs, takeDifference);
    __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fraction, 1)), fractionScale);
    fraction = _mm_add_epi32(fraction, fractionStride);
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
  if (RAMPING) {
    g->left = _mm_cvtss_f32(gains);
    g->right = _mm_cvtss_f32(_mm_shuffle_ps(gains, gains, 1));
  }
  return p;
}

// Stretches between wraps, each four frames a step and the rest one at a
// time; the frame whose step crosses wrapAt moves back by wrapBy.
template <bool RAMPING>
int64_t MixSse2(const FrameRun& run, RampGains* g) {
  int64_t p = run.position;
  int32_t k = 0;
  while (k < run.count) {
    int32_t straight = FramesBeforeWrap(run, p, run.count - k);
    int32_t vector = straight - straight % SSE2_FRAMES;
    p = Sse2Stretch<RAMPING>(run, k, vector, p, g);
    if (WholeOf(p) >= run.wrapAt) p -= static_cast<int64_t>(static_cast<uint64_t>(run.wrapBy) << FRACTION_BITS);
    p = MixTail<RAMPING>(run, k + vector, k + straight, p, g);
    k += straight;
  }
  return p;
}

// The AVX2 body is built for 64-bit x86 only: the 32-bit program must stay
// within its size, and SSE2 is its floor.
#if defined(__x86_64__)
#define MIX_AVX2 1

constexpr int32_t AVX2_FRAMES = 8;
constexpr int32_t AVX2_SHORTEST = 4 * AVX2_FRAMES;  // shorter runs cost less on the narrower path
constexpr uint32_t SIGN_BIT = 0x80000000u;

constexpr int32_t WINDOW_LAST_PAIR = 6;    // a window of eight sample frames holds pairs starting at 0–6
constexpr int32_t WIDE_WINDOW_SHIFT = 6;   // the second window begins 6 frames on
constexpr int64_t WIDE_WINDOW_END = 14;    // frames read from the furthest position on, the second window's end

// A ramp's chain of gains, g[i + 1] = g[i] + step rounded to single
// precision, eight frames at a time without waiting on each sum. While g[i]
// and the exact sum stay in one binade [2^e, 2^(e+1)), whose numbers are the
// multiples of u = 2^(e−23), the rounded sum is g[i] plus the step rounded to
// a multiple of u, the same for every frame there (unless the step lies
// exactly halfway between two multiples, when the rounding to even depends on
// g[i]). So rate = (g + step) − g, taken once per binade, gives the next
// gains as g + k × rate, sums without rounding, for as many frames as the
// chain stays in the binade (above 2^e itself when falling, so that no exact
// sum dips below it); that count is found in integers, on the significands.
// The AVX2 body takes ramps along it; the narrower bodies keep the plain
// chain, which gives the same bits.

constexpr int MANTISSA_BITS = 23;
constexpr uint32_t MANTISSA = 0x007FFFFFu;
constexpr uint32_t SIGNIFICAND_LOWEST = 0x800000;  // 2^e, the binade's first number
constexpr uint32_t SIGNIFICAND_HIGHEST = 0xFFFFFF;
constexpr int64_t FRAMES_UNLIMITED = INT32_MAX;

// Whether the step lies exactly halfway between two multiples of the unit of
// the binade of exponent bits gainExponent: its lowest set bit is half that unit.
bool HalfwayStep(uint32_t gainExponent, float step) {
  uint32_t s = BitsAs<uint32_t>(step) & ~SIGN_BIT;
  uint32_t stepExponent = s >> MANTISSA_BITS;
  uint32_t significand = stepExponent != 0 ? (s & MANTISSA) | (MANTISSA + 1) : s;
  uint32_t lowestBit = (stepExponent != 0 ? stepExponent : 1) + static_cast<uint32_t>(__builtin_ctz(significand));
  return lowestBit + 1 == gainExponent;
}

// How many frames on from gain the chain is gain + k × *rate, k = 1, 2, ...
int64_t FramesInBinade(float gain, float step, float* rate) {
  uint32_t bits = BitsAs<uint32_t>(gain);
  uint32_t exponent = bits >> MANTISSA_BITS;  // with the sign bit: out of range for a negative gain
  *rate = 0.0f;
  if (step == 0.0f) return exponent < 0x100 ? FRAMES_UNLIMITED : 0;
  if (exponent == 0 || exponent >= 0xFF || HalfwayStep(exponent, step)) return 0;
  float next = gain + step;
  uint32_t nextBits = BitsAs<uint32_t>(next);
  if (nextBits >> MANTISSA_BITS != exponent) return 0;
  *rate = next - gain;
  // Significands below 2^24: 32-bit division, which costs less than 64-bit.
  uint32_t from = (bits & MANTISSA) | SIGNIFICAND_LOWEST;
  uint32_t to = (nextBits & MANTISSA) | SIGNIFICAND_LOWEST;
  if (to == from) return FRAMES_UNLIMITED;  // a sum that gives the gain back gives it back for ever
  if (step > 0.0f) return (SIGNIFICAND_HIGHEST - from) / (to - from);
  return (from - SIGNIFICAND_LOWEST - 1) / (from - to);
}

// The gains of a ramp's steps of eight frames, L R L R ... for frames 0–3
// and for 4–7, along the progression while it lasts and along the chain of
// sums between.
struct RampLanes {
  __m256 next;         // the gains of the next step's first frame, in every pair
  __m256 rateLow;      // the rates × 0, 0, 1, 1, 2, 2, 3, 3
  __m256 rateHigh;     //   × 4, 4, 5, 5, 6, 6, 7, 7
  __m256 rate8;        //   × 8
  int32_t steps;       // steps left along the progression
  float stepLeft, stepRight;

  __attribute__((target("avx2"))) void Start() {
    float left, right;
    float gainLeft = _mm256_cvtss_f32(next);
    float gainRight = _mm256_cvtss_f32(_mm256_shuffle_ps(next, next, 1));
    int64_t frames = std::min(FramesInBinade(gainLeft, stepLeft, &left), FramesInBinade(gainRight, stepRight, &right));
    steps = static_cast<int32_t>(frames / AVX2_FRAMES);
    __m256 rate = _mm256_setr_ps(left, right, left, right, left, right, left, right);
    rateLow = _mm256_mul_ps(rate, _mm256_setr_ps(0, 0, 1, 1, 2, 2, 3, 3));
    rateHigh = _mm256_mul_ps(rate, _mm256_setr_ps(4, 4, 5, 5, 6, 6, 7, 7));
    rate8 = _mm256_mul_ps(rate, _mm256_set1_ps(8));
  }

  __attribute__((target("avx2"))) void Take(__m256* low, __m256* high) {
    if (steps > 0) {
      steps--;
      *low = _mm256_add_ps(next, rateLow);
      *high = _mm256_add_ps(next, rateHigh);
      next = _mm256_add_ps(next, rate8);
      return;
    }
    __m128 g[AVX2_FRAMES + 1];  // frame j's gains in each pair
    const __m128 by = _mm_setr_ps(stepLeft, stepRight, stepLeft, stepRight);
    g[0] = _mm256_castps256_ps128(next);
    for (int32_t j = 0; j < AVX2_FRAMES; j++) g[j + 1] = _mm_add_ps(g[j], by);
    *low = _mm256_set_m128(_mm_movelh_ps(g[2], g[3]), _mm_movelh_ps(g[0], g[1]));
    *high = _mm256_set_m128(_mm_movelh_ps(g[6], g[7]), _mm_movelh_ps(g[4], g[5]));
    next = _mm256_set_m128(g[AVX2_FRAMES], g[AVX2_FRAMES]);
    Start();
  }
};

// Eight sample frames from `low` in the lower half, eight from `high` in the upper.
__attribute__((target("avx2"))) inline __m256i Window(const int16_t* low, const int16_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Eight frames a step at fixed gains or along a ramp's progression, lane j
// holding frame j: lanes 0–3 are frames 0–3 of the step from its first
// position p, lanes 4–7 frames 0–3 from p + 4 steps. Only the fractions are
// kept per lane; a lane's whole part is its half's whole part plus an offset
// that follows from its fraction alone: h steps (h = 0..3) add h × the
// step's whole part and the whole part of h × its fraction, and one more
// when the fraction wrapped, that is when it came out below the fraction
// part of h steps. For steps of up to 4 frames forward or 2 backward the
// pairs of a half lie within sixteen or eight sample frames from its lowest
// position and are picked out of them by byte shuffles; otherwise they are
// gathered. In a step of eight frames that crosses a wrap, the lanes at and
// past it go back by the loop length (for a loop shorter than eight steps,
// its positions are taken one by one). How the pairs are found is settled
// once for each stretch of steps before a wrap, so that a step does only its
// own work.
enum PairFetch { PAIRS_FORWARD, PAIRS_BACKWARD, PAIRS_WIDE, PAIRS_GATHERED };

// What every step of a run shares.
struct Avx2Run {
  const int16_t* data;
  int64_t step;
  int64_t lowest;  // from a half's position to its lowest frame's
  __m256i flippedPart;
  __m256i wholePart;
  __m256i forwardPicks;  // moving forward, the byte picks of lanes whose fraction did not wrap
  __m256i fractionStride;
  __m256 gains;    // the fixed gains, L R in every pair
};

// Interpolates the eight frames from their pairs and fractions and adds
// them, each times its gains, into out.
__attribute__((target("avx2"), always_inline)) inline void MixEight(__m256i pairs, __m256i fraction, __m256 gainsLow,
                                                                    __m256 gainsHigh, float* out) {
  __m256i first = _mm256_madd_epi16(pairs, _mm256_set1_epi32(1));                // a × 1 + b × 0
  __m256i difference = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x0001FFFF));  // a × −1 + b × 1
  __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fraction, 1)), _mm256_set1_ps(FRACTION_SCALE));
  __m256 value = _mm256_add_ps(_mm256_cvtepi32_ps(first), _mm256_mul_ps(_mm256_cvtepi32_ps(difference), t));
  __m256 low = _mm256_permutevar8x32_ps(value, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));  // frames 0–3, each twice
  __m256 high = _mm256_permutevar8x32_ps(value, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
  _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), _mm256_mul_ps(low, gainsLow)));
  _mm256_storeu_ps(out + AVX2_FRAMES, _mm256_add_ps(_mm256_loadu_ps(out + AVX2_FRAMES), _mm256_mul_ps(high, gainsHigh)));
}

// All ones in the lanes whose fraction wrapped, which are one frame further on.
__attribute__((target("avx2"), always_inline)) inline __m256i WrappedLanes(const Avx2Run& r, __m256i fraction) {
  const __m256i signBit = _mm256_set1_epi32(static_cast<int32_t>(SIGN_BIT));
  return _mm256_cmpgt_epi32(r.flippedPart, _mm256_xor_si256(fraction, signBit));
}

// Each lane's whole part beyond its half's, from the lanes' fractions.
__attribute__((target("avx2"), always_inline)) inline __m256i LaneOffsets(const Avx2Run& r, __m256i fraction) {
  return _mm256_sub_epi32(r.wholePart, WrappedLanes(r, fraction));
}

// The byte shuffle that picks each lane's pair, two bytes a frame, out of a
// window that begins at its half's lowest frame.
__attribute__((target("avx2"), always_inline)) inline __m256i PairPicks(__m256i offset) {
  const __m256i spreadByte = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12,
                                              0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m256i pairBytes = _mm256_set1_epi32(0x03020100);
  return _mm256_add_epi32(_mm256_shuffle_epi8(_mm256_add_epi32(offset, offset), spreadByte), pairBytes);
}

// The whole parts of the eight frames from p, unwrapped.
__attribute__((target("avx2"), always_inline)) inline __m256i LaneWholes(const Avx2Run& r, int64_t p, __m256i fraction) {
  int64_t half = p + (AVX2_FRAMES / 2) * r.step;
  __m256i base = _mm256_setr_epi32(WholeOf(p), WholeOf(p), WholeOf(p), WholeOf(p), WholeOf(half), WholeOf(half),
                                   WholeOf(half), WholeOf(half));
  return _mm256_add_epi32(base, LaneOffsets(r, fraction));
}

// Mixes one step's eight frames from their pairs, at the ramp's gains or the
// fixed ones, and moves the fractions on.
template <bool RAMPING>
__attribute__((target("avx2"), always_inline)) inline void MixStep(const Avx2Run& r, __m256i pairs, __m256i* fraction,
                                                                   float* out, RampLanes* ramp) {
  __m256 gainsLow = r.gains, gainsHigh = r.gains;
  if (RAMPING) ramp->Take(&gainsLow, &gainsHigh);
  MixEight(pairs, *fraction, gainsLow, gainsHigh, out);
  *fraction = _mm256_add_epi32(*fraction, r.fractionStride);
}

// `steps` steps from position p, none of whose frames wraps; the position after them.
template <PairFetch FETCH, bool RAMPING>
__attribute__((target("avx2"))) int64_t Avx2Steps(const Avx2Run& r, int32_t steps, int64_t p, __m256i* fraction,
                                                  float* out, RampLanes* ramp) {
  const __m256i nextFrameBytes = _mm256_set1_epi8(2);
  const __m256i shiftBytes = _mm256_set1_epi8(2 * WIDE_WINDOW_SHIFT);
  const __m256i lastInWindow = _mm256_set1_epi32(WINDOW_LAST_PAIR);
  const int* pairsAt = reinterpret_cast<const int*>(r.data);
  for (float* const end = out + 2 * AVX2_FRAMES * static_cast<int64_t>(steps); out != end; out += 2 * AVX2_FRAMES) {
    __m256i pairs;
    if (FETCH == PAIRS_GATHERED) {
      pairs = _mm256_i32gather_epi32(pairsAt, LaneWholes(r, p, *fraction), 2);
    } else {
      int64_t half = p + (AVX2_FRAMES / 2) * r.step;
      const int16_t* low = r.data + static_cast<uint32_t>(WholeOf(p + r.lowest));
      const int16_t* high = r.data + static_cast<uint32_t>(WholeOf(half + r.lowest));
      __m256i offset, picks;
      if (FETCH == PAIRS_FORWARD) {  // a wrapped lane's pair is two bytes on
        picks = _mm256_add_epi8(r.forwardPicks, _mm256_and_si256(WrappedLanes(r, *fraction), nextFrameBytes));
      } else {
        offset = LaneOffsets(r, *fraction);
        if (FETCH == PAIRS_BACKWARD) offset = _mm256_sub_epi32(offset, _mm256_shuffle_epi32(offset, 0xFF));  // from the lowest frame
        picks = PairPicks(offset);
      }
      pairs = _mm256_shuffle_epi8(Window(low, high), picks);
      if (FETCH == PAIRS_WIDE) {
        __m256i further = _mm256_shuffle_epi8(Window(low + WIDE_WINDOW_SHIFT, high + WIDE_WINDOW_SHIFT),
                                              _mm256_sub_epi8(picks, shiftBytes));
        pairs = _mm256_blendv_epi8(pairs, further, _mm256_cmpgt_epi32(offset, lastInWindow));
      }
    }
    p += AVX2_FRAMES * r.step;
    MixStep<RAMPING>(r, pairs, fraction, out, ramp);
  }
  return p;
}

// Steps of eight frames from p on before one whose frames reach `limit`
// (32.32), for a step above 0; `before` frames of a step count, from its first.
int32_t StepsBefore(int64_t limit, int64_t p, int64_t step, int32_t before) {
  int64_t room = limit - p - before * step;
  if (room <= 0) return 0;
  int64_t stride = AVX2_FRAMES * step;
  int64_t steps = room / stride + (room % stride != 0);
  return steps < INT32_MAX ? static_cast<int32_t>(steps) : INT32_MAX;
}

template <bool RAMPING>
__attribute__((target("avx2"))) int64_t MixAvx2(const FrameRun& run, RampGains* g) {
  const int64_t step = run.step;
  const uint32_t stepFraction = static_cast<uint32_t>(step);
  const int32_t stepWhole = static_cast<int32_t>(static_cast<uint64_t>(step) >> FRACTION_BITS);
  alignas(32) uint32_t partFraction[AVX2_FRAMES];  // of h steps, h = lane mod 4
  alignas(32) int32_t partWhole[AVX2_FRAMES];
  alignas(32) uint32_t firstFraction[AVX2_FRAMES];  // of j steps
  for (int32_t j = 0; j < AVX2_FRAMES; j++) {
    uint64_t h = static_cast<uint64_t>(j % 4);
    uint64_t fractions = h * stepFraction;
    partFraction[j] = static_cast<uint32_t>(fractions);
    partWhole[j] = static_cast<int32_t>(h) * stepWhole + static_cast<int32_t>(fractions >> FRACTION_BITS);
    firstFraction[j] = static_cast<uint32_t>(run.position) + static_cast<uint32_t>(j) * stepFraction;
  }
  Avx2Run r;
  r.data = run.data;
  r.step = step;
  r.flippedPart = _mm256_xor_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(partFraction)),
                                   _mm256_set1_epi32(static_cast<int32_t>(SIGN_BIT)));
  r.wholePart = _mm256_load_si256(reinterpret_cast<const __m256i*>(partWhole));
  r.forwardPicks = PairPicks(r.wholePart);
  r.fractionStride = _mm256_set1_epi32(static_cast<int32_t>(AVX2_FRAMES * stepFraction));
  r.gains = _mm256_setr_ps(g->left, g->right, g->left, g->right, g->left, g->right, g->left, g->right);
  __m256i fraction = _mm256_load_si256(reinterpret_cast<const __m256i*>(firstFraction));
  RampLanes ramp;
  if (RAMPING) {
    ramp.next = r.gains;
    ramp.stepLeft = g->stepLeft;
    ramp.stepRight = g->stepRight;
    ramp.Start();
  }
  // Steps up to 2 frames either way: a half's pairs start at sample frames
  // 0–6 of the eight at its lowest position. Up to 4: at 0–12, taken from the
  // eight at its position (0–6) or the eight from 6 on (7–12), where the
  // latter lie within the data.
  const bool narrow = step >= -static_cast<int64_t>(2ull << FRACTION_BITS) && step <= static_cast<int64_t>(2ull << FRACTION_BITS);
  const bool wide = !narrow && step >= 0 && step <= static_cast<int64_t>(4ull << FRACTION_BITS);
  const PairFetch fetch = narrow ? (step < 0 ? PAIRS_BACKWARD : PAIRS_FORWARD) : PAIRS_GATHERED;
  r.lowest = step < 0 ? (AVX2_FRAMES / 2 - 1) * step : 0;
  // The first half position whose second window would reach past the data.
  const int64_t wideEnd = static_cast<int64_t>(static_cast<uint64_t>(run.readable - WIDE_WINDOW_END + 1) << FRACTION_BITS);
  const bool wraps = run.wrapAt != WRAP_NEVER && step > 0;
  const int64_t wrapPosition = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(run.wrapAt)) << FRACTION_BITS);
  const int64_t wrapBack = static_cast<int64_t>(static_cast<uint64_t>(run.wrapBy) << FRACTION_BITS);
  const int32_t count = run.count;
  int64_t p = run.position;
  int32_t k = 0;
  while (count - k >= AVX2_FRAMES) {
    float* out = run.out + 2 * k;
    int32_t steps = (count - k) / AVX2_FRAMES;
    if (wraps) steps = std::min(steps, StepsBefore(wrapPosition, p, step, AVX2_FRAMES - 1));
    if (steps == 0) {  // this step wraps
      __m256i whole;
      if (AVX2_FRAMES * step <= wrapBack) {  // once at most: back by wrapBy from the lane that reaches wrapAt
        whole = LaneWholes(r, p, fraction);
        __m256i wrapped = _mm256_cmpgt_epi32(whole, _mm256_set1_epi32(run.wrapAt - 1));
        whole = _mm256_sub_epi32(whole, _mm256_and_si256(wrapped, _mm256_set1_epi32(run.wrapBy)));
        p += AVX2_FRAMES * step;
        if (p >= wrapPosition) p -= wrapBack;
      } else {  // its positions one by one
        alignas(32) int32_t wholes[AVX2_FRAMES];
        for (int32_t j = 0; j < AVX2_FRAMES; j++, p = Stepped(p, run)) wholes[j] = WholeOf(p);
        whole = _mm256_load_si256(reinterpret_cast<const __m256i*>(wholes));
      }
      __m256i pairs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(run.data), whole, 2);
      MixStep<RAMPING>(r, pairs, &fraction, out, &ramp);
      k += AVX2_FRAMES;
      continue;
    }
    int32_t wideSteps = wide && run.readable >= WIDE_WINDOW_END ? StepsBefore(wideEnd, p, step, AVX2_FRAMES / 2) : 0;
    if (wideSteps > 0) {
      steps = std::min(steps, wideSteps);
      p = Avx2Steps<PAIRS_WIDE, RAMPING>(r, steps, p, &fraction, out, &ramp);
    } else if (fetch == PAIRS_FORWARD) {
      p = Avx2Steps<PAIRS_FORWARD, RAMPING>(r, steps, p, &fraction, out, &ramp);
    } else if (fetch == PAIRS_BACKWARD) {
      p = Avx2Steps<PAIRS_BACKWARD, RAMPING>(r, steps, p, &fraction, out, &ramp);
    } else {
      p = Avx2Steps<PAIRS_GATHERED, RAMPING>(r, steps, p, &fraction, out, &ramp);
    }
    if (p >= wrapPosition) p -= wrapBack;
    k += steps * AVX2_FRAMES;
  }
  if (RAMPING) {
    g->left = _mm256_cvtss_f32(ramp.next);
    g->right = _mm256_cvtss_f32(_mm256_shuffle_ps(ramp.next, ramp.next, 1));
  }
  return MixTail<RAMPING>(run, k, count, p, g);
}

#endif

bool RunsAvx2() {
#ifndef MIX_AVX2
  return false;
#else
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
  uint32_t kept, high;
  __asm__("xgetbv" : "=a"(kept), "=d"(high) : "c"(0));
  const uint32_t sseAndAvxState = 6;  // the system saves the 128- and 256-bit registers
  if ((kept & sseAndAvxState) != sseAndAvxState) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
#endif
}

}  // namespace

SimdPath FastestSimdPath() { return RunsAvx2() ? SIMD_AVX2 : SIMD_SSE2; }

SimdPath ActiveSimdPath() {
  if (!pathChosen) {
    chosenPath = FastestSimdPath();
    pathChosen = true;
  }
  return chosenPath;
}

bool ChooseSimdPath(SimdPath path) {
  if (path > FastestSimdPath() || path < SIMD_SCALAR) return false;
  chosenPath = path;
  pathChosen = true;
  return true;
}

namespace {

// The run on the active path: the AVX2 body for runs long enough to gain
// from it, the SSE2 one for the rest, or the frame loop.
template <bool RAMPING>
int64_t MixOnActivePath(const FrameRun& run, RampGains* g) {
  switch (ActiveSimdPath()) {
#ifdef MIX_AVX2
    case SIMD_AVX2:
      if (run.count >= AVX2_SHORTEST) return MixAvx2<RAMPING>(run, g);
      return MixSse2<RAMPING>(run, g);
#endif
    case SIMD_SSE2:
      return MixSse2<RAMPING>(run, g);
    default:
      return MixTail<RAMPING>(run, 0, run.count, run.position, g);
  }
}

}  // namespace

int64_t MixFrames(const FrameRun& run, float left, float right) {
  RampGains fixed{left, right, 0.0f, 0.0f};
  return MixOnActivePath<false>(run, &fixed);
}

int64_t MixRampFrames(const FrameRun& run, RampGains* gains) { return MixOnActivePath<true>(run, gains); }

// The mix's floats to 16-bit samples, on the widest path the processor runs
// (the same bits on every path): an object of its own, which the engine's
// renders share with the device's ring without the device.
#include "player/convert_area.h"

#include <immintrin.h>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "mixer/mix_frames.h"

namespace {

constexpr float SAMPLE_TOP = 32767.0f;
constexpr float SAMPLE_BOTTOM = -32768.0f;
constexpr int32_t VECTOR_SAMPLES = 8;  // samples per step: two vectors of four floats, one of eight shorts

// Clamping before rounding to the nearest (ties to even) gives the same
// result as after, since both limits are whole numbers. No mix makes a NaN;
// if one came, it would be silence.
float Limited(float value) {
  if (value > SAMPLE_TOP) value = SAMPLE_TOP;
  if (value < SAMPLE_BOTTOM) value = SAMPLE_BOTTOM;
  if (value != value) value = 0.0f;
  return value;
}

// The same for four values: a NaN is masked to 0 first, since the limits
// would not hold it back.
__m128 Limited(__m128 values) {
  values = _mm_and_ps(values, _mm_cmpord_ps(values, values));
  return _mm_min_ps(_mm_max_ps(values, _mm_set1_ps(SAMPLE_BOTTOM)), _mm_set1_ps(SAMPLE_TOP));
}

// The SSE conversions round as the floating-point unit is set: to the
// nearest, ties to even, which the player never changes. In WebAssembly,
// whose SSE2 conversion Emscripten makes lane by lane, the same rounding
// is the vectors' own (nearest, ties to even), and the values are within
// 16 bits, so the conversion's saturation never acts.
__m128i Rounded(__m128 values) {
#ifdef __wasm_simd128__
  return static_cast<__m128i>(wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(static_cast<v128_t>(values))));
#else
  return _mm_cvtps_epi32(values);
#endif
}

// The values are within 16 bits when they are packed, so the packing's
// saturation never acts.
int32_t ConvertSse2(const float* area, int16_t* slot, int32_t samples) {
  int32_t k = 0;
  for (; k + VECTOR_SAMPLES <= samples; k += VECTOR_SAMPLES) {
    __m128i low = Rounded(Limited(_mm_loadu_ps(area + k)));
    __m128i high = Rounded(Limited(_mm_loadu_ps(area + k + 4)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + k), _mm_packs_epi32(low, high));
  }
  return k;
}

#if defined(__x86_64__)
// Sixteen samples a step; the packing works within each half, so the
// quarters are put back in order after it.
__attribute__((target("avx2"))) int32_t ConvertAvx2(const float* area, int16_t* slot, int32_t samples) {
  const __m256 top = _mm256_set1_ps(SAMPLE_TOP), bottom = _mm256_set1_ps(SAMPLE_BOTTOM);
  int32_t k = 0;
  for (; k + 2 * VECTOR_SAMPLES <= samples; k += 2 * VECTOR_SAMPLES) {
    __m256 low = _mm256_loadu_ps(area + k), high = _mm256_loadu_ps(area + k + VECTOR_SAMPLES);
    low = _mm256_and_ps(low, _mm256_cmp_ps(low, low, _CMP_ORD_Q));
    high = _mm256_and_ps(high, _mm256_cmp_ps(high, high, _CMP_ORD_Q));
    __m256i packed = _mm256_packs_epi32(_mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(low, bottom), top)),
                                        _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(high, bottom), top)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(slot + k), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return k;
}
#endif

}  // namespace

void ConvertArea(const float* area, int16_t* slot, int32_t samples) {
  int32_t k = 0;
  switch (ActiveSimdPath()) {
#if defined(__x86_64__)
    case SIMD_AVX2:
      k = ConvertAvx2(area, slot, samples);
      break;
#endif
    case SIMD_SSE2:
      k = ConvertSse2(area, slot, samples);
      break;
    default:
      break;
  }
  for (; k < samples; k++) slot[k] = static_cast<int16_t>(_mm_cvtss_si32(_mm_set_ss(Limited(area[k]))));
}

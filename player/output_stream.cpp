#include "player/output_stream.h"

#include <immintrin.h>

#include <cstring>

#include "mixer/mix_frames.h"
#include "mixer/mix_voice.h"
#include "sequencer/play_record.h"
#include "sequencer/sequencer.h"

OutputState output;
TickObserver tickObserver;

const WAVEFORMATEX OUTPUT_FORMAT = {WAVE_FORMAT_PCM,    OUTPUT_CHANNELS,    OUTPUT_RATE, OUTPUT_RATE * OUTPUT_FRAME_BYTES,
                                    OUTPUT_FRAME_BYTES, OUTPUT_SAMPLE_BITS, 0};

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
// nearest, ties to even, which the player never changes. The values are
// within 16 bits when they are packed, so the packing's saturation never acts.
int32_t ConvertSse2(const float* area, int16_t* slot, int32_t samples) {
  int32_t k = 0;
  for (; k + VECTOR_SAMPLES <= samples; k += VECTOR_SAMPLES) {
    __m128i low = _mm_cvtps_epi32(Limited(_mm_loadu_ps(area + k)));
    __m128i high = _mm_cvtps_epi32(Limited(_mm_loadu_ps(area + k + 4)));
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

void RenderBlock() {
  SongRecord* song = output.renderSong;
  int32_t b = output.nextBlock;
  float* area = output.mixBuffer + static_cast<size_t>(b) * MIX_AREA_FLOATS;
  std::memset(area, 0, MIX_AREA_FLOATS * sizeof(float));
  int32_t done = 0;
  uint32_t left = song->samplesLeftInTick;
  float* out = area;
  while (done < BLOCK_FRAMES) {
    if (left == 0) {  // a tick begins here; its length is fixed before it plays
      left = song->samplesPerTick != 0 ? song->samplesPerTick : 1;
      AdvanceTick(song);
      if (tickObserver != nullptr) tickObserver(song, done);
    }
    int32_t chunk = left <= static_cast<uint32_t>(BLOCK_FRAMES - done) ? static_cast<int32_t>(left) : BLOCK_FRAMES - done;
    MixVoices(&song->play->voices, out, chunk);
    done += chunk;
    out += 2 * chunk;
    left -= static_cast<uint32_t>(chunk);
  }
  song->samplesLeftInTick = left;
  ConvertArea(area, output.ring + static_cast<size_t>(b) * BLOCK_SAMPLES, BLOCK_SAMPLES);
  output.nextBlock = b + 1 == RING_BLOCKS ? 0 : b + 1;
  output.blocksRendered++;
}

namespace {
float* AlignedMixBuffer(void* raw) {
  uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + MIX_ALIGNMENT - 1) & ~(MIX_ALIGNMENT - 1);
  return reinterpret_cast<float*>(at);
}
}  // namespace

bool TakeOutputBuffers() {
  output.ring = static_cast<int16_t*>(LocalAlloc(LMEM_ZEROINIT, RING_BYTES));
  if (output.ring == nullptr) return false;
  output.mixBufferRaw = LocalAlloc(LMEM_ZEROINIT, MIX_BUFFER_BYTES);
  if (output.mixBufferRaw == nullptr) {
    ReleaseOutputBuffers();
    return false;
  }
  output.mixBuffer = AlignedMixBuffer(output.mixBufferRaw);
  output.nextBlock = 0;
  output.blocksRendered = 0;
  return true;
}

void ReleaseOutputBuffers() {
  void* ring = output.ring;
  void* mixBuffer = output.mixBufferRaw;
  output.ring = nullptr;
  output.mixBufferRaw = nullptr;
  output.mixBuffer = nullptr;
  output.nextBlock = 0;
  LocalFree(ring);
  LocalFree(mixBuffer);
}

int32_t PlayingSlot(uint64_t bytes) { return static_cast<int32_t>((bytes / OUTPUT_FRAME_BYTES) % RING_FRAMES / BLOCK_FRAMES); }

namespace {

// The device's byte count, kept in 64 bits: the device's own 32-bit count
// wraps after 2^32 bytes (6 h 46 min), which is not a whole number of passes
// through the ring. A query that fails or answers in another format leaves
// the count where it was, so the thread waits instead of guessing, and so
// does a count that steps back a little (a driver's jitter): the music that
// has been played stays played. A step back by a whole ring or more is a
// device that started counting anew, which is followed from where it is.
struct DevicePosition {
  uint64_t bytes;
  uint32_t last;
  bool known;
};

void AskPosition(DevicePosition* at) {
  MMTIME time;
  time.wType = TIME_BYTES;
  time.u.cb = 0;
  if (waveOutGetPosition(output.device, &time, sizeof(MMTIME)) != MMSYSERR_NOERROR || time.wType != TIME_BYTES)
    return;
  if (!at->known) {
    at->bytes = time.u.cb;
    at->known = true;
  } else {
    int32_t moved = static_cast<int32_t>(time.u.cb - at->last);
    if (moved < 0 && -static_cast<int64_t>(moved) < RING_BYTES) return;
    if (moved > 0) at->bytes += static_cast<uint32_t>(moved);
  }
  at->last = time.u.cb;
}

}  // namespace

DWORD WINAPI StreamThread(LPVOID /*parameter*/) {
  DevicePosition at{0, 0, false};
  for (;;) {
    AskPosition(&at);
    int32_t playing = PlayingSlot(at.bytes);
    for (;;) {
      Sleep(POLL_MS);
      if (output.nextBlock == playing) break;
      RenderBlock();  // at most one block per sleep
    }
    if (output.stopRequest.load() != 0) break;
  }
  output.threadRunning.fetch_sub(1);
  return 0;
}

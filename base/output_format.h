// The sound the player puts out, the same for every device and file: PCM at
// 44,100 stereo frames a second, 16 bits a sample, left first, rendered in
// blocks of 884 frames (about 20 ms) into a looping ring of 100 of them
// (about 2 s).
#pragma once

#include <cstdint>

constexpr uint32_t OUTPUT_RATE = 44100;  // frames a second
constexpr uint16_t OUTPUT_CHANNELS = 2;  // left, then right
constexpr uint16_t OUTPUT_SAMPLE_BITS = 16;
constexpr uint32_t OUTPUT_FRAME_BYTES = OUTPUT_CHANNELS * OUTPUT_SAMPLE_BITS / 8;

constexpr int32_t BLOCK_FRAMES = 884;  // stereo frames per block
constexpr int32_t RING_BLOCKS = 100;   // blocks in the ring
constexpr int32_t BLOCK_SAMPLES = OUTPUT_CHANNELS * BLOCK_FRAMES;
constexpr uint32_t RING_FRAMES = RING_BLOCKS * BLOCK_FRAMES;
constexpr uint32_t RING_BYTES = RING_FRAMES * OUTPUT_FRAME_BYTES;  // 353,600

// A tick lasts 2.5 s ÷ BPM: 110250 ÷ BPM frames.
constexpr uint32_t TICK_FRAMES_TIMES_BPM = OUTPUT_RATE * 5 / 2;

static_assert(RING_BYTES == 353600, "the ring the device loops");
static_assert(TICK_FRAMES_TIMES_BPM == 110250, "frames of a tick at 1 BPM");

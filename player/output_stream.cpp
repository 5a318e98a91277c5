/*
 * Keeps a looping ring of PCM filled behind the device's playing position. StreamThread turns the
 * device's byte count into a slot and renders until nextBlock reaches it. RenderBlock carries a
 * tick that crosses a block border over in samplesLeftInTick. Both work on the shared output
 * state, whose buffers must be taken before the first render and released only after the thread
 * has ended.
 */
#include "player/output_stream.h"

#include <cstring>

#include "mixer/mix_frames.h"
#include "mixer/mix_voice.h"
#include "sequencer/play_record.h"
#include "sequencer/sequencer.h"

OutputState output;
TickObserver tickObserver;

const WAVEFORMATEX OUTPUT_FORMAT = {WAVE_FORMAT_PCM,    OUTPUT_CHANNELS,    OUTPUT_RATE, OUTPUT_RATE * OUTPUT_FRAME_BYTES,
                                    OUTPUT_FRAME_BYTES, OUTPUT_SAMPLE_BITS, 0};

void RenderBlock() {
  SongRecord* song = output.renderSong;
  int32_t b = output.nextBlock;
  float* area = output.mixBuffer;
  std::memset(area, 0, MIX_AREA_FLOATS * sizeof(float));
  int32_t done = 0;
  uint32_t left = song->samplesLeftInTick;
  float* out = area;
  while (done < BLOCK_FRAMES) {
    if (left == 0) {  // a tick begins here; its length is fixed before it plays
      // A length of 0 becomes 1; otherwise the chunk would be 0 and the loop might never end.
      left = song->samplesPerTick != 0 ? song->samplesPerTick : 1;
      AdvanceTick(song);
      if (tickObserver != nullptr) tickObserver(song, done);
    }
    // In a block of 884 frames with ticks of 882 and none left over, the chunks are 882 and 2, and
    // 880 frames carry over.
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
  // Rounds up to a multiple of 16: 0x1008 becomes 0x1010. The extra MIX_ALIGNMENT bytes in the
  // allocation cover the shift.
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
  // The raw pointer is the one to free, since mixBuffer may point past the allocation's start.
  // Either may be null after a failed take, which LocalFree accepts.
  void* mixBuffer = output.mixBufferRaw;
  output.ring = nullptr;
  output.mixBufferRaw = nullptr;
  output.mixBuffer = nullptr;
  output.nextBlock = 0;
  LocalFree(ring);
  LocalFree(mixBuffer);
}

int32_t PlayingSlot(uint64_t bytes) { return static_cast<int32_t>((bytes / OUTPUT_FRAME_BYTES) % RING_FRAMES / BLOCK_FRAMES); }
uint64_t PlayingBlock(uint64_t bytes) { return bytes / OUTPUT_FRAME_BYTES / BLOCK_FRAMES; }

bool AskPosition(DevicePosition* at) {
  MMTIME time;
  time.wType = TIME_BYTES;
  time.u.cb = 0;
  if (waveOutGetPosition(output.device, &time, sizeof(MMTIME)) != MMSYSERR_NOERROR || time.wType != TIME_BYTES)
    return false;
  if (!at->known) {
    at->bytes = time.u.cb;
    at->known = true;
  } else {
    // Unsigned subtraction carries the count over the 32-bit wrap: from 0xFFFFFF00 to 0x100 is 512
    // bytes forward.
    int32_t moved = static_cast<int32_t>(time.u.cb - at->last);
    // Leaves last at the higher count, so the bytes stepped back over are not counted twice.
    if (moved < 0 && -static_cast<int64_t>(moved) < RING_BYTES) return true;
    if (moved > 0) at->bytes += static_cast<uint32_t>(moved);
  }
  at->last = time.u.cb;
  return true;
}

namespace {

#ifdef _WIN32
// On Windows the thread polls: a sleep of POLL_MS before each block, and
// after a look that found nothing to render.
void BeforeEachBlock() { Sleep(POLL_MS); }
void AfterEachLook() {}
#else
// On Linux the device's own thread tells when it has handed ALSA more (once
// per ALSA period): the player renders every block freed at once, then
// waits for that.
void BeforeEachBlock() {}
void AfterEachLook() { WaitForDevice(output.device, POLL_MS); }
#endif

}  // namespace

DWORD WINAPI StreamThread(LPVOID /*parameter*/) {
  DevicePosition at{0, 0, false};
  for (;;) {
    AskPosition(&at);
    int32_t playing = PlayingSlot(at.bytes);
    output.counted = at;
    for (;;) {
      BeforeEachBlock();
      // The slot being played is not rendered, so a full ring, with both at slot 0 after the
      // start, waits here.
      if (output.nextBlock == playing) break;
      if (output.renderSlot == nullptr) RenderBlock();  // at most one block per sleep on Windows
      else if (!output.renderSlot()) break;
    }
    if (output.stopRequest.load() != 0) break;
    AfterEachLook();
  }
  // StopOutput waits for this before it closes the device and frees the buffers, so output must
  // not be touched afterwards.
  output.threadRunning.fetch_sub(1);
  return 0;
}

// The output stream: RenderBlock turns the song into 16-bit PCM one block of
// the looping device ring at a time, running the sequencer at every tick
// border and the mixer between.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/output_format.h"
#include "player/convert_area.h"
#include "platform/platform.h"
#include "song/song_records.h"

// One float area: a block is converted to 16 bits right after it is mixed,
// so the area serves every block in turn.
constexpr uint32_t MIX_AREA_FLOATS = BLOCK_SAMPLES;
constexpr uintptr_t MIX_ALIGNMENT = 16;
constexpr uint32_t MIX_BUFFER_BYTES = MIX_AREA_FLOATS * sizeof(float) + MIX_ALIGNMENT;  // 7,088, room to align it

constexpr DWORD LOOP_FOREVER = 0xFFFFFFFFu;
constexpr DWORD POLL_MS = 2;

// The device, the looping ring it plays, the float mix buffer and the stop
// handshake. The two handshake words are shared with the streaming thread.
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

struct OutputState {
  WAVEHDR waveHeader;     // the one buffer the device loops: the ring
  int16_t* ring;          // RING_BLOCKS slots of BLOCK_FRAMES stereo frames
  std::atomic<int32_t> threadRunning;  // raised while a streaming thread lives
  HWAVEOUT device;
  std::atomic<int32_t> stopRequest;    // non-zero: the streaming thread is to end
  void* mixBufferRaw;     // the float mix buffer as allocated; null when stopped
  float* mixBuffer;       // its first 16-byte boundary: the float area of the block being rendered
  SongRecord* renderSong; // the song RenderBlock plays
  int32_t nextBlock;      // the slot RenderBlock fills next
  uint64_t blocksRendered;  // blocks RenderBlock has rendered since the buffers were taken
  // What renders slot nextBlock for the streaming thread, moving it on; false
  // when it cannot now (asked again at the next poll). Null: RenderBlock.
  bool (*renderSlot)();
  DevicePosition counted; // the streaming thread's count of what the device played, as of its last look
};

// The output format of every device: PCM, 44,100 Hz, 16-bit stereo.
extern const WAVEFORMATEX OUTPUT_FORMAT;

extern OutputState output;

// Called after every tick the sequencer plays, with the frame of the block
// at which the tick begins; null unless a tool watches the song.
typedef void (*TickObserver)(const SongRecord* song, int32_t frameInBlock);
extern TickObserver tickObserver;

// Renders ring slot nextBlock and moves nextBlock on.
void RenderBlock();

// Takes the ring and the mix buffer, zero-filled, and points the output
// state at them (the mix buffer at its first 16-byte boundary) with nextBlock
// at slot 0. False, with nothing taken, when memory runs out.
bool TakeOutputBuffers();

// Gives back the ring, then the mix buffer, and leaves the output state
// without them, nextBlock at slot 0.
void ReleaseOutputBuffers();

// The ring slot the device plays after playing `bytes` in all, and that
// block counted from the device's start.
int32_t PlayingSlot(uint64_t bytes);
uint64_t PlayingBlock(uint64_t bytes);

// Asks output.device for its position and counts it into *at; false when
// the query fails or answers in another format.
bool AskPosition(DevicePosition* at);

// The streaming thread: re-renders every slot the device has finished
// playing, polling its position every 2 ms on Windows (on Linux waking when
// the device has played on), until a stop is requested while it has caught
// up; then it lowers threadRunning and ends.
DWORD WINAPI StreamThread(LPVOID parameter);

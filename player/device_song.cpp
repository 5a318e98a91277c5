// An engine song on the sound device: MusicStart's looping ring and
// streaming thread, each slot rendered through the engine. The caller may
// change the song while it plays (seek, mute, gain) between MusicLockSong
// and MusicUnlockSong; what the device has not played yet is then rendered
// again, so the change is heard within a few blocks and every byte heard is
// still the song's own.
#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "player/engine_song.h"
#include "player/output_stream.h"
#include "player/player_control.h"
#include "song/load_failure.h"

namespace {

constexpr int32_t RERENDER_LEAD = 2;  // slots after the playing one kept as they are while rendering again
constexpr uint64_t NOT_YET = UINT64_MAX;
constexpr DWORD LOCK_WAIT_MS = 1;

// What each ring slot holds: the song frame it begins at, the position
// there, and the device block it was rendered for.
struct SlotRecord {
  uint64_t block;
  MusicPosition position;
  int32_t frames;  // of the song; the rest is silence after its end
};

struct DevicePlay {
  MusicSong* song;
  SlotRecord slots[RING_BLOCKS];
  uint64_t nextBlock;       // the device block the next slot rendered is for
  uint64_t endFrame;        // the device frame after the song's last, NOT_YET before its end is rendered
  int64_t frameAtLock;      // the song's frame when the caller took it
  int32_t lastSlot;         // the slot rendered last
  // The volume: from `from` at block fadeStart to `to` fadeBlocks later,
  // and a change asked for, which the thread makes where it renders again.
  float volumeFrom, volumeTo;
  uint64_t fadeStart;
  uint64_t fadeBlocks;
  bool volumeAsked;
  float askedVolume;
  uint64_t askedFadeBlocks;
  DevicePosition heard;     // the device's count of bytes played, asked at each slot and by MusicHeard
  bool callerHolds;         // the caller took the song with MusicLockSong (its thread alone reads this)
  std::atomic<int32_t> held;      // 1 while the thread or the caller has the song
  std::atomic<int32_t> changed;   // the caller changed the song: render again
};

DevicePlay play;

bool TryHold() { return play.held.exchange(1, std::memory_order_acquire) == 0; }

void Hold() {
  while (!TryHold()) Sleep(LOCK_WAIT_MS);
}

void Release() { play.held.store(0, std::memory_order_release); }

// The volume for the device block about to be rendered.
float VolumeAt(uint64_t block) {
  if (block >= play.fadeStart + play.fadeBlocks) return play.volumeTo;
  if (block <= play.fadeStart) return play.volumeFrom;
  float done = static_cast<float>(block - play.fadeStart) / static_cast<float>(play.fadeBlocks);
  return play.volumeFrom + (play.volumeTo - play.volumeFrom) * done;
}

// After a change: the slots from a little after the playing one on are
// rendered again, from the song's new place, or, when only its controls
// changed, from the frame the first of them began at.
void RenderAgain() {
  uint64_t from = PlayingBlock(output.counted.bytes) + RERENDER_LEAD;
  if (play.volumeAsked) {  // the fade starts at the first block rendered again, from the volume it had
    play.volumeFrom = VolumeAt(from);
    play.volumeTo = play.askedVolume;
    play.fadeStart = from;
    play.fadeBlocks = play.askedFadeBlocks;
    play.volumeAsked = false;
  }
  // The end rendered stays only where the song still ends there: a seek
  // back after it plays the song again.
  if (play.endFrame != NOT_YET && (play.endFrame > from * BLOCK_FRAMES || !MusicEnded(play.song)))
    play.endFrame = NOT_YET;
  const SlotRecord& first = play.slots[from % RING_BLOCKS];
  if (first.block != from || play.nextBlock <= from) return;  // not rendered that far: it goes on from the song's place
  MusicPosition now;
  MusicGetPosition(play.song, &now);
  if (now.frame == play.frameAtLock) {  // only the controls changed: from the first slot's frame again
    if (first.position.frame > SEEK_CAP_SECONDS * MUSIC_RATE_DEVICE) return;  // beyond a seek's reach: heard after the ring
    MusicSeekFrame(play.song, first.position.frame);
  }
  play.nextBlock = from;
  output.nextBlock = static_cast<int32_t>(from % RING_BLOCKS);
}

// The streaming thread's renderSlot: one slot through the engine.
bool RenderSlot() {
  if (!TryHold()) return false;  // the caller has the song: at the next poll
  if (play.changed.exchange(0) != 0) RenderAgain();
  // MusicHeard counts on from the thread's count, which looks often enough
  // never to miss a wrap of the device's 32 bits.
  if (output.counted.known && (!play.heard.known || output.counted.bytes > play.heard.bytes)) play.heard = output.counted;
  int32_t slot = output.nextBlock;
  SlotRecord* record = &play.slots[slot];
  int16_t* into = output.ring + static_cast<size_t>(slot) * BLOCK_SAMPLES;
  MusicGetPosition(play.song, &record->position);
  MusicSetGain(play.song, VolumeAt(play.nextBlock));
  record->block = play.nextBlock;
  record->frames = MusicRender(play.song, into, BLOCK_FRAMES);
  std::memset(into + 2 * record->frames, 0, static_cast<size_t>(BLOCK_FRAMES - record->frames) * 2 * sizeof(int16_t));
  if (record->frames < BLOCK_FRAMES && play.endFrame == NOT_YET)
    play.endFrame = play.nextBlock * BLOCK_FRAMES + static_cast<uint64_t>(record->frames);
  play.lastSlot = slot;
  play.nextBlock++;
  output.nextBlock = slot + 1 == RING_BLOCKS ? 0 : slot + 1;
  Release();
  return true;
}

void CloseSong(SongRecord* /*song*/) {
  MusicClose(play.song);
  play.song = nullptr;
}

// The device's count of frames played since it started, as the streaming
// thread counts it (AskPosition), but asked now.
bool HeardFrames(uint64_t* frames) {
  if (output.device == nullptr || !AskPosition(&play.heard)) return false;
  *frames = play.heard.bytes / OUTPUT_FRAME_BYTES;
  return true;
}

}  // namespace

namespace {

MusicFailure openFailure;  // why the last open of MusicStart or MusicPlay failed

// For MusicLastFailure; 0.
int32_t OpenFailed() {
  ClearStartFailure();
  startFailure.text = openFailure.text;
  return Failed(openFailure.code);
}

// The device is open: the song plays on it from where it is.
int32_t PlayOnTheDevice(MusicSong* song) {
  std::memset(play.slots, 0, sizeof play.slots);
  play.song = song;
  play.nextBlock = 0;
  play.lastSlot = 0;
  play.endFrame = NOT_YET;
  play.heard = DevicePosition{0, 0, false};  // counted from the device's first answer, before it plays
  play.callerHolds = false;
  play.volumeFrom = play.volumeTo = 1.0f;
  play.fadeStart = play.fadeBlocks = 0;
  play.volumeAsked = false;
  play.changed.store(0);
  play.held.store(0);
  currentSong = song->song;
  releasePlaying = CloseSong;
  output.renderSlot = RenderSlot;
  return StartStreaming();
}

}  // namespace

// As the program's own MusicStart (program_start.cpp) does: whatever plays
// stops, the device opens, then the module loads; but the song is the
// engine's, so that the device's controls reach it, and it plays once
// through when flags ask for it.
int32_t MusicStart(const void* source, uintptr_t value, uint32_t flags) {
  int32_t stopped = MusicStop();
  ClearStartFailure();
  if (source == nullptr) return stopped;
  MMRESULT opened = waveOutOpen(&output.device, WAVE_MAPPER, &OUTPUT_FORMAT, 0, 0, CALLBACK_NULL);
  if (opened != MMSYSERR_NOERROR) return DeviceFailed(opened);
  MusicSong* song = MusicOpen(source, value, flags, MUSIC_RATE_DEVICE, &openFailure);
  if (song == nullptr) {
    StopOutput();  // only the device is open
    return OpenFailed();
  }
  MusicSetRepeat(song, (flags & MUSIC_ONCE) != 0 ? 0 : -1);
  return PlayOnTheDevice(song);
}

int32_t MusicStartSong(MusicSong* song) {
  MusicStop();
  ClearStartFailure();
  if (song == nullptr) return 0;
  MMRESULT opened = waveOutOpen(&output.device, WAVE_MAPPER, &OUTPUT_FORMAT, 0, 0, CALLBACK_NULL);
  if (opened != MMSYSERR_NOERROR) {
    MusicClose(song);
    return DeviceFailed(opened);
  }
  return PlayOnTheDevice(song);
}

MusicSong* MusicLockSong() {
  if (currentSong == nullptr || output.renderSlot != RenderSlot) return nullptr;
  if (play.callerHolds) return play.song;  // taken already: one unlock gives it back
  Hold();
  play.callerHolds = true;
  MusicPosition now;
  MusicGetPosition(play.song, &now);
  play.frameAtLock = now.frame;
  return play.song;
}

void MusicUnlockSong() {
  if (!play.callerHolds) return;
  play.callerHolds = false;
  play.changed.store(1);
  Release();
#ifndef _WIN32
  WakeDeviceWaiters(output.device);  // the thread renders again now, not at the device's next period
#endif
}

int32_t MusicPause(int32_t paused) {
  if (output.device == nullptr) return 0;
  return (paused ? waveOutPause(output.device) : waveOutRestart(output.device)) == MMSYSERR_NOERROR;
}

int32_t MusicHeard(MusicPosition* heard) {
  if (heard == nullptr) return 0;
  std::memset(heard, 0, sizeof *heard);
  if (currentSong == nullptr || output.renderSlot != RenderSlot) return 0;
  bool hold = !play.callerHolds;  // the caller may ask while it has the song
  if (hold) Hold();
  uint64_t frames;
  if (!HeardFrames(&frames)) {
    if (hold) Release();
    return 0;
  }
  uint64_t block = frames / BLOCK_FRAMES;
  const SlotRecord& slot = play.slots[block % RING_BLOCKS];
  int32_t into = static_cast<int32_t>(frames % BLOCK_FRAMES);
  bool ended = play.endFrame != NOT_YET && frames >= play.endFrame;
  if (slot.block == block) {
    *heard = slot.position;
    heard->frame += into < slot.frames ? into : slot.frames;
  } else {  // the device has run past what is rendered (it plays the ring over again): counted on from the last
    const SlotRecord& last = play.slots[play.lastSlot];
    *heard = last.position;
    heard->frame += static_cast<int64_t>(frames - last.block * BLOCK_FRAMES);
  }
  if (hold) Release();
  return ended ? MUSIC_HEARD_TO_THE_END : MUSIC_HEARD_PLAYING;
}

namespace {
constexpr int32_t VOLUME_TOP = 100;
constexpr float PERCENT = 100.0f;
constexpr int32_t BLOCK_MS_TIMES = 1000;  // a block lasts BLOCK_FRAMES × 1000 ÷ rate milliseconds
}  // namespace

int32_t MusicSetVolume(int32_t percent, int32_t fadeMs) {
  bool unlock = !play.callerHolds;  // a caller that has the song: its unlock has it rendered again
  if (MusicLockSong() == nullptr) return 0;
  percent = percent < 0 ? 0 : percent > VOLUME_TOP ? VOLUME_TOP : percent;
  play.askedVolume = static_cast<float>(percent) / PERCENT;
  play.askedFadeBlocks = fadeMs <= 0 ? 0 : static_cast<uint64_t>(fadeMs) * OUTPUT_RATE / (BLOCK_FRAMES * BLOCK_MS_TIMES);
  play.volumeAsked = true;
  if (unlock) MusicUnlockSong();
  return 1;
}

int32_t MusicPlay(const void* source, uintptr_t value, uint32_t flags) {
  MusicSong* song = MusicOpen(source, value, flags, MUSIC_RATE_DEVICE, &openFailure);
  if (song == nullptr) return OpenFailed();  // whatever plays goes on
  MusicSetRepeat(song, (flags & MUSIC_ONCE) != 0 ? 0 : -1);
  return MusicStartSong(song);
}

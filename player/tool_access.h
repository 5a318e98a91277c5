// What the command-line tools need of the player beyond the public header:
// a song loaded for a look at its records, the loader's reason for a
// refusal, the sequencer played alone (to measure a song), rendering block
// by block without a device, the play position after every tick, and how
// far a playing song has been heard. Why MusicStart failed is the public
// header's MusicLastFailure.
#pragma once

#include <brantwell/player.h>

#include <cstdint>

#include "sequencer/play_position.h"
#include "song/load_failure.h"
#include "song/song_records.h"

// Loads the module from a source named as MusicStart names it, without a
// device; null when it is refused or memory runs out (see ToolLoadFailure).
SongRecord* ToolLoadSong(const void* source, uintptr_t value, uint32_t flags);

// Why the last ToolLoadSong refused its module; LOAD_NOT_RUN when no record
// could be taken to load into. (MusicStart's own failure is MusicLastFailure's.)
const LoadFailure* ToolLoadFailure();
// What the last load found the file to lack while accepting it.
const LoadShortfall* ToolLoadShortfall();

// The sequencer alone: ToolPrepareSong puts the song at its start, as a
// play begins; ToolPlayTick plays one tick without mixing and gives its
// length in output frames.
void ToolPrepareSong(SongRecord* song);
uint32_t ToolPlayTick(SongRecord* song);

// Called after every tick played, with the output frame at which the tick
// began, counted from the start of the play; null to stop watching. While
// MusicStart's song plays it is called on the streaming thread.
typedef void (*ToolTickWatch)(const SongRecord* song, int64_t frame);
void ToolWatchTicks(ToolTickWatch watch);

// Rendering without a device: blocks of TOOL_BLOCK_FRAMES stereo frames,
// each TOOL_BLOCK_FRAMES × 2 samples, valid until the next block.
extern const int32_t TOOL_BLOCK_FRAMES;
bool ToolRenderStart(SongRecord* song);  // false when memory runs out
const int16_t* ToolRenderBlock();
void ToolRenderEnd();

// The song MusicStart plays; null when none.
const SongRecord* ToolPlayingSong();
// Channels of the song whose voice, or the twin it fades out on, sounds.
int32_t ToolSoundingChannels(const SongRecord* song);
// Stereo frames the device has played since MusicStart started it, kept in
// 64 bits across its 32-bit count; false when it cannot tell.
bool ToolHeardFrames(uint64_t* frames);
// Pauses the device (where the sound has been heard; the streaming thread
// waits, since the position stands still) or lets it play on; false when
// the device does not do it.
bool ToolPause(bool paused);

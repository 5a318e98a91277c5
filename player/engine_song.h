// An open song of the engine: the loaded song on its own channels and
// voices, the block it renders ahead of the caller, the watch on its passes,
// its controls and its facts. The engine's calls (include/brantwell/engine.h)
// work on it; each group lives in an object of its own.
#pragma once

#include <brantwell/engine.h>

#include <cstdint>

#include "base/output_format.h"
#include "player/pass_watch.h"
#include "sequencer/play_position.h"
#include "song/song_records.h"

// How far a seek goes at most: it never takes long, even on a song for ever.
constexpr int64_t SEEK_CAP_SECONDS = 24 * 3600;

// Where one tick began in the block: its first frame and the position it
// played (the order and row the sequencer moved to).
struct TickMark {
  int32_t frame;
  int32_t order, pattern, row, tick, speed, bpm;
  int32_t pass;  // passes completed before it
};

// The song rendered block by block, as the device path renders it: ticks and
// blocks of BLOCK_FRAMES cut the mix into the same pieces whatever the
// caller asks for, so that the bytes do not depend on the sizes of the calls.
struct EngineBlock {
  float mix[BLOCK_SAMPLES];  // the block's mix, the controls applied
  int32_t frames;            // frames it holds: BLOCK_FRAMES, fewer where the song ends
  int32_t read;              // frames of it given to the caller
  int64_t start;             // the song frame of its first frame
  int32_t markCount;
  TickMark marks[BLOCK_FRAMES + 1];  // every tick begun in it (ticks last a frame or more)
  TickMark before;           // the tick under way when it began
};

// One instrument's name and where its samples' facts begin.
struct InstrumentFacts {
  char name[23];
  int32_t firstSample;  // index into the song's sample facts
  int32_t samples;
};

struct MusicSong {
  SongRecord* song;
  int32_t repeat;        // passes after the first; below 0: for ever
  int32_t passes;        // passes completed, as far as the song is rendered (ahead of the caller)
  bool ended;            // no frame follows the block
  int64_t endFrame;      // where a song that never comes back to a played row ends; -1 for ever
  int32_t jumpOrder;     // the time line begins with a jump to this order and row (a row never
  int32_t jumpRow;       //   reached from the start, MusicSeekOrder); -1: it begins at the start
  int64_t nextBlockStart;  // the song frame the next block begins at
  uint64_t quietVoices;  // voices of muted channels: bit i for voice i
  uint32_t mutedChannels;
  float gain;
  int32_t stereo;        // percent
  float stereoFactor;    // stereo ÷ 100: the side signal's scale
  MusicTickWatch tickWatch;
  void* tickWatchUser;
  MusicFacts facts;
  InstrumentFacts* instruments;  // facts.instruments of them
  MusicSampleFacts* samples;     // facts.samples of them
  PassWatch watch;
  EngineBlock block;
};

// Puts the song at the start of its time line as loaded (its start, or the
// row a seek jumped to), with no block rendered.
void RewindEngineSong(MusicSong* m);

// Renders the next block. Without sound (audible false) the voices move on
// exactly as a mix leaves them and the block holds no mix, which is how a
// seek goes forward. The block is empty (frames 0) once the song has ended.
void RenderEngineBlock(MusicSong* m, bool audible);

// The position at the next frame the caller gets.
MusicPosition EnginePositionNow(const MusicSong* m);

// Voices of the channels in the mask: voice c and its twin c + 32.
uint64_t VoicesOfChannels(uint32_t channels);

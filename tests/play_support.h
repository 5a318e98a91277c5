// Playing small songs described in code tick by tick, for the sequencer and
// output tests.
#pragma once

#include <memory>
#include <vector>

#include "mixer/mix_voice.h"
#include "player/output_stream.h"
#include "sequencer/play_record.h"
#include "sequencer/sequencer.h"
#include "sequencer/track_channel.h"
#include "tests/test_support.h"
#include "tools/makers/xm_writer.h"

// Where the song stood while a tick played.
struct TickPosition {
  int32_t order, row, tick;
  bool operator==(const TickPosition&) const = default;
};

struct Playing {
  Song song;
  explicit Playing(const XmModule& module);
  // Plays one tick; returns where it played.
  TickPosition Tick();
  // Plays the given number of ticks; where each played.
  std::vector<TickPosition> Ticks(int count);
  // Plays the given number of ticks; the (order, row) of each row start.
  std::vector<std::pair<int32_t, int32_t>> RowStarts(int ticks);
  TrackChannel& Channel(int c) { return song->play->channels[c]; }
  MixVoice& VoiceOf(int c) { return *song->play->channels[c].voice; }
  VoiceSet* Voices() { return &song->play->voices; }
};

// The output buffers as the player takes them, given back at the end of
// scope; output.ring is null when memory ran out.
struct HeldOutput {
  HeldOutput();
  ~HeldOutput();
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  // The samples of ring slot `slot`.
  const int16_t* Slot(int32_t slot) const { return output.ring + static_cast<size_t>(slot) * BLOCK_SAMPLES; }
};

// Prepares the song as the player does and renders `blocks` blocks with
// RenderBlock: the 16-bit samples of each block in turn (none when memory
// runs out).
std::vector<int16_t> RenderBlocks(SongRecord* song, int blocks);

// The first `bytes` of the song's output, rendered as by RenderBlocks.
std::vector<uint8_t> RenderBytes(SongRecord* song, size_t bytes);

// A song of one instrument with one 8-bit looping sample, `channels`
// channels and the given patterns; linear frequencies.
XmModule OneInstrumentSong(int channels, std::vector<XmPattern> patterns, std::vector<uint8_t> orders = {});

// A song long enough to loop the ring many times, with notes, envelopes and
// slides on four channels, as a module image.
std::vector<uint8_t> BusySong();

// A cell by its fields.
XmCell Cell(uint8_t note, uint8_t instrument = 0, uint8_t volume = 0, uint8_t effect = 0, uint8_t param = 0);

// Playing small songs described in code tick by tick, for the sequencer and
// output tests.
#pragma once

#include <memory>
#include <vector>

#include "mixer/mix_voice.h"
#include "player/output_stream.h"
#include "sequencer/sequencer.h"
#include "sequencer/track_channel.h"
#include "tests/test_support.h"
#include "tools/xm_writer.h"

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
  TrackChannel& Channel(int c) { return trackChannels[c]; }
  MixVoice& VoiceOf(int c) { return *trackChannels[c].voice; }
};

// A song of one instrument with one 8-bit looping sample, `channels`
// channels and the given patterns; linear frequencies.
XmModule OneInstrumentSong(int channels, std::vector<XmPattern> patterns, std::vector<uint8_t> orders = {});

// A cell by its fields.
XmCell Cell(uint8_t note, uint8_t instrument = 0, uint8_t volume = 0, uint8_t effect = 0, uint8_t param = 0);

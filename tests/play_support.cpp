/*
 * Builds small modules in code, writes them to an image and loads that, so tests play songs that
 * went through the real loader. A song is then either stepped tick by tick through the sequencer,
 * or rendered block by block into the output ring and copied out. Both ways set the global
 * output's renderSong, so one song plays at a time.
 */
#include "tests/play_support.h"

#include <algorithm>

#include "player/play_state.h"
#include "sequencer/effects.h"
#include "tests/test_support.h"

// When the module is refused, song stays null and nothing is prepared; the other methods
// dereference it, so a test must check it first.
Playing::Playing(const XmModule& module) : song(LoadFromImage(WriteXm(module))) {
  if (song) {
    PreparePlay(song.get());
    output.renderSong = song.get();
  }
}

TickPosition Playing::Tick() {
  SongRecord* s = song.get();
  // Read before AdvanceTick, while order and row are read after it; RowStarts relies on this
  // pairing to report the row that tick 0 played.
  int32_t tick = s->tick;
  AdvanceTick(s);
  return {s->orderPosition, s->row, tick};
}

std::vector<TickPosition> Playing::Ticks(int count) {
  std::vector<TickPosition> played;
  for (int i = 0; i < count; i++) played.push_back(Tick());
  return played;
}

std::vector<std::pair<int32_t, int32_t>> Playing::RowStarts(int ticks) {
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (const TickPosition& p : Ticks(ticks))
    if (p.tick == 0) rows.push_back({p.order, p.row});
  return rows;
}

HeldOutput::HeldOutput() { TakeOutputBuffers(); }

HeldOutput::~HeldOutput() { ReleaseOutputBuffers(); }

std::vector<int16_t> RenderBlocks(SongRecord* song, int blocks) {
  std::vector<int16_t> samples;
  HeldOutput held;
  // Without buffers the result is empty, and held still runs its release on the way out.
  if (output.ring == nullptr) return samples;
  PrepareReplay(song);
  output.renderSong = song;
  samples.reserve(static_cast<size_t>(blocks) * BLOCK_SAMPLES);
  for (int b = 0; b < blocks; b++) {
    // The slot must be noted before RenderBlock moves nextBlock on, and copied at once because the
    // ring reuses its slots.
    int32_t slot = output.nextBlock;
    RenderBlock();
    samples.insert(samples.end(), held.Slot(slot), held.Slot(slot) + BLOCK_SAMPLES);
  }
  return samples;
}

std::vector<uint8_t> RenderBytes(SongRecord* song, size_t bytes) {
  constexpr size_t BLOCK_BYTES = BLOCK_SAMPLES * sizeof(int16_t);
  // Rounds up to whole blocks: with blocks of 3536 bytes, 5000 bytes take two.
  std::vector<int16_t> samples = RenderBlocks(song, static_cast<int>((bytes + BLOCK_BYTES - 1) / BLOCK_BYTES));
  const uint8_t* from = reinterpret_cast<const uint8_t*>(samples.data());
  return std::vector<uint8_t>(from, from + std::min(bytes, samples.size() * sizeof(int16_t)));
}

XmModule OneInstrumentSong(int channels, std::vector<XmPattern> patterns, std::vector<uint8_t> orders) {
  XmModule m;
  m.channels = static_cast<uint16_t>(channels);
  m.patterns = std::move(patterns);
  // Without an order list each pattern plays once, in turn.
  if (orders.empty())
    for (size_t p = 0; p < m.patterns.size(); p++) orders.push_back(static_cast<uint8_t>(p));
  m.orders = orders;
  XmInstrument in;
  XmSample s;
  // One period of a square wave, 32 frames high and 32 low, which the loop covers whole.
  for (int k = 0; k < 64; k++) s.values.push_back(static_cast<int16_t>(k < 32 ? 90 : -90));
  s.loop = 1;
  s.loopLength = 64;
  s.volume = 48;
  s.pan = 100;
  in.samples = {s};
  m.instruments = {in};
  return m;
}

XmCell Cell(uint8_t note, uint8_t instrument, uint8_t volume, uint8_t effect, uint8_t param) {
  return XmCell{note, instrument, volume, effect, param};
}

std::vector<uint8_t> BusySong() {
  std::vector<std::pair<int, XmCell>> cells;
  for (int row = 0; row < 64; row++) {
    int c = row % 4;
    if (row % 3 == 0) cells.push_back({row * 4 + c, Cell(static_cast<uint8_t>(37 + (row * 5) % 36), 1, 0x30 + row % 20)});
    // The slide goes to the channel after the note's, so the two never claim one cell: row 9 has
    // its note on channel 1 and its slide on channel 2.
    if (row % 7 == 2) cells.push_back({row * 4 + (c + 1) % 4, Cell(0, 0, 0, FX_VOLUME_SLIDE, 0x21)});
  }
  XmModule m = OneInstrumentSong(4, {MakePattern(64, 4, cells)});
  m.instruments[0].volEnvelope.points = {{0, 64}, {20, 40}, {60, 20}};
  m.instruments[0].volEnvelope.type = ENV_ON;
  m.bpm = 140;
  return WriteXm(m);
}

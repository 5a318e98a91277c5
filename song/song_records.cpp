#include "song/song_records.h"

#include "platform/platform.h"

InstrumentRecord blankInstrument;
SampleRecord blankSample;
// Sized for the largest pattern, so row and channel offsets stay inside it: row 1023, channel 31
// of 32 is cell 32767 of 32768.
NoteCell emptyCells[MAX_PATTERN_ROWS * MAX_CHANNELS];

void SetTempoBpm(SongRecord* song, uint32_t bpm) {
  song->bpm = bpm;
  // At 48000 frames a second this is 120000, so 125 BPM gives ticks of 960 frames.
  uint32_t perBpm = song->outputRate == 0 || song->outputRate == OUTPUT_RATE ? TICK_FRAMES_TIMES_BPM
                                                                               : song->outputRate * 5 / 2;
  uint32_t frames = perBpm / (bpm == 0 ? 1 : bpm);
  song->samplesPerTick = frames == 0 ? 1 : frames;  // the render loop needs ticks of a frame or more
}

static const PatternRecord* PatternAt(const SongRecord* song, int32_t order) {
  if (order < 0 || order >= song->songLength || order >= ORDER_TABLE_SIZE || song->patterns == nullptr) return nullptr;
  int32_t number = song->orderTable[order];
  return number < song->patternSlotCount ? &song->patterns[number] : nullptr;
}

const NoteCell* RowCells(const SongRecord* song, int32_t order, int32_t row) {
  const PatternRecord* pattern = PatternAt(song, order);
  if (pattern == nullptr || row < 0 || row >= pattern->rowCount || pattern->cells == nullptr) return emptyCells;
  // The stride is the kept channel count, the same one UnpackCells stores with.
  return pattern->cells + static_cast<int64_t>(row) * song->channelCount;
}

int32_t RowCountAt(const SongRecord* song, int32_t order) {
  const PatternRecord* pattern = PatternAt(song, order);
  return pattern == nullptr ? MISSING_PATTERN_ROWS : pattern->rowCount;
}

int32_t OrderAfterEnd(const SongRecord* song) {
  int32_t restart = song->restartPosition;
  return restart >= 0 && restart < song->songLength ? restart : 0;
}

static void ReleaseInstruments(SongRecord* song) {
  if (song->instruments == nullptr) return;
  for (int i = 0; i < song->instrumentCount; i++) {
    InstrumentRecord* instrument = &song->instruments[i];
    for (int slot = 0; slot < instrument->sampleCount && slot < MAX_INSTRUMENT_SAMPLES; slot++) {
      SampleRecord* sample = instrument->samples[slot];
      // After a failed load sampleCount can exceed the slots filled; the rest are null from the
      // zero-filled table.
      if (sample == nullptr || sample == &blankSample) continue;
      // LocalFree ignores null, which is what a sample of no frames has as its data.
      LocalFree(sample->data);
      LocalFree(sample);
    }
  }
  LocalFree(song->instruments);
  song->instruments = nullptr;
}

static void ReleasePatterns(SongRecord* song) {
  if (song->patterns == nullptr) return;
  // Runs over every slot, since the file may store patterns that no order plays.
  for (int p = 0; p < song->patternSlotCount; p++)
    if (song->patterns[p].cells != emptyCells) LocalFree(song->patterns[p].cells);
  LocalFree(song->patterns);
  song->patterns = nullptr;
}

void ReleaseSong(SongRecord* song) {
  if (song == nullptr) return;
  ReleaseInstruments(song);
  ReleasePatterns(song);
  LocalFree(song);
}

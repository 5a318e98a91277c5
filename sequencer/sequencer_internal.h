// Helpers shared by row processing and the later-tick effects.
#pragma once

#include <cstdint>

#include "sequencer/effects.h"
#include "sequencer/track_channel.h"

// Periods and pans that slides move without limit are held within these, far
// beyond anything audible, so that hours of sliding never overflow.
constexpr int32_t PERIOD_LIMIT = 1 << 24;
constexpr int32_t PAN_LIMIT = 1 << 24;
constexpr int32_t PORTA_UP_FLOOR = 56;
// Portamento parameters move the period by this many units each.
constexpr int32_t PORTA_UNIT = 4;

inline int32_t Clamped(int64_t value, int32_t low, int32_t high) {
  return value < low ? low : value > high ? high : static_cast<int32_t>(value);
}

inline void MovePeriod(TrackChannel* channel, int32_t by) {
  channel->period = Clamped(static_cast<int64_t>(channel->period) + by, -PERIOD_LIMIT, PERIOD_LIMIT);
}

inline void MovePan(TrackChannel* channel, int32_t by) {
  channel->pan = Clamped(static_cast<int64_t>(channel->pan) + by, -PAN_LIMIT, PAN_LIMIT);
}

// Volume slides: up stops at 64, down at 0. A volume above 64 (effect C)
// only comes down by sliding up.
inline void SlideVolumeUp(TrackChannel* channel, int32_t by) {
  channel->volume = Clamped(static_cast<int64_t>(channel->volume) + by, INT32_MIN, VOLUME_FULL);
}

inline void SlideVolumeDown(TrackChannel* channel, int32_t by) {
  channel->volume = Clamped(static_cast<int64_t>(channel->volume) - by, 0, INT32_MAX);
}

// Stores a non-zero effect parameter into its memory; the memory is what the
// effect then uses.
inline uint8_t Remember(uint8_t* memory, uint8_t value) {
  if (value != 0) *memory = value;
  return *memory;
}

// A cell's note 1..96. Key-off (0xFF) is not a note, nor are the values the
// format does not define (97 to 0xFE), which play as no note.
inline bool CellHasNote(uint8_t note) { return note >= 1 && note <= 96; }

// Kxx releases the key on tick xx of its row, as the files that use it
// expect (K04 at speed 9 plays the note for four ticks): K00 on tick 0, a
// later one on that tick before its envelope steps. A tick at or beyond the
// speed is never reached (with a pattern delay too: xx counts against the
// speed), so such a K does nothing.
inline bool IsKeyOffAt(const NoteCell& cell, int32_t tick) {
  return cell.effect == FX_KEY_OFF && cell.param == tick;
}

// The volume slide of effects A, 5 and 6: an up value takes precedence.
void VolumeSlide(TrackChannel* channel);

// A vibrato or tremolo position moved on by speed, wrapping within −32..31.
inline int8_t AdvancePosition(int8_t position, uint8_t speed) {
  int32_t next = position + speed;
  if (next > 31) next -= 64;
  return static_cast<int8_t>(next);
}

inline void AdvanceVibrato(TrackChannel* channel) {
  channel->vibratoPos = AdvancePosition(channel->vibratoPos, channel->vibratoSpeed);
}

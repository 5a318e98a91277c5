// Reads the text score of the program's song (resources/score.txt): header
// lines (title, channels, speed, bpm, key, restart, order), instrument lines
// that name synthesised sounds, and patterns written as in a tracker, one
// line per row and one cell per channel. The score's own header comment
// describes the notation.
#pragma once

#include <string>
#include <vector>

#include "tools/makers/xm_writer.h"

struct ScoreInstrument {
  int number;        // 1..128, as the cells name it
  std::string kind;  // the synthesised sound (tools/makers/instrument_synth.h)
};

struct Score {
  XmModule module;  // header, order table and patterns; no instruments
  std::vector<ScoreInstrument> instruments;
  std::vector<std::string> patternNames;  // pattern n of the module is patternNames[n]
};

struct ScoreError {
  int line;  // 1-based; the last line for what is missing at the end
  std::string message;
};

// Parses the score. False, with the first fault found, when the score is
// bad: a malformed line or cell, a value out of range, a row out of place, a
// name that is not defined, or a pitched note outside the score's key.
bool ReadScore(const std::string& text, Score* score, ScoreError* error);

// The score's module with the instruments it names synthesised; numbers it
// leaves out become empty instruments.
XmModule ComposeModule(const Score& score);

// For each channel, the notes it starts on looping samples in one pass of
// the song's loop (from the restart position to the end, through pattern
// loops and breaks): notes, note delays and retriggers. A note started on a
// channel that still sounds goes on the channel's other voice, so a channel
// with an odd count plays its loop on alternate voices from pass to pass,
// and the passes' mixes differ in their last bits (the mixer adds voices in
// their order). Counted on a second pass, when every channel's instrument
// and the speed are those the loop itself leaves.
std::vector<int> LoopedNoteStarts(const XmModule& module);

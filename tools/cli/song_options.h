// The options brantwell-render and brantwell-play both take for how a song
// plays: where it begins (--start TIME, --order N[:ROW]), how often
// (--repeat N), and what is heard of it (--gain DB, --stereo PERCENT,
// --mute LIST, --solo LIST). Read from the command line, checked against the
// song once it is open, and set on it.
#pragma once

#include <brantwell/engine.h>

#include <cstdint>

#include "tools/cli/command_line.h"

constexpr int32_t NO_ORDER = -1;
constexpr int32_t SONG_STEREO = 100;

struct SongOptions {
  int32_t repeat = 0;               // passes after the first
  const char* start = nullptr;      // --start as given, or null
  int64_t startFrame = 0;
  const char* order = nullptr;      // --order as given, or null
  int32_t startOrder = NO_ORDER;
  int32_t startRow = 0;
  float gain = 1.0f;                // a factor
  int32_t stereo = SONG_STEREO;
  const char* mute = nullptr;       // --mute and --solo as given, or null
  const char* solo = nullptr;
  uint32_t muted = 0;               // channel c's bit c - 1
  uint32_t soloed = 0;
};

// The options' texts as the command line gave them; null where not given.
struct SongOptionTexts {
  const char* repeat;
  const char* start;
  const char* order;
  const char* gain;
  const char* stereo;
  const char* mute;
  const char* solo;
};

// Reads them, the times in frames at rate: EXIT_DONE, or EXIT_USAGE with
// the problem said in the tool's words (one line with its usage).
int TakeSongOptions(const ToolText& tool, const SongOptionTexts& texts, int32_t rate, SongOptions* o);

// The channels muted: --mute's and, with --solo, all but its; EXIT_USAGE,
// said, for a list naming a channel the song lacks.
int TakeMutes(const ToolText& tool, const SongOptions* o, const MusicFacts& facts, uint32_t* muted);

// --order outside the song, said: which of the two numbers is; EXIT_USAGE.
int OrderOutside(const ToolText& tool, const SongOptions* o, const MusicFacts& facts);

// A start at or beyond the song's end (end, its frame at rate), said:
// "--start 9:00 lies beyond the song's end at 1:47" (or --order); EXIT_USAGE.
int BeyondTheEnd(const ToolText& tool, const SongOptions* o, int64_t end, int32_t rate);

// Puts the song where the options begin it, with their repeat count (the
// given one instead when not NO_REPEAT_CHANGE): the song frame it begins at,
// 0 after a jump to a row the song never reaches from its start (frames
// counted again from there), -1 for an order outside the song.
constexpr int32_t REPEAT_AS_GIVEN = INT32_MIN;
int64_t MoveToStart(MusicSong* song, const SongOptions* o, int32_t repeat = REPEAT_AS_GIVEN);

// Sets the song's gain, stereo separation and muted channels.
void SetHeard(MusicSong* song, const SongOptions* o, uint32_t muted);

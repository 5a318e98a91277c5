/*
 * Turns the command line's option texts into a SongOptions, checks them against the song, and
 * applies them to it. TakeSongOptions comes first and needs only the texts and the output rate, so
 * it checks form and range but not whether the song has such an order or channel. Once the song's
 * facts are known, TakeMutes checks the channel lists and makes the mask that SetHeard takes,
 * while MoveToStart sets the repeat count and seeks. Failures found along the way are worded here
 * and end as EXIT_USAGE through BadUsage.
 */
#include "tools/cli/song_options.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/cli/exit_codes.h"

namespace {

// These limits are spelled out again in the complaints below, so a change here needs the matching
// text changed too.
constexpr int64_t MAX_REPEATS = 100000;
constexpr int64_t MAX_START_SECONDS = 24 * 3600;
constexpr double LOWEST_GAIN_DB = -48, HIGHEST_GAIN_DB = 24;
constexpr double DECIBELS_PER_TENFOLD = 20;  // of the amplitude
constexpr int64_t WIDEST_STEREO = 200;
constexpr int MAX_CHANNELS = 32;
constexpr size_t ORDER_DIGITS = 16;  // as many as --order's order number may have
constexpr int PROBLEM_BYTES = 160;

int BadUsage(const ToolText& tool, const char* problem, const char* what) {
  ComplainUsage(tool, problem, what);
  return EXIT_USAGE;
}

int TakeRepeat(const ToolText& tool, const char* text, SongOptions* options) {
  int64_t repeat;
  // An option not given is no error: its field keeps the value it had, which is the default in a
  // fresh SongOptions. The other readers do the same.
  if (text == nullptr) return EXIT_DONE;
  if (!ReadWhole(text, 0, MAX_REPEATS, &repeat))
    return BadUsage(tool, "--repeat needs a whole number from 0 to 100000, not", text);
  options->repeat = static_cast<int32_t>(repeat);
  return EXIT_DONE;
}

int TakeStart(const ToolText& tool, const char* text, int32_t rate, SongOptions* options) {
  if (text == nullptr) return EXIT_DONE;
  // Both options name a starting place, and MoveToStart follows only one. The test works because
  // TakeSongOptions stores the order text before calling this.
  if (options->order != nullptr) return BadUsage(tool, "--start cannot be given with", "--order");
  // The product is 64-bit: 24 hours at 48000 frames a second is 4147200000, more than an int32_t
  // holds.
  if (!ReadTime(text, rate, MAX_START_SECONDS * rate, &options->startFrame))
    return BadUsage(tool, "--start needs a time up to 24:00:00 in seconds (90.5) or m:ss (1:30.5), not", text);
  return EXIT_DONE;
}

// --order N or N:ROW.
int TakeOrder(const ToolText& tool, const char* text, SongOptions* options) {
  if (text == nullptr) return EXIT_DONE;
  char order[ORDER_DIGITS];
  const char* colon = std::strchr(text, ':');
  size_t length = colon != nullptr ? static_cast<size_t>(colon - text) : std::strlen(text);
  int64_t n = 0, row = 0;
  // At most 15 characters, leaving room for the terminating zero; a longer number is refused, not
  // cut.
  bool read = length < sizeof order;
  if (read) {
    std::memcpy(order, text, length);
    order[length] = '\0';
    // Without a colon the row stays 0, so "5" is order 5, row 0, and "5:16" is row 16 of it. The
    // INT32_MAX bounds keep the casts below lossless.
    read = ReadWhole(order, 0, INT32_MAX, &n) && (colon == nullptr || ReadWhole(colon + 1, 0, INT32_MAX, &row));
  }
  if (!read) return BadUsage(tool, "--order needs an order number, or order:row, each from 0, not", text);
  options->startOrder = static_cast<int32_t>(n);
  options->startRow = static_cast<int32_t>(row);
  return EXIT_DONE;
}

int TakeGain(const ToolText& tool, const char* text, SongOptions* options) {
  double decibels;
  if (text == nullptr) return EXIT_DONE;
  if (!ReadDecimal(text, LOWEST_GAIN_DB, HIGHEST_GAIN_DB, &decibels))
    return BadUsage(tool, "--gain needs a number of decibels from -48 to +24, not", text);
  // Decibels become an amplitude factor: 0 gives 1, +20 gives 10, and -6 about 0.5.
  options->gain = static_cast<float>(std::pow(10.0, decibels / DECIBELS_PER_TENFOLD));
  return EXIT_DONE;
}

int TakeStereo(const ToolText& tool, const char* text, SongOptions* options) {
  int64_t percent;
  if (text == nullptr) return EXIT_DONE;
  if (!ReadWhole(text, 0, WIDEST_STEREO, &percent))
    return BadUsage(tool, "--stereo needs a whole percentage from 0 to 200, not", text);
  options->stereo = static_cast<int32_t>(percent);
  return EXIT_DONE;
}

int TakeChannels(const ToolText& tool, const char* option, const char* text, uint32_t* channels) {
  if (text == nullptr) return EXIT_DONE;
  if (ReadChannels(text, MAX_CHANNELS, channels)) return EXIT_DONE;
  char problem[PROBLEM_BYTES];
  std::snprintf(problem, sizeof problem, "%s needs channel numbers from 1 to 32, as 2, 1,3 or 1-4,7, not", option);
  return BadUsage(tool, problem, text);
}

// A channel list that names a channel the song lacks, said.
int ChannelsLacking(const ToolText& tool, const char* option, const char* text, const MusicFacts& facts) {
  char problem[PROBLEM_BYTES], what[32];
  // Quoting at most 40 bytes of the list keeps the end of the message within the buffer.
  std::snprintf(problem, sizeof problem, "%s %.40s names a channel the song lacks: it has", option, text);
  std::snprintf(what, sizeof what, "%d %s", static_cast<int>(facts.channels),
                PluralOf(facts.channels, "channel", "channels"));
  return BadUsage(tool, problem, what);
}

// The channels muted: --mute's and, with --solo, all but its.
int TakeMutesOf(const ToolText& tool, const SongOptions* o, const MusicFacts& facts, uint32_t* muted) {
  // One bit for each channel the song has: 4 channels give 15. Shifting a 32-bit value by 32 is
  // undefined, hence the separate case.
  uint32_t present = facts.channels >= MAX_CHANNELS ? UINT32_MAX : (1u << facts.channels) - 1;
  if ((o->muted & ~present) != 0) return ChannelsLacking(tool, "--mute", o->mute, facts);
  if ((o->soloed & ~present) != 0) return ChannelsLacking(tool, "--solo", o->solo, facts);
  *muted = o->muted | (o->solo != nullptr ? ~o->soloed : 0);
  return EXIT_DONE;
}

}  // namespace

int TakeSongOptions(const ToolText& tool, const SongOptionTexts& texts, int32_t rate, SongOptions* o) {
  // Only the pointers are kept, for later complaints to quote, so the texts must outlive the
  // options.
  o->start = texts.start;
  o->order = texts.order;
  o->mute = texts.mute;
  o->solo = texts.solo;
  // The first failure skips the remaining readers, so one problem is reported; fields already read
  // stay set.
  int status = TakeRepeat(tool, texts.repeat, o);
  if (status == EXIT_DONE) status = TakeStart(tool, o->start, rate, o);
  if (status == EXIT_DONE) status = TakeOrder(tool, o->order, o);
  if (status == EXIT_DONE) status = TakeGain(tool, texts.gain, o);
  if (status == EXIT_DONE) status = TakeStereo(tool, texts.stereo, o);
  if (status == EXIT_DONE) status = TakeChannels(tool, "--mute", o->mute, &o->muted);
  if (status == EXIT_DONE) status = TakeChannels(tool, "--solo", o->solo, &o->soloed);
  return status;
}

int TakeMutes(const ToolText& tool, const SongOptions* o, const MusicFacts& facts, uint32_t* muted) {
  return TakeMutesOf(tool, o, facts, muted);
}

// --order outside the song: which of the two numbers is.
int OrderOutside(const ToolText& tool, const SongOptions* o, const MusicFacts& facts) {
  char problem[PROBLEM_BYTES], what[32];
  // Expects a start already found to be outside the song: when the order itself exists, the row is
  // taken to be the wrong number. With 20 orders, --order 20 is answered with "0 to 19".
  if (o->startOrder >= facts.orders) {
    std::snprintf(problem, sizeof problem, "--order %.40s lies outside the song: its orders are", o->order);
    std::snprintf(what, sizeof what, "0 to %d", static_cast<int>(facts.orders - 1));
  } else {
    std::snprintf(problem, sizeof problem, "--order %.40s lies outside the song: order %d has no row", o->order,
                  static_cast<int>(o->startOrder));
    std::snprintf(what, sizeof what, "%d", static_cast<int>(o->startRow));
  }
  return BadUsage(tool, problem, what);
}

int BeyondTheEnd(const ToolText& tool, const SongOptions* o, int64_t end, int32_t rate) {
  char problem[PROBLEM_BYTES], at[PROBLEM_BYTES];
  bool timed = o->start != nullptr;
  // With neither option given, the complaint names --order 0.
  std::snprintf(problem, sizeof problem, "%s %.40s lies beyond the song's end at", timed ? "--start" : "--order",
                timed ? o->start : o->order != nullptr ? o->order : "0");
  FormatDurationAt(end, rate, at, sizeof at);
  return BadUsage(tool, problem, at);
}

int64_t MoveToStart(MusicSong* song, const SongOptions* o, int32_t repeat) {
  // The sentinel is INT32_MIN, so a caller can still ask for 0 repeats explicitly.
  MusicSetRepeat(song, repeat != REPEAT_AS_GIVEN ? repeat : o->repeat);
  // NO_ORDER is negative and TakeOrder reads from 0 up, so an explicit --order 0 still seeks.
  if (o->startOrder != NO_ORDER) return MusicSeekOrder(song, o->startOrder, o->startRow);
  // A start of 0 does not seek, so the song must still stand at its beginning for the returned 0
  // to hold.
  return o->startFrame > 0 ? MusicSeekFrame(song, o->startFrame) : 0;
}

// The mask must be the one from TakeMutes; the options' own muted field leaves out what --solo
// silences.
void SetHeard(MusicSong* song, const SongOptions* o, uint32_t muted) {
  MusicSetGain(song, o->gain);
  MusicSetStereo(song, o->stereo);
  MusicMuteChannels(song, muted);
}

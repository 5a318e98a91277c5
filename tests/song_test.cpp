// The program's own song, composed by the build from resources/score.txt,
// checked as our loader reads it and our output stream plays it: its size
// and shape, the player's features that its cells and instruments use, and
// three passes through its loop for the loop's length, peak and seam. Also
// the score reader's answers to good and bad scores.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mixer/mix_voice.h"
#include "player/output_stream.h"
#include "player/play_state.h"
#include "sequencer/effects.h"
#include "sequencer/track_channel.h"
#include "tests/play_support.h"
#include "tests/test_support.h"
#include "tools/makers/score_reader.h"
#include "tools/makers/xm_writer.h"

namespace {

const char* const SONG_FILE = BRANTWELL_SONG_FILE;
const char* const SCORE_FILE = BRANTWELL_SCORE_FILE;
const char* const COMPOSE_SONG = BRANTWELL_COMPOSE_SONG;

constexpr size_t MAX_SONG_BYTES = 64 * 1024;
constexpr int MIN_CHANNELS = 8;
constexpr int RATE = 44100;
constexpr int64_t MIN_LOOP_FRAMES = 60 * RATE;
constexpr int64_t RENDER_CAP_FRAMES = 30 * 60 * RATE;  // far beyond three passes of any song we would write
constexpr int PASSES = 3;
constexpr int FULL_SCALE = 32767;
constexpr int PEAK_CEILING = 29205;  // −1 dBFS: headroom kept
constexpr int PEAK_FLOOR = 16423;    // −6 dBFS: not too quiet either
constexpr int64_t SEAM_FRAMES = RATE / 2;
constexpr double SEAM_RMS_FLOOR = 300.0;  // about −41 dBFS: the music goes on across the loop
constexpr int MIN_VOLUME_COLUMN_KINDS = 4;
constexpr int SAMPLE_LOW_BYTE = 0xFF;

Song LoadTheSong() { return Song(LoadFromFile(SONG_FILE)); }

// ---- The loaded song's cells and instruments

// The cells of every pattern the order table plays.
std::vector<NoteCell> PlayedCells(const SongRecord* song) {
  std::set<int> patterns;
  for (int o = 0; o < song->songLength; o++) patterns.insert(song->orderTable[o]);
  std::vector<NoteCell> cells;
  for (int p : patterns) {
    if (p >= song->patternSlotCount) continue;
    const PatternRecord& pattern = song->patterns[p];
    cells.insert(cells.end(), pattern.cells, pattern.cells + pattern.rowCount * song->channelCount);
  }
  return cells;
}

using SongTest = std::function<bool(const SongRecord*)>;

SongTest InCells(bool (*test)(const NoteCell&)) {
  return [test](const SongRecord* song) {
    for (const NoteCell& c : PlayedCells(song))
      if (test(c)) return true;
    return false;
  };
}

SongTest InInstruments(bool (*test)(const InstrumentRecord&)) {
  return [test](const SongRecord* song) {
    for (int i = 0; i < song->instrumentCount; i++)
      if (song->instruments[i].sampleCount > 0 && test(song->instruments[i])) return true;
    return false;
  };
}

SongTest InSamples(bool (*test)(const SampleRecord&)) {
  return [test](const SongRecord* song) {
    for (int i = 0; i < song->instrumentCount; i++) {
      const InstrumentRecord& in = song->instruments[i];
      for (int s = 0; s < in.sampleCount; s++)
        if (in.samples[s]->length > 0 && test(*in.samples[s])) return true;
    }
    return false;
  };
}

// The loader widens 8-bit samples to 16 bits, so an 8-bit sample is one
// whose frames all have a zero low byte (and a 16-bit one has some that do not).
bool EightBit(const SampleRecord& s) {
  for (uint32_t k = 0; k < s.length; k++)
    if (s.data[k] & SAMPLE_LOW_BYTE) return false;
  return true;
}

bool Effect(const NoteCell& c, uint8_t effect) { return c.effect == effect && c.param != 0; }
bool Extended(const NoteCell& c, uint8_t command) {
  return c.effect == FX_EXTENDED && HighNibble(c.param) == command && LowNibble(c.param) != 0;
}

// The kinds of volume-column command the song's cells use.
int VolumeColumnKinds(const SongRecord* song) {
  constexpr uint8_t SET_FIRST = 0x10, SET_LAST = 0x50, SET_KIND = 0x1;
  std::set<int> kinds;
  for (const NoteCell& c : PlayedCells(song)) {
    if (c.volume >= SET_FIRST && c.volume <= SET_LAST) kinds.insert(SET_KIND);
    else if (c.volume > SET_LAST) kinds.insert(HighNibble(c.volume));
  }
  return static_cast<int>(kinds.size());
}

// The values that speed (below 32) or tempo (from 32) take: the header's and every F's.
std::set<int> SpeedOrTempoValues(const SongRecord* song, bool tempo) {
  constexpr int TEMPO_FROM = 32;
  std::set<int> values = {tempo ? song->defaultBpm : song->defaultSpeed};
  for (const NoteCell& c : PlayedCells(song))
    if (c.effect == FX_SPEED_TEMPO && c.param != 0 && (c.param >= TEMPO_FROM) == tempo) values.insert(c.param);
  return values;
}

struct Feature {
  const char* name;
  SongTest present;
};

using Cell = const NoteCell&;
using Instrument = const InstrumentRecord&;
using Sample = const SampleRecord&;

const std::vector<Feature>& Features() {
  static const std::vector<Feature> features = {
      {"an 8-bit sample", InSamples(EightBit)},
      {"a 16-bit sample", InSamples([](Sample s) { return !EightBit(s); })},
      {"a forward loop", InSamples([](Sample s) { return s.loopKind == LOOP_FORWARD; })},
      {"a ping-pong loop", InSamples([](Sample s) { return s.loopKind == LOOP_PINGPONG; })},
      {"a volume envelope with sustain",
       InInstruments([](Instrument i) { return (i.volEnvFlags & ENV_ON) && (i.volEnvFlags & ENV_SUSTAIN); })},
      {"a volume envelope with a loop",
       InInstruments([](Instrument i) { return (i.volEnvFlags & ENV_ON) && (i.volEnvFlags & ENV_LOOP); })},
      {"a panning envelope", InInstruments([](Instrument i) { return (i.panEnvFlags & ENV_ON) != 0; })},
      {"a fade-out", InInstruments([](Instrument i) { return (i.volEnvFlags & ENV_ON) && i.fadeout > 0; })},
      {"auto-vibrato", InInstruments([](Instrument i) { return i.vibDepth > 0 && i.vibRate > 0; })},
      {"arpeggio (0)", InCells([](Cell c) { return Effect(c, FX_ARPEGGIO); })},
      {"portamento up (1)", InCells([](Cell c) { return Effect(c, FX_PORTA_UP); })},
      {"portamento down (2)", InCells([](Cell c) { return Effect(c, FX_PORTA_DOWN); })},
      {"tone portamento (3)", InCells([](Cell c) { return Effect(c, FX_TONE_PORTA); })},
      {"vibrato (4)", InCells([](Cell c) { return Effect(c, FX_VIBRATO) && LowNibble(c.param) != 0; })},
      {"tremolo (7)", InCells([](Cell c) { return Effect(c, FX_TREMOLO) && LowNibble(c.param) != 0; })},
      {"volume slide (A)", InCells([](Cell c) { return Effect(c, FX_VOLUME_SLIDE); })},
      {"pan slide (P)", InCells([](Cell c) { return Effect(c, FX_PAN_SLIDE); })},
      {"several kinds of volume-column command",
       [](const SongRecord* s) { return VolumeColumnKinds(s) >= MIN_VOLUME_COLUMN_KINDS; }},
      {"pattern break (D)", InCells([](Cell c) { return c.effect == FX_PATTERN_BREAK; })},
      {"pattern loop (E6x)", InCells([](Cell c) { return Extended(c, EX_PATTERN_LOOP); })},
      {"speed changes (F)", [](const SongRecord* s) { return SpeedOrTempoValues(s, false).size() >= 2; }},
      {"tempo changes (F)", [](const SongRecord* s) { return SpeedOrTempoValues(s, true).size() >= 2; }},
      {"note delay (EDx)", InCells([](Cell c) { return Extended(c, EX_NOTE_DELAY); })},
      {"note cut (ECx)", InCells([](Cell c) { return Extended(c, EX_NOTE_CUT); })},
      {"retrigger (E9x or R)",
       InCells([](Cell c) { return Extended(c, EX_RETRIGGER) || Effect(c, FX_MULTI_RETRIG); })},
      {"sample offset (9)", InCells([](Cell c) { return Effect(c, FX_SAMPLE_OFFSET); })},
      {"global volume (G or H)",
       InCells([](Cell c) { return c.effect == FX_GLOBAL_VOLUME || Effect(c, FX_GLOBAL_VOLSLIDE); })},
  };
  return features;
}

TEST(TheSong, LoadsSmallWithEnoughChannelsAndLinearFrequencies) {
  EXPECT_LE(ReadWholeFile(SONG_FILE).size(), MAX_SONG_BYTES);
  Song song = LoadTheSong();
  ASSERT_TRUE(song) << SONG_FILE;
  EXPECT_EQ(SongInvariantViolation(song.get()), "");
  EXPECT_GE(song->channelCount, MIN_CHANNELS);
  EXPECT_TRUE(song->flags & SONG_LINEAR_FREQ);
}

TEST(TheSong, ShowsThePlayersFeatures) {
  Song song = LoadTheSong();
  ASSERT_TRUE(song);
  for (const Feature& f : Features()) EXPECT_TRUE(f.present(song.get())) << "the song lacks " << f.name;
}

// ---- The song played through the output stream

// Where each pass begins: the frames at which play comes to the restart
// position's first row from another position, and each channel's voice there.
struct PassWatch {
  int64_t blockStart = 0;
  int32_t tickBefore = 0;
  int32_t orderBefore = -1;
  std::vector<int64_t> starts;
  std::vector<std::vector<int32_t>> voices;
};

PassWatch passWatch;

void WatchPass(const SongRecord* song, int32_t frameInBlock) {
  int32_t tickPlayed = passWatch.tickBefore;
  passWatch.tickBefore = song->tick;
  if (tickPlayed != 0) return;
  bool entered = song->orderPosition == song->restartPosition && song->row == 0 &&
                 passWatch.orderBefore != song->restartPosition;
  passWatch.orderBefore = song->orderPosition;
  if (!entered) return;
  passWatch.starts.push_back(passWatch.blockStart + frameInBlock);
  std::vector<int32_t> voices;
  for (int c = 0; c < song->channelCount; c++) voices.push_back(song->play->channels[c].voice->index);
  passWatch.voices.push_back(voices);
}

// The song rendered block after block as the player does, from its start
// until PASSES passes of its loop have played (the first entry to the
// restart position begins the first pass's loop body, the next ones the
// following passes).
struct Rendered {
  std::vector<int16_t> samples;  // left, right, left, ...
  std::vector<int64_t> passStarts;
  std::vector<std::vector<int32_t>> voicesAtStarts;
  int64_t Frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

const Rendered& TheRendering() {
  static Rendered rendered = [] {
    Rendered r;
    Song song = LoadTheSong();
    if (!song) return r;
    HeldOutput held;
    PreparePlay(song.get());
    output.renderSong = song.get();
    passWatch = PassWatch{};
    passWatch.tickBefore = song->tick;
    tickObserver = WatchPass;
    while (passWatch.starts.size() <= PASSES && r.Frames() < RENDER_CAP_FRAMES) {
      int32_t slot = output.nextBlock;
      passWatch.blockStart = r.Frames();
      RenderBlock();
      r.samples.insert(r.samples.end(), held.Slot(slot), held.Slot(slot) + BLOCK_SAMPLES);
    }
    tickObserver = nullptr;
    r.passStarts = passWatch.starts;
    r.voicesAtStarts = passWatch.voices;
    return r;
  }();
  return rendered;
}

double Rms(const Rendered& r, int64_t from, int64_t to) {
  double sum = 0;
  for (int64_t k = 2 * from; k < 2 * to; k++) sum += static_cast<double>(r.samples[k]) * r.samples[k];
  return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

TEST(TheSongPlayed, LoopsAfterAMinuteAtLeast) {
  const Rendered& r = TheRendering();
  ASSERT_EQ(r.passStarts.size(), static_cast<size_t>(PASSES + 1)) << "the song does not come back to its restart";
  int64_t loopPoint = r.passStarts[1];
  EXPECT_GE(loopPoint, MIN_LOOP_FRAMES) << loopPoint / static_cast<double>(RATE) << " s";
  EXPECT_EQ(r.passStarts[2] - r.passStarts[1], r.passStarts[3] - r.passStarts[2]);
}

TEST(TheSongPlayed, NeverClipsAndKeepsItsHeadroom) {
  const Rendered& r = TheRendering();
  ASSERT_EQ(r.passStarts.size(), static_cast<size_t>(PASSES + 1));
  int peak = 0;
  for (int64_t k = 0; k < 2 * r.passStarts[PASSES]; k++)
    peak = std::max(peak, std::abs(static_cast<int>(r.samples[k])));
  EXPECT_LT(peak, FULL_SCALE);
  EXPECT_LE(peak, PEAK_CEILING);
  EXPECT_GE(peak, PEAK_FLOOR);
}

// The passes after the first start from the state the loop itself leaves:
// they must be the same to the last bit (each channel on the same voice,
// whose order fixes the order of the mixer's sums), and sound on across the
// loop point.
TEST(TheSongPlayed, LoopsWithoutASeam) {
  const Rendered& r = TheRendering();
  ASSERT_EQ(r.passStarts.size(), static_cast<size_t>(PASSES + 1));
  int64_t second = r.passStarts[1], third = r.passStarts[2], length = third - second;
  ASSERT_EQ(r.passStarts[3] - third, length);
  EXPECT_EQ(r.voicesAtStarts[1], r.voicesAtStarts[2]);
  EXPECT_TRUE(std::memcmp(&r.samples[2 * second], &r.samples[2 * third], 2 * length * sizeof(int16_t)) == 0)
      << "the second and third passes differ";
  EXPECT_GT(Rms(r, second - SEAM_FRAMES, second), SEAM_RMS_FLOOR);
  EXPECT_GT(Rms(r, second, second + SEAM_FRAMES), SEAM_RMS_FLOOR);
}

// ---- The score

TEST(TheScore, ComposesToTheBuiltSongEveryTime) {
  Score score;
  ScoreError error;
  ASSERT_TRUE(ReadScore(ReadTextFile(SCORE_FILE), &score, &error)) << error.line << ": " << error.message;
  std::vector<uint8_t> once = WriteXm(ComposeModule(score));
  EXPECT_EQ(once, WriteXm(ComposeModule(score)));
  EXPECT_EQ(once, ReadWholeFile(SONG_FILE));
}

// A small good score; the cases below change one of its lines.
const std::vector<std::string> GOOD_SCORE = {
    "title Test",                           // 1
    "channels 2",                           // 2
    "speed 6",                              // 3
    "bpm 125",                              // 4
    "key C major",                          // 5
    "restart 0",                            // 6
    "instrument 01 bass",                   // 7
    "instrument 02 kick",                   // 8
    "order a",                              // 9
    "pattern a 2",                          // 10
    "00 | C-4 01 v40 A0F | E-4 01 |",       // 11
    "01 |                | ===    |",       // 12
};
constexpr int FIRST_ROW_LINE = 11;

std::string ScoreWith(int line, const std::string& text) {
  std::string score;
  for (size_t i = 0; i < GOOD_SCORE.size(); i++)
    score += (static_cast<int>(i) + 1 == line ? text : GOOD_SCORE[i]) + "\n";
  return score;
}

XmCell FirstCell(const std::string& words) {
  Score score;
  ScoreError error;
  bool read = ReadScore(ScoreWith(FIRST_ROW_LINE, "00 | " + words + " | |"), &score, &error);
  EXPECT_TRUE(read) << words << ": " << error.message;
  return read ? score.module.patterns[0].cells[0] : XmCell{};
}

TEST(ScoreReader, WritesEachWordAsItsCellBytes) {
  struct Case {
    const char* words;
    XmCell cell;
  };
  const Case cases[] = {
      {"C-4 01 v40 A0F", {49, 1, 0x50, 0x0A, 0x0F}},
      {"B-7", {96, 0, 0, 0, 0}},
      {"C-0 02", {1, 2, 0, 0, 0}},
      {"===", {97, 0, 0, 0, 0}},
      {"--- .. v00 ...", {0, 0, 0x10, 0, 0}},
      {"v+3", {0, 0, 0x73, 0, 0}},
      {"v-F", {0, 0, 0x6F, 0, 0}},
      {"f+2", {0, 0, 0x92, 0, 0}},
      {"f-1", {0, 0, 0x81, 0, 0}},
      {"~s4", {0, 0, 0xA4, 0, 0}},
      {"~d2", {0, 0, 0xB2, 0, 0}},
      {"p=8", {0, 0, 0xC8, 0, 0}},
      {"p<3", {0, 0, 0xD3, 0, 0}},
      {"p>A", {0, 0, 0xEA, 0, 0}},
      {"gl5", {0, 0, 0xF5, 0, 0}},
      {"E61", {0, 0, 0, 0x0E, 0x61}},
      {"G-4 01 ... 047", {56, 1, 0, 0x00, 0x47}},
      {"FF9", {0, 0, 0, 0x0F, 0xF9}},
      {"P0F", {0, 0, 0, 0x19, 0x0F}},
      {"R14", {0, 0, 0, 0x1B, 0x14}},
      {"H10", {0, 0, 0, 0x11, 0x10}},
      {"... 904", {0, 0, 0, 0x09, 0x04}},
  };
  for (const Case& c : cases) {
    XmCell got = FirstCell(c.words);
    EXPECT_EQ(got.note, c.cell.note) << c.words;
    EXPECT_EQ(got.instrument, c.cell.instrument) << c.words;
    EXPECT_EQ(got.volume, c.cell.volume) << c.words;
    EXPECT_EQ(got.effect, c.cell.effect) << c.words;
    EXPECT_EQ(got.param, c.cell.param) << c.words;
  }
}

TEST(ScoreReader, ReadsTheHeaderAndOrder) {
  Score score;
  ScoreError error;
  ASSERT_TRUE(ReadScore(ScoreWith(9, "order a a"), &score, &error)) << error.message;
  const XmModule& m = score.module;
  EXPECT_EQ(m.name, "Test");
  EXPECT_EQ(m.channels, 2);
  EXPECT_EQ(m.speed, 6);
  EXPECT_EQ(m.bpm, 125);
  EXPECT_EQ(m.orders, (std::vector<uint8_t>{0, 0}));
  ASSERT_EQ(m.patterns.size(), 1u);
  EXPECT_EQ(m.patterns[0].rows, 2);
  EXPECT_EQ(m.patterns[0].cells[1].note, 53);   // E-4 on channel 2
  EXPECT_EQ(m.patterns[0].cells[3].note, 97);   // the key-off below it
  ASSERT_EQ(score.instruments.size(), 2u);
  EXPECT_EQ(score.instruments[1].number, 2);
  EXPECT_EQ(score.instruments[1].kind, "kick");
}

TEST(ScoreReader, RefusesABadLineAndSaysWhere) {
  struct Case {
    int line;          // the line of the good score replaced
    const char* text;  // by this
    int errorLine;     // where the fault is reported
    const char* says;  // part of the message
  };
  const int last = static_cast<int>(GOOD_SCORE.size());
  const Case cases[] = {
      {11, "00 | H-4 01 | |", 11, "'H-4'"},
      {11, "00 | C-4 03 | |", 11, "instrument 03 is not defined"},
      {11, "00 | C-4 01 v41 | |", 11, "above v40"},
      {11, "00 | C-4 01 v+g | |", 11, "hex digit"},
      {11, "00 | C-4 01 ... Z01 | |", 11, "'Z01' is not an effect"},
      {11, "00 | C-4 01 v40 A0F A0F | |", 11, "in its place"},
      {11, "00 | C-4 01", 11, "1 cells, not 2"},
      {11, "00 | C-4 01 | | |", 11, "3 cells, not 2"},
      {12, "05 | | |", 12, "row number '05'"},
      {11, "00 | D#4 01 | |", 11, "D#4 is not in the key"},
      {11, "00 | C-4 01 ... 037 | |", 11, "arpeggio adds D#4"},
      {12, "01 | F#4 | |", 12, "F#4 is not in the key"},  // the channel's instrument (pitched) from row 0
      {3, "speed 40", 3, "speed needs"},
      {4, "bpm 20", 4, "bpm needs"},
      {2, "channels 0", 2, "channels needs"},
      {5, "key H major", 5, "key needs"},
      {5, "# no key", last, "no key"},
      {7, "instrument 01 harp", 7, "unknown sound 'harp'"},
      {8, "instrument 01 kick", 8, "defined twice"},
      {9, "order a b", 9, "pattern 'b', which is not defined"},
      {6, "restart 1", 6, "beyond"},
      {10, "pattern a 3", last, "has 2 rows, not 3"},
      {10, "pattern a 1", 12, "more rows"},
      {1, "tempo 120", 1, "unknown line 'tempo'"},
      {1, "title A title that is far too long", 1, "longer than 20"},
  };
  for (const Case& c : cases) {
    Score score;
    ScoreError error{0, ""};
    EXPECT_FALSE(ReadScore(ScoreWith(c.line, c.text), &score, &error)) << c.text;
    EXPECT_EQ(error.line, c.errorLine) << c.text << ": " << error.message;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << c.text << ": " << error.message;
  }
}

TEST(ScoreReader, UnpitchedNotesNeedNotBeInTheKey) {
  Score score;
  ScoreError error;
  EXPECT_TRUE(ReadScore(ScoreWith(FIRST_ROW_LINE, "00 | D#4 02 | |"), &score, &error)) << error.message;
}

// One pass of the loop: order 1 on, its first four rows twice (E60/E61),
// then a break. Counted: notes, a retrigger, a delay without a note, a
// multi-retrigger; not counted: a glide, the notes of a sample without a
// loop (kick), the intro before the restart and the rows after the break.
TEST(LoopedNoteStarts, CountsEveryStartOfOnePassOfTheLoop) {
  const std::string text =
      "channels 3\nspeed 6\nbpm 125\nkey C major\nrestart 1\n"
      "instrument 01 bass\ninstrument 02 kick\norder intro loop\n"
      "pattern intro 1\n"
      "00 | C-4 01 | C-4 02 |\n"
      "pattern loop 8\n"
      "00 | C-4 01         | C-4 02 | E60 |\n"
      "01 | D-4 .. ... 308 |        |     |\n"
      "02 | E-4 .. ... E93 | C-4 02 |     |\n"  // its note and one retrigger, at tick 3
      "03 |                |        | E61 |\n"
      "04 | ED2            |        |     |\n"
      "05 | F-4 .. ... R03 |        |     |\n"  // its note and one retrigger
      "06 |                |        | D00 |\n"
      "07 | C-4 01         | C-4 02 |     |\n";
  Score score;
  ScoreError error;
  ASSERT_TRUE(ReadScore(text, &score, &error)) << error.line << ": " << error.message;
  EXPECT_EQ(LoopedNoteStarts(ComposeModule(score)), (std::vector<int>{2 * 3 + 1 + 2, 0, 0}));
}

// compose_song as the build runs it: a bad score is reported as
// FILE:LINE: message, the exit status is not 0, and no module is written.
TEST(ComposeSong, RefusesABadScoreWithItsLine) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("compose_song_test_" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::path score = folder / "bad.txt", module = folder / "bad.xm", errors = folder / "errors.txt";
  std::ofstream(score) << ScoreWith(4, "bpm 300");
  std::string command = std::string(COMPOSE_SONG) + " '" + score.string() + "' '" + module.string() + "' 2> '" +
                        errors.string() + "'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(module));
  EXPECT_NE(ReadTextFile(errors.string().c_str()).find(score.string() + ":4: bpm needs"), std::string::npos)
      << ReadTextFile(errors.string().c_str());
  fs::remove_all(folder);
}

}  // namespace

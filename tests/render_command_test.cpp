// brantwell-render as a user runs it: small modules written to a temporary
// folder, the program started on them, and its WAV and trace files read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <brantwell/engine.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sequencer/effects.h"
#include "tests/fixture_songs.h"
#include "tests/scratch_folder.h"
#include "tests/test_support.h"
#include "tools/makers/xm_writer.h"

namespace {

namespace fs = std::filesystem;

// The engine runs at this rate unless a test passes --rate, so the frame counts in the tests hold
// for 44,100 Hz.
constexpr int RATE = 44100;
// A tick lasts 2.5 / BPM seconds, and 2.5 * 44100 is 110250. At BPM 125 this gives 882 frames.
constexpr int TICK_FRAMES_TIMES_BPM_VALUE = 110250;
// 12 bytes of RIFF and WAVE, 24 of a format chunk with a 16-byte body, and 8 of the data chunk's
// tag and size. A float file has a longer header, so its samples must be found with ReadLayout.
constexpr size_t HEADER_BYTES = 44;
constexpr int FRAME_BYTES = 4;
constexpr uint16_t CHANNELS = 2;

// Integer division drops the fraction, and the expected traces rely on that: BPM 150 gives 735
// exactly, but BPM 32 gives 3445 out of 3445.3 and BPM 255 gives 432 out of 432.35.
int TickFrames(int bpm) { return TICK_FRAMES_TIMES_BPM_VALUE / bpm; }

struct RunResult {
  int status;         // the exit code; -1 if the program did not exit normally
  std::string error;  // what it wrote on stderr
};

// The four bytes at an offset as text. Nothing checks the offset, so callers make sure first that
// at + 4 lies within the file.
std::string Tag(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Checks every header field of a 16-bit stereo 44,100 Hz file; its frame count.
int64_t WavFrames(const std::vector<uint8_t>& wav) {
  EXPECT_GE(wav.size(), HEADER_BYTES);
  // EXPECT_GE records the failure but lets the function go on, so a short file must return here
  // before the reads below run past its end.
  if (wav.size() < HEADER_BYTES) return -1;
  EXPECT_EQ(Tag(wav, 0), "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 bytes in all.
  EXPECT_EQ(LittleEndian32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Tag(wav, 8), "WAVE");
  EXPECT_EQ(Tag(wav, 12), "fmt ");
  EXPECT_EQ(LittleEndian32(wav, 16), 16u);
  EXPECT_EQ(LittleEndian16(wav, 20), 1);  // PCM
  EXPECT_EQ(LittleEndian16(wav, 22), 2);
  EXPECT_EQ(LittleEndian32(wav, 24), static_cast<uint32_t>(RATE));
  EXPECT_EQ(LittleEndian32(wav, 28), static_cast<uint32_t>(RATE * FRAME_BYTES));
  EXPECT_EQ(LittleEndian16(wav, 32), FRAME_BYTES);
  EXPECT_EQ(LittleEndian16(wav, 34), 16);
  EXPECT_EQ(Tag(wav, 36), "data");
  // The data size must reach exactly to the end of the file, which also rules out any chunk after
  // the samples.
  EXPECT_EQ(LittleEndian32(wav, 40), wav.size() - HEADER_BYTES);
  EXPECT_EQ((wav.size() - HEADER_BYTES) % FRAME_BYTES, 0u);
  return static_cast<int64_t>((wav.size() - HEADER_BYTES) / FRAME_BYTES);
}

// True at the first non-zero byte after a 44-byte header, as 16-bit silence is all zero bytes.
// Tests that compare two renders use it so that two silent files do not count as a match.
bool HasSound(const std::vector<uint8_t>& wav) {
  for (size_t i = HEADER_BYTES; i < wav.size(); i++)
    if (wav[i] != 0) return true;
  return false;
}

// A WAV file's layout as its chunks give it, each size checked against the file.
struct WavLayout {
  uint16_t tag;  // 1 PCM, 3 floats
  uint16_t channels;
  uint32_t rate, byteRate;
  uint16_t align, bits;
  // The size of the format chunk's body: the tests expect 16 for 16-bit samples and 18 for floats.
  uint32_t fmtBytes;
  int64_t factFrames;  // -1 without a fact chunk
  size_t dataAt;       // where the samples begin
  // Stays at -1 until a data chunk is found after a format chunk with a non-zero frame size.
  int64_t frames;
};

// Walks the chunks from byte 12 and stops at the data chunk. Unlike WavFrames it accepts any
// format and any chunks before the samples, and leaves it to the test to compare the fields with
// what it asked for.
WavLayout ReadLayout(const std::vector<uint8_t>& wav) {
  WavLayout l{0, 0, 0, 0, 0, 0, 0, -1, 0, -1};
  EXPECT_GE(wav.size(), HEADER_BYTES);
  if (wav.size() < HEADER_BYTES) return l;
  EXPECT_EQ(Tag(wav, 0), "RIFF");
  EXPECT_EQ(LittleEndian32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Tag(wav, 8), "WAVE");
  // The loop needs 8 bytes for a chunk's tag and size, so it ends by itself on a file that has no
  // data chunk.
  for (size_t at = 12; at + 8 <= wav.size();) {
    std::string tag = Tag(wav, at);
    uint32_t bytes = LittleEndian32(wav, at + 4);
    if (tag == "fmt ") {
      // The whole layout is replaced here, so factFrames is carried over in case the fact chunk
      // came before the format chunk.
      l = WavLayout{LittleEndian16(wav, at + 8),  LittleEndian16(wav, at + 10), LittleEndian32(wav, at + 12),
                    LittleEndian32(wav, at + 16), LittleEndian16(wav, at + 20), LittleEndian16(wav, at + 22),
                    bytes, l.factFrames, 0, -1};
    } else if (tag == "fact") {
      l.factFrames = LittleEndian32(wav, at + 8);
    } else if (tag == "data") {
      // The data chunk must be the last one and end exactly where the file ends.
      EXPECT_EQ(at + 8 + bytes, wav.size());
      l.dataAt = at + 8;
      // The frame size is still 0 if the samples come before any format chunk. The test then sees
      // -1 frames instead of a division by zero.
      l.frames = l.align != 0 ? bytes / l.align : -1;
      EXPECT_EQ(bytes % std::max<uint16_t>(l.align, 1), 0u);
      break;
    }
    // A chunk's size does not count its own 8 bytes of tag and size.
    at += 8 + bytes;
  }
  // Offset 0 can stand for "not found" because samples can begin at byte 20 at the earliest.
  EXPECT_NE(l.dataAt, 0u) << "no data chunk";
  return l;
}

// The samples of a WAV file after its header, as they lie (int16_t or float).
template <typename Sample>
std::vector<Sample> SamplesOf(const std::vector<uint8_t>& wav, size_t dataAt) {
  // Taking the smaller of the two keeps the unsigned subtraction from wrapping round when dataAt
  // lies past the end; the result is then empty. A last piece shorter than one sample is dropped.
  std::vector<Sample> samples((wav.size() - std::min(dataAt, wav.size())) / sizeof(Sample));
  // Copying instead of casting the pointer avoids reading samples through a byte buffer that need
  // not be aligned for them.
  if (!samples.empty()) std::memcpy(samples.data(), wav.data() + dataAt, samples.size() * sizeof(Sample));
  return samples;
}

// What a program using the engine hears: the module opened at rate, set up,
// rendered for frames frames (or, with -1, once through: to its end).
struct EngineRun {
  int32_t rate = RATE;
  int64_t frames = -1;
  // Called once after opening and before the first frame is rendered, so that gain, mutes and
  // stereo hold from frame 0.
  std::function<void(MusicSong*)> setUp = [](MusicSong*) {};
};

// Renders the module through the library in this process, as the reference for the program's
// files. Sample picks the call: int16_t the 16-bit render, float the other one. The result is
// interleaved stereo, two values a frame.
template <typename Sample>
std::vector<Sample> EngineSamples(const std::vector<uint8_t>& module, const EngineRun& run) {
  MusicSong* song = MusicOpen(module.data(), module.size(), MUSIC_FROM_MEMORY, run.rate, nullptr);
  EXPECT_NE(song, nullptr);
  if (song == nullptr) return {};
  // With no repeats the song ends after one pass, which is how a run with frames -1 stops. A run
  // of a given length repeats without end, so that a short song can fill it.
  MusicSetRepeat(song, run.frames < 0 ? 0 : -1);
  run.setUp(song);
  std::vector<Sample> all;
  // Room for 1000 stereo frames, the most that is asked for at a time below.
  Sample block[2 * 1000];
  for (int64_t left = run.frames < 0 ? INT64_MAX : run.frames; left > 0;) {
    int32_t asked = static_cast<int32_t>(std::min<int64_t>(left, 1000));
    int32_t got;
    if constexpr (sizeof(Sample) == 2) got = MusicRender(song, block, asked);
    else got = MusicRenderFloat(song, block, asked);
    // The render calls count frames, while the block holds two samples for each.
    all.insert(all.end(), block, block + 2 * got);
    left -= got;
    // Fewer frames than asked means the song has ended. A once-through run leaves the loop here,
    // since its count starts at INT64_MAX.
    if (got < asked) break;
  }
  MusicClose(song);
  return all;
}

// One tick as the trace file gives it, with the fields in the order of the file's columns.
// ExpectedTrace and ReadTrace both produce these, so a whole trace is compared as one vector.
struct TraceLine {
  int64_t frame;
  int order, pattern, row, tick, speed, bpm;
  bool operator==(const TraceLine&) const = default;
};

// GoogleTest finds this function by its name and argument type and prints a differing line as it
// would stand in the trace file.
void PrintTo(const TraceLine& l, std::ostream* out) {
  *out << l.frame << "," << l.order << "," << l.pattern << "," << l.row << "," << l.tick << "," << l.speed
       << "," << l.bpm;
}

// One row as it is expected to play: its ticks, and speed and BPM once its first tick is processed.
struct RowVisit {
  int order, row, ticks, speed, bpm;
};

// The trace the rows give: each tick lasts as long as the BPM before it says.
std::vector<TraceLine> ExpectedTrace(const XmModule& m, const std::vector<RowVisit>& visits, int64_t* end) {
  // The trace and the length of the WAV both come out of this one walk: the frame count after the
  // last tick is what the file must hold.
  std::vector<TraceLine> lines;
  int64_t frame = 0;
  int bpmBefore = m.bpm;
  for (const RowVisit& v : visits) {
    for (int t = 0; t < v.ticks; t++) {
      // Each tick of a row shows the speed and BPM after the row's effects, its first tick
      // included, although that tick still lasts as long as the old BPM says.
      lines.push_back({frame, v.order, m.orders.at(v.order), v.row, t, v.speed, v.bpm});
      frame += TickFrames(bpmBefore);
      // Taken over after the frame count is advanced, so a new tempo changes lengths from the
      // second tick on. A row that goes from BPM 125 to 150 at speed 3 lasts 882 + 735 + 735
      // frames.
      bpmBefore = v.bpm;
    }
  }
  *end = frame;
  return lines;
}

// Rows of a song at one speed and BPM, each played once in this order.
std::vector<RowVisit> Rows(const std::vector<std::pair<int, int>>& orderRows, int speed, int bpm) {
  std::vector<RowVisit> visits;
  // The speed is given twice because a plain row has as many ticks as its speed. A test with a
  // delayed row changes the tick count afterwards.
  for (auto [order, row] : orderRows) visits.push_back({order, row, speed, speed, bpm});
  return visits;
}

// A song without instruments: patternCount patterns of rows rows.
XmModule TimingSong(int patternCount, uint16_t rows, uint16_t speed, uint16_t bpm, std::vector<uint8_t> orders) {
  XmModule m;
  m.channels = CHANNELS;
  m.speed = speed;
  m.bpm = bpm;
  m.orders = std::move(orders);
  // Each pattern starts without notes or effects; the tests place the effects they need with
  // SetCell.
  for (int p = 0; p < patternCount; p++) m.patterns.push_back(MakePattern(rows, CHANNELS));
  return m;
}

void SetCell(XmModule* m, int pattern, int row, int channel, uint8_t effect, uint8_t param) {
  // Cells lie row by row: with 2 channels, row 1 of channel 1 is cell 3. The whole cell is
  // replaced, so a note already there is lost, and a pattern or cell index past the end throws
  // from at().
  m->patterns.at(pattern).cells.at(static_cast<size_t>(row) * m->channels + channel) = XmCell{0, 0, 0, effect, param};
}

// Each test works in a scratch folder of its own and starts the real program through the shell.
// Files the test harness needs for itself are named after the folder but lie beside it, so that
// Entries shows just what the test and the program put there.
class RenderCommand : public ScratchFolderTest {
 protected:
  std::string WriteModule(const std::string& name, const XmModule& m) { return WriteFile(name, WriteXm(m)); }

  // Runs the program; its standard output goes into the named file (empty: nowhere).
  RunResult Run(const std::vector<std::string>& args, const std::string& standardOutput = "") {
    std::string command = ShellQuoted(BRANTWELL_RENDER);
    // Arguments are quoted one by one, so that an empty value or one with spaces reaches the
    // program as a single argument.
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    std::string errorPath = dir + ".stderr";
    command += " 2>" + ShellQuoted(errorPath) + " >" + (standardOutput.empty() ? "/dev/null" : ShellQuoted(standardOutput));
    // std::system returns a wait status, which has to be taken apart to get the exit code.
    int raw = std::system(command.c_str());
    RunResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadTextFile(errorPath)};
    std::remove(errorPath.c_str());
    return result;
  }

  // Lists hidden names as well, so a temporary file left in the folder shows up whatever it is
  // called. It compares names, not contents.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  // Returns the ticks and puts the first line into header, so that a test can check the column
  // names separately.
  std::vector<TraceLine> ReadTrace(const std::string& path, std::string* header) {
    std::ifstream in(path);
    std::getline(in, *header);
    std::vector<TraceLine> lines;
    std::string text;
    while (std::getline(in, text)) {
      TraceLine l{};
      // The eighth conversion catches anything after the last number. A good line yields 7; a line
      // with trailing text yields 8 and one cut short yields fewer, and both fail.
      char tail = 0;
      int got = std::sscanf(text.c_str(), "%ld,%d,%d,%d,%d,%d,%d%c", &l.frame, &l.order, &l.pattern, &l.row,
                            &l.tick, &l.speed, &l.bpm, &tail);
      EXPECT_EQ(got, 7) << "trace line: " << text;
      lines.push_back(l);
    }
    return lines;
  }

  // Renders once through with a trace and checks both against the expected rows.
  void ExpectOnceThrough(const XmModule& m, const std::vector<RowVisit>& visits) {
    std::string module = WriteModule("song.xm", m);
    RunResult r = Run({module, "-o", Path("out.wav"), "--trace", Path("trace.csv")});
    // An ASSERT in a helper leaves the helper, not the test that called it, so code after the call
    // still runs.
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.error, "");
    int64_t end = 0;
    std::vector<TraceLine> expected = ExpectedTrace(m, visits, &end);
    std::string header;
    EXPECT_EQ(ReadTrace(Path("trace.csv"), &header), expected);
    EXPECT_EQ(header, "frame,order,pattern,row,tick,speed,bpm");
    // The WAV must end exactly where the last expected tick ends, with no frame of the row that
    // would play again.
    EXPECT_EQ(WavFrames(ReadWholeFile(Path("out.wav"))), end);
  }

  // A run that must fail: non-zero exit, a one-line message, no files left behind.
  void ExpectRefused(const std::vector<std::string>& args) {
    std::set<std::string> before = Entries();
    RunResult r = Run(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_NE(r.status, 0) << shown;
    // This check is needed beside the next one: for an empty message find gives npos, which equals
    // size() - 1 after wrapping round, and the next check would pass.
    EXPECT_FALSE(r.error.empty()) << shown;
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(r.error.find('\n'), r.error.size() - 1) << shown << ": " << r.error;
    EXPECT_EQ(Entries(), before) << shown;
  }
};

// After order 1 the song would go back to order 0, row 0, which has been played, so the pass ends
// there.
TEST_F(RenderCommand, StopsOnceThroughAtTheRestart) {
  XmModule m = TimingSong(2, 4, 3, 125, {0, 1});
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}, 3, 125));
  // Four rows of two patterns, three ticks of 882 frames each.
  EXPECT_EQ(WavFrames(ReadWholeFile(Path("out.wav"))), 4 * 2 * 3 * 882);
}

TEST_F(RenderCommand, StopsAtARestartPositionPastTheFirstOrder) {
  // The order list differs from the pattern numbers on purpose: orders 0, 1, 2 play patterns 2, 0,
  // 1, so a trace that mixed up the two columns would fail.
  XmModule m = TimingSong(3, 2, 2, 125, {2, 0, 1});
  m.restart = 1;
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}, 2, 125));
}

TEST_F(RenderCommand, StopsAtAJumpBack) {
  XmModule m = TimingSong(2, 4, 3, 125, {0, 1});
  // The row with the jump plays all its ticks before the song goes back to order 0. Rows 2 and 3
  // of order 1 are never reached.
  SetCell(&m, 1, 1, 1, FX_POSITION_JUMP, 0);
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}}, 3, 125));
}

TEST_F(RenderCommand, FollowsAPatternBreak) {
  XmModule m = TimingSong(2, 4, 2, 125, {0, 1});
  // The break on row 1 leaves out rows 2 and 3 of order 0, and its parameter makes the next order
  // begin at row 2.
  SetCell(&m, 0, 1, 0, FX_PATTERN_BREAK, 0x02);
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {1, 2}, {1, 3}}, 2, 125));
}

TEST_F(RenderCommand, PlaysThePatternLoopRepeats) {
  XmModule m = TimingSong(2, 4, 2, 125, {0, 1});
  // Parameter 0x60 marks row 1 as the loop's start, and 0x62 on row 2 goes back to it twice. Rows
  // 1 and 2 are therefore heard three times, and coming back to them inside the loop must not
  // count as the end of the pass.
  SetCell(&m, 0, 1, 0, FX_EXTENDED, 0x60);
  SetCell(&m, 0, 2, 0, FX_EXTENDED, 0x62);
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3},
                             {1, 0}, {1, 1}, {1, 2}, {1, 3}}, 2, 125));
}

TEST_F(RenderCommand, NumbersEveryTickARowStartAtSpeedOne) {
  // With one tick a row, each trace line has tick 0 and a new row number.
  XmModule m = TimingSong(1, 8, 1, 125, {0});
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}}, 1, 125));
}

TEST_F(RenderCommand, NumbersTheTicksOfADelayedRow) {
  XmModule m = TimingSong(1, 4, 3, 125, {0});
  SetCell(&m, 0, 1, 1, FX_EXTENDED, 0xE1);  // the row lasts twice its speed
  std::vector<RowVisit> visits = Rows({{0, 0}, {0, 1}, {0, 2}, {0, 3}}, 3, 125);
  // The delayed row stays one row in the trace, with its ticks numbered 0 to 5 instead of starting
  // again at 0.
  visits[1].ticks = 2 * 3;
  ExpectOnceThrough(m, visits);
}

TEST_F(RenderCommand, TracesSpeedAndTempoChanges) {
  XmModule m = TimingSong(2, 4, 3, 125, {0, 1});
  // One effect sets both values: the parameter 2 is taken as a speed, 32 and 150 as tempos, so 32
  // tests the lower end of the tempos. The speed change already shortens its own row, as row 2 has
  // 2 ticks.
  SetCell(&m, 0, 1, 0, FX_SPEED_TEMPO, 150);
  SetCell(&m, 0, 2, 1, FX_SPEED_TEMPO, 2);
  SetCell(&m, 1, 1, 0, FX_SPEED_TEMPO, 32);
  std::vector<RowVisit> visits = {{0, 0, 3, 3, 125}, {0, 1, 3, 3, 150}, {0, 2, 2, 2, 150}, {0, 3, 2, 2, 150},
                                  {1, 0, 2, 2, 150}, {1, 1, 2, 2, 32},  {1, 2, 2, 2, 32},  {1, 3, 2, 2, 32}};
  ExpectOnceThrough(m, visits);
}

TEST_F(RenderCommand, TracesAHeaderTempoAboveTheEffectRange) {
  // The header holds a tempo of 1000, more than the effect's one-byte parameter can give. Ticks
  // last 110 frames until row 2 sets 255; that row's first tick still takes 110 and the next one
  // 432.
  XmModule m = TimingSong(1, 4, 2, 1000, {0});
  SetCell(&m, 0, 2, 0, FX_SPEED_TEMPO, 255);
  std::vector<RowVisit> visits = {{0, 0, 2, 2, 1000}, {0, 1, 2, 2, 1000}, {0, 2, 2, 2, 255}, {0, 3, 2, 2, 255}};
  ExpectOnceThrough(m, visits);
}

TEST_F(RenderCommand, StopsAtThirtyMinutesWhenNoPlayedRowComesBackOutsideALoop) {
  // Order 0 starts a pattern loop and breaks out of it on the same row; the
  // restart skips order 0, so the loop stays running for ever and every
  // return to order 1 happens inside it.
  XmModule m = TimingSong(2, 4, 6, 125, {0, 1});
  m.restart = 1;
  SetCell(&m, 0, 0, 0, FX_EXTENDED, 0x62);
  SetCell(&m, 0, 0, 1, FX_PATTERN_BREAK, 0);
  std::string module = WriteModule("song.xm", m);
  RunResult r = Run({module, "-o", Path("out.wav")});
  ASSERT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.error.find('\n'), r.error.size() - 1) << "one line about the cap: " << r.error;
  // The cap is exact to the frame: 79,380,000 frames.
  EXPECT_EQ(WavFrames(ReadWholeFile(Path("out.wav"))), int64_t{30} * 60 * RATE);
}

TEST_F(RenderCommand, RendersExactlyTheSecondsAsked) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  // The two long values lie on either side of a half frame: 1.0000114 s is 44100.503 frames and
  // gives 44101, 1.0000113 s is 44100.498 and gives 44100. The last value has no digit before its
  // point.
  for (const char* seconds : {"1.5", "2", "0.25", "1.0000114", "1.0000113", ".5"}) {
    SCOPED_TRACE(seconds);
    ASSERT_EQ(Run({module, "--seconds", seconds, "-o", Path("out.wav")}).status, 0);
    std::vector<uint8_t> wav = ReadWholeFile(Path("out.wav"));
    EXPECT_EQ(WavFrames(wav), std::llround(std::strtod(seconds, nullptr) * RATE));
    EXPECT_TRUE(HasSound(wav));
  }
  // No trace was asked for, so none may appear, and no temporary file may be left from the
  // repeated renders.
  EXPECT_EQ(Entries(), (std::set<std::string>{"song.xm", "out.wav"}));
}

TEST_F(RenderCommand, TracesOnlyTheTicksThatBeginInsideTheSeconds) {
  XmModule m = TimingSong(1, 64, 6, 125, {0});
  std::string module = WriteModule("song.xm", m);
  const int frames = RATE / 2;
  ASSERT_EQ(Run({module, "--seconds", "0.5", "-o", Path("out.wav"), "--trace", Path("trace.csv")}).status, 0);
  std::string header;
  std::vector<TraceLine> lines = ReadTrace(Path("trace.csv"), &header);
  // The count is rounded up because a tick that begins inside the render belongs to the trace even
  // if it is cut off. Here 22050 / 882 is exactly 25, so the tick that would begin at frame 22050
  // must be missing.
  ASSERT_EQ(static_cast<int>(lines.size()), (frames + 881) / 882);
  for (size_t i = 0; i < lines.size(); i++) {
    EXPECT_EQ(lines[i].frame, static_cast<int64_t>(i) * 882);
    // Six ticks a row: the last line, i = 24, is row 4, tick 0.
    EXPECT_EQ(lines[i].row, static_cast<int>(i / 6));
    EXPECT_EQ(lines[i].tick, static_cast<int>(i % 6));
  }
}

TEST_F(RenderCommand, OnceThroughIsTheStartOfALongerRender) {
  XmModule m = TwoNotesSong();
  std::string module = WriteModule("song.xm", m);
  ASSERT_EQ(Run({module, "-o", Path("once.wav")}).status, 0);
  ASSERT_EQ(Run({module, "--seconds", "5", "-o", Path("long.wav")}).status, 0);
  std::vector<uint8_t> once = ReadWholeFile(Path("once.wav"));
  std::vector<uint8_t> longer = ReadWholeFile(Path("long.wav"));
  // Orders 0, 1, 0 of 16, 8 and 16 rows at speed 6 and BPM 125; the restart is order 0.
  int64_t expected = (16 + 8 + 16) * 6 * 882;
  ASSERT_EQ(WavFrames(once), expected);
  // The longer file must really be longer, as the comparison below reads as many bytes from it as
  // the shorter one has.
  ASSERT_GT(WavFrames(longer), expected);
  EXPECT_TRUE(HasSound(once));
  // The headers are left out since their size fields differ.
  EXPECT_TRUE(std::equal(once.begin() + HEADER_BYTES, once.end(), longer.begin() + HEADER_BYTES));
}

TEST_F(RenderCommand, TwoRendersAreByteIdentical) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  ASSERT_EQ(Run({module, "--seconds", "3", "-o", Path("a.wav"), "--trace", Path("a.csv")}).status, 0);
  ASSERT_EQ(Run({module, "--seconds", "3", "-o", Path("b.wav"), "--trace", Path("b.csv")}).status, 0);
  std::vector<uint8_t> a = ReadWholeFile(Path("a.wav"));
  // The renders are compared whole, headers included; this check makes sure that there is
  // something to compare.
  EXPECT_TRUE(HasSound(a));
  EXPECT_EQ(a, ReadWholeFile(Path("b.wav")));
  EXPECT_EQ(ReadTextFile(Path("a.csv")), ReadTextFile(Path("b.csv")));
}

TEST_F(RenderCommand, ReplacesAnOlderOutput) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  // The old file is much longer than the new one of 17,684 bytes. If its tail stayed, the sizes in
  // the header would not match the file and WavFrames would fail.
  WriteFile("out.wav", std::vector<uint8_t>(100000, 0x55));
  ASSERT_EQ(Run({module, "--seconds", "0.1", "-o", Path("out.wav")}).status, 0);
  EXPECT_EQ(WavFrames(ReadWholeFile(Path("out.wav"))), RATE / 10);
}

// A FIFO or a device is written to as it goes, with the sizes known in
// advance, and stays what it was; a link is written through and stays a
// link.
TEST_F(RenderCommand, WritesThroughAFifoAndALinkLeavingThemInPlace) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  ASSERT_EQ(Run({module, "--seconds", "1", "-o", Path("file.wav")}).status, 0);
  std::vector<uint8_t> file = ReadWholeFile(Path("file.wav"));
  // This ordinary file is the reference for what must come out of the FIFO and the link, byte for
  // byte.
  ASSERT_EQ(WavFrames(file), RATE);

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // The reader holds none of the test's streams and gives up in time if no writer ever comes.
  std::string reader = "timeout 60 cat " + ShellQuoted(Path("fifo")) + " > " + ShellQuoted(Path("from-fifo.wav")) +
                       " 2>/dev/null </dev/null &";
  // The reader has to be running first, because opening a FIFO for writing waits for a reader. The
  // & lets this call return while cat waits.
  ASSERT_EQ(std::system(reader.c_str()), 0);
  RunResult r = Run({module, "--seconds", "1", "-o", Path("fifo")});
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
  // The program can exit before cat has written its last bytes, so the test waits up to 100 times
  // 0.1 s for the copy to reach its full size.
  for (int tries = 0; tries < 100 && ReadWholeFile(Path("from-fifo.wav")).size() < file.size(); tries++)
    std::system("sleep 0.1");
  EXPECT_EQ(ReadWholeFile(Path("from-fifo.wav")), file);

  WriteFile("target.wav", {1, 2, 3});
  fs::create_symlink(Path("target.wav"), Path("link.wav"));
  r = Run({module, "--seconds", "1", "-o", Path("link.wav")});
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_TRUE(fs::is_symlink(Path("link.wav")));
  EXPECT_EQ(ReadWholeFile(Path("target.wav")), file);
  // Nothing else may lie in the folder, such as a temporary file made beside the link or its
  // target.
  EXPECT_EQ(Entries(), (std::set<std::string>{"song.xm", "file.wav", "fifo", "from-fifo.wav", "target.wav", "link.wav"}));
}

// A link to a file not there yet is written through too, to the name it
// holds taken from the link's folder: the link stays, and the trace through
// a link to the WAV's name is seen to be the WAV.
TEST_F(RenderCommand, WritesThroughALinkToAFileNotYetThere) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  // The link holds a bare file name. Taken from the program's working folder instead of the
  // link's, it would lead to a different place and target.wav would be missing here.
  fs::create_symlink("target.wav", Path("link.wav"));
  RunResult r = Run({module, "-q", "--seconds", "1", "-o", Path("link.wav")});
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_TRUE(fs::is_symlink(Path("link.wav")));
  EXPECT_EQ(WavFrames(ReadWholeFile(Path("target.wav"))), RATE);
  EXPECT_EQ(Entries(), (std::set<std::string>{"song.xm", "target.wav", "link.wav"}));

  // Neither a.wav nor the link's target exists yet, so the program cannot find the clash by
  // comparing two existing files; it has to follow the name in the link.
  fs::create_symlink("a.wav", Path("to-a.wav"));
  r = Run({module, "-q", "--seconds", "1", "-o", Path("a.wav"), "--trace", Path("to-a.wav")});
  EXPECT_EQ(r.status, 2) << r.error;
  EXPECT_NE(r.error.find("the WAV and the trace cannot both go to"), std::string::npos) << r.error;
  EXPECT_TRUE(fs::is_symlink(Path("to-a.wav")));
  // The refusal comes before anything is created: a.wav is not in the list.
  EXPECT_EQ(Entries(), (std::set<std::string>{"song.xm", "target.wav", "link.wav", "to-a.wav"}));
}

// The WAV and the trace named as one file, however spelt, are refused
// before either is written, leaving what was there.
TEST_F(RenderCommand, RefusesTheWavAndTheTraceInOneFile) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  WriteFile("same", {7, 7, 7});
  // The second spelling is a different string for the same file, so comparing the names as text
  // would not be enough.
  for (const std::string& trace : {Path("same"), dir + "/./same"}) {
    RunResult r = Run({module, "--seconds", "0.5", "-o", Path("same"), "--trace", trace});
    EXPECT_EQ(r.status, 2) << trace;
    EXPECT_NE(r.error.find("the WAV and the trace cannot both go to"), std::string::npos) << r.error;
    EXPECT_EQ(ReadWholeFile(Path("same")), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_EQ(Entries(), (std::set<std::string>{"song.xm", "same"}));
  }
}

// A reader that goes away ends the render as SIGPIPE ends a program (status
// 141, nothing said), once its temporary files are removed: a render much
// longer than the pipe holds meets the closed pipe whichever of its files
// the pipe carries.
TEST_F(RenderCommand, AReaderThatGoesAwayLeavesNoFileBehind) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-o", Path("out.wav"), "--trace", "-"}, "head -n 3"},
      {{"-o", "-", "--trace", Path("trace.csv")}, "head -c 1000"},
  };
  for (const auto& [files, reader] : cases) {
    // The sizes are chosen so that either stream overfills the pipe; a short render could finish
    // before its reader was gone.
    std::string command = ShellQuoted(BRANTWELL_RENDER) + " " + ShellQuoted(module) + " -q --rate 8000 -t 3000";
    for (const std::string& a : files) command += " " + ShellQuoted(a);
    std::string status = dir + ".status", error = dir + ".stderr";
    // A pipeline reports the status of its last command, here head. The braces let the shell write
    // the program's own status to a file before the pipeline ends.
    command = "{ " + command + " 2>" + ShellQuoted(error) + "; echo $? >" + ShellQuoted(status) + "; } | " + reader +
              " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The shell reports a program ended by a signal as 128 plus the signal's number, and SIGPIPE
    // is 13.
    EXPECT_EQ(ReadTextFile(status), "141\n") << reader << ": " << ReadTextFile(error);
    EXPECT_EQ(ReadTextFile(error), "") << reader;
    // The status and error files are still there at this point but lie beside the folder, so the
    // module alone is expected. The file asked for with a name must be gone as well, not left half
    // written.
    EXPECT_EQ(Entries(), (std::set<std::string>{"song.xm"})) << reader;
    std::remove(status.c_str());
    std::remove(error.c_str());
  }
}

TEST_F(RenderCommand, RefusesAMissingModule) {
  ExpectRefused({Path("absent.xm"), "-o", Path("out.wav")});
}

TEST_F(RenderCommand, RefusesAFileThatIsNotAModule) {
  XmModule m = TwoNotesSong();
  // An XM file starts with the text "Extended Module: ". One changed letter leaves the rest of the
  // file valid, so the refusal has to come from that check.
  m.identification = "Xxtended Module: ";
  std::string module = WriteModule("song.xm", m);
  ExpectRefused({module, "-o", Path("out.wav")});
  ExpectRefused({module, "-o", Path("out.wav"), "--trace", Path("trace.csv")});
}

TEST_F(RenderCommand, RefusesAnOutputThatCannotBeWritten) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  ExpectRefused({module, "-o", Path("missing-folder/out.wav")});
  // The WAV could be written here and the trace could not. The whole run must be refused without
  // leaving the WAV.
  ExpectRefused({module, "-o", Path("out.wav"), "--trace", Path("missing-folder/trace.csv")});
  // A folder stands where the output should go, first for the WAV and then for the trace. It must
  // still be there afterwards.
  fs::create_directory(Path("taken"));
  ExpectRefused({module, "--seconds", "0.5", "-o", Path("taken")});
  ExpectRefused({module, "--seconds", "0.5", "-o", Path("out.wav"), "--trace", Path("taken")});
}

TEST_F(RenderCommand, RefusesBadOptions) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  std::string out = Path("out.wav");
  // Missing parts, options without their value, malformed or zero lengths, options given twice and
  // unknown ones. A number followed by a unit or an exponent is refused rather than read as far as
  // it makes sense.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {module},
      {"-o", out},
      {module, "-o"},
      {module, "-o", out, "--seconds"},
      {module, "-o", out, "--seconds", "0"},
      {module, "-o", out, "--seconds", "0.000"},
      {module, "-o", out, "--seconds", "-1"},
      {module, "-o", out, "--seconds", "abc"},
      {module, "-o", out, "--seconds", "1.5s"},
      {module, "-o", out, "--seconds", "1e3"},
      {module, "-o", out, "--seconds", "."},
      {module, "-o", out, "--seconds", ""},
      {module, "-o", out, "--seconds", "99999999"},
      {module, "-o", out, "--seconds", "1", "--seconds", "2"},
      {module, "-o", out, "-o", Path("other.wav")},
      {module, "-o", out, "--loud"},
      {module, module, "-o", out},
      {module, "-o", out, "--trace"},
      {module, "-o", out, "--float=1"},
      {module, "-o", out, "--rate"},
      {module, "-o", out, "--rate", "48000", "--rate", "44100"},
      {module, "-o", out, "--mute", "1", "--mute", "2"},
  };
  for (const auto& args : cases) ExpectRefused(args);
}

// Frames of the two-note song's rows: 6 ticks of 882 frames at 44,100 Hz.
constexpr int64_t TWO_NOTES_ROW = 6 * 882;

TEST_F(RenderCommand, RendersTheEnginesBytesAtEveryRate) {
  std::vector<uint8_t> module = WriteXm(TwoNotesSong());
  std::string path = WriteFile("song.xm", module);
  for (int rate : {8000, 22050, 44100, 48000, 96000, 192000}) {
    for (bool onceThrough : {true, false}) {
      SCOPED_TRACE(std::to_string(rate) + (onceThrough ? " Hz once through" : " Hz for 0.75 s"));
      std::vector<std::string> args = {path, "-o", Path("out.wav"), "--rate", std::to_string(rate)};
      if (!onceThrough) args.insert(args.end(), {"--seconds", "0.75"});
      RunResult r = Run(args);
      ASSERT_EQ(r.status, 0) << r.error;
      std::vector<uint8_t> wav = ReadWholeFile(Path("out.wav"));
      WavLayout l = ReadLayout(wav);
      EXPECT_EQ(l.tag, 1);
      EXPECT_EQ(l.channels, CHANNELS);
      EXPECT_EQ(l.rate, static_cast<uint32_t>(rate));
      EXPECT_EQ(l.byteRate, static_cast<uint32_t>(rate * FRAME_BYTES));
      EXPECT_EQ(l.align, FRAME_BYTES);
      EXPECT_EQ(l.bits, 16);
      EXPECT_EQ(l.fmtBytes, 16u);
      // Samples starting at byte 44 also show that a 16-bit file has no further chunk before them.
      EXPECT_EQ(l.dataAt, HEADER_BYTES);
      // Opened at the tested rate because passFrames counts frames at the rate of the song it is
      // asked of.
      MusicSong* song = MusicOpen(module.data(), module.size(), MUSIC_FROM_MEMORY, rate, nullptr);
      ASSERT_NE(song, nullptr);
      MusicFacts facts;
      MusicGetFacts(song, &facts);
      MusicClose(song);
      // At 22,050 Hz, 0.75 s is 16537.5 frames, which llround takes up to 16538, so the program
      // must round a half up too.
      int64_t frames = onceThrough ? facts.passFrames : std::llround(0.75 * rate);
      EXPECT_EQ(l.frames, frames);
      std::vector<int16_t> samples = SamplesOf<int16_t>(wav, l.dataAt);
      // Comparing inside EXPECT_TRUE keeps the samples themselves out of the failure message.
      EXPECT_TRUE(samples == EngineSamples<int16_t>(module, EngineRun{rate, onceThrough ? -1 : frames}));
      EXPECT_TRUE(HasSound(wav));
    }
  }
}

// One channel playing a 16-bit square near full scale for ever.
XmModule LoudSong() {
  XmSample square;
  square.sixteenBit = true;
  // Half the loop is at 30000 and half at -30000, about 0.92 of full scale, so a large gain is
  // sure to go past it.
  for (int k = 0; k < 64; k++) square.values.push_back(k < 32 ? 30000 : -30000);
  square.loop = 1;
  square.loopLength = 64;
  XmModule m = OneSampleSong(square);
  // The pattern is a single row, so the song comes round every row and fills any length asked for.
  m.patterns[0] = MakePattern(1, 1, {{0, XmCell{49, 1, 0, 0, 0}}});
  return m;
}

TEST_F(RenderCommand, FloatSamplesRoundToTheSixteenBitOnes) {
  std::vector<uint8_t> module = WriteXm(LoudSong());
  std::string path = WriteFile("song.xm", module);
  struct Case {
    std::vector<std::string> args;
    EngineRun engine;
    bool beyondFullScale;  // the gain takes the mix beyond 1.0, where the 16-bit file clips
  };
  // 24 dB is a factor of about 15.85, computed and narrowed to float here because the samples are
  // compared bit by bit.
  const float loud = static_cast<float>(std::pow(10.0, 24 / 20.0));
  const std::vector<Case> cases = {
      {{}, {RATE, 2 * RATE}, false},
      {{"--gain", "24"}, {RATE, 2 * RATE, [loud](MusicSong* s) { MusicSetGain(s, loud); }}, true},
      {{"--rate", "48000", "--stereo", "150"}, {48000, 2 * 48000, [](MusicSong* s) { MusicSetStereo(s, 150); }}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    // Both runs share these arguments and differ in --float and the file name, so a difference in
    // the samples can come from the format alone.
    std::vector<std::string> args = {path, "--seconds", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> floatArgs = args;
    floatArgs.insert(floatArgs.end(), {"--float", "-o", Path("float.wav")});
    args.insert(args.end(), {"-o", Path("pcm.wav")});
    ASSERT_EQ(Run(floatArgs).status, 0);
    ASSERT_EQ(Run(args).status, 0);
    std::vector<uint8_t> floatWav = ReadWholeFile(Path("float.wav")), pcmWav = ReadWholeFile(Path("pcm.wav"));
    WavLayout f = ReadLayout(floatWav);
    EXPECT_EQ(f.tag, 3);
    EXPECT_EQ(f.channels, CHANNELS);
    EXPECT_EQ(f.rate, static_cast<uint32_t>(c.engine.rate));
    EXPECT_EQ(f.byteRate, static_cast<uint32_t>(c.engine.rate * 8));
    EXPECT_EQ(f.align, 8);
    EXPECT_EQ(f.bits, 32);
    // 16 bytes as in the 16-bit file and 2 more for the size of an extension, read from byte 36
    // below.
    EXPECT_EQ(f.fmtBytes, 18u);
    EXPECT_EQ(LittleEndian16(floatWav, 36), 0);  // the format's extension holds nothing
    EXPECT_EQ(f.factFrames, c.engine.frames);
    EXPECT_EQ(f.frames, c.engine.frames);
    std::vector<float> floats = SamplesOf<float>(floatWav, f.dataAt);
    std::vector<int16_t> pcm = SamplesOf<int16_t>(pcmWav, ReadLayout(pcmWav).dataAt);
    // The loop below indexes both by the same k, so the test must stop here if the lengths differ.
    ASSERT_EQ(floats.size(), pcm.size());
    std::vector<float> engine = EngineSamples<float>(module, c.engine);
    ASSERT_EQ(floats.size(), engine.size());
    // A comparison of bytes is stricter than one of values, which would take -0.0 and 0.0 as
    // equal.
    EXPECT_EQ(std::memcmp(floats.data(), engine.data(), floats.size() * sizeof(float)), 0);
    bool beyond = false;
    size_t differ = 0;
    for (size_t k = 0; k < floats.size(); k++) {
      beyond = beyond || std::fabs(floats[k]) > 1.0f;
      // lrint rounds halves to even in the default rounding mode. The clamp is needed at full
      // scale as well: 1.0 becomes 32768, one more than a 16-bit sample holds. Its limits are long
      // to match what lrint returns.
      long rounded = std::clamp(std::lrint(floats[k] * 32768.0f), -32768L, 32767L);
      differ += rounded != pcm[k] ? 1 : 0;
    }
    EXPECT_EQ(differ, 0u);
    // With the gain, some float samples must lie beyond 1.0, which shows that the float file is
    // not clipped. Without it none may.
    EXPECT_EQ(beyond, c.beyondFullScale);
  }
}

TEST_F(RenderCommand, StartsWhereAsked) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  ASSERT_EQ(Run({module, "-o", Path("whole.wav"), "--trace", Path("whole.csv")}).status, 0);
  // 8 s is longer than the pass of 4.8 s, so the one-second pieces taken from it below stay inside
  // it: the latest ends at 4.24 s.
  ASSERT_EQ(Run({module, "-o", Path("long.wav"), "--seconds", "8"}).status, 0);
  std::vector<int16_t> whole = SamplesOf<int16_t>(ReadWholeFile(Path("whole.wav")), HEADER_BYTES);
  std::vector<int16_t> longer = SamplesOf<int16_t>(ReadWholeFile(Path("long.wav")), HEADER_BYTES);
  std::string header;
  std::vector<TraceLine> wholeTrace = ReadTrace(Path("whole.csv"), &header);
  // Orders 0, 1, 0 of 16, 8 and 16 rows.
  struct Case {
    std::vector<std::string> args;
    int64_t frame;  // where the render begins on the whole song's time line
  };
  // Times are rounded to a frame: 1.00001 s is 44100.44 and gives 44100. Orders are counted in
  // rows, so 2:3 is 16 + 8 + 3 = 27 rows in. The start at 2.25 s falls in the middle of a tick.
  const std::vector<Case> cases = {
      {{"--start", "0"}, 0},
      {{"--start", "1.5"}, 66150},
      {{"--start", "0:01.5"}, 66150},
      {{"--start", "0:00:02.25"}, 99225},
      {{"--start", "1.00001"}, 44100},
      {{"--order", "0"}, 0},
      {{"--order", "1"}, 16 * TWO_NOTES_ROW},
      {{"--order", "1:4"}, 20 * TWO_NOTES_ROW},
      {{"--order", "2:3"}, 27 * TWO_NOTES_ROW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.at(0) + " " + c.args.at(1));
    std::vector<std::string> args = {module, "-o", Path("out.wav"), "--trace", Path("out.csv")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.error;
    std::vector<uint8_t> wav = ReadWholeFile(Path("out.wav"));
    // The factor 2 turns frames into interleaved samples. Notes begun before the start must sound
    // on as they would have, or the samples would differ.
    EXPECT_TRUE(SamplesOf<int16_t>(wav, HEADER_BYTES) == std::vector<int16_t>(whole.begin() + 2 * c.frame, whole.end()))
        << "once through from there is the rest of the pass";
    std::vector<TraceLine> expected;
    for (TraceLine line : wholeTrace) {
      line.frame -= c.frame;
      // Ticks that began before the start are left out, not shown at frame 0. A start at 99225
      // lies halfway through the tick at 98784, so the first line is the next tick, at 99666 -
      // 99225 = 441.
      if (line.frame >= 0) expected.push_back(line);
    }
    EXPECT_EQ(ReadTrace(Path("out.csv"), &header), expected);
    // The same arguments are used again with a length, which replaces out.wav; wav still holds the
    // bytes of the first run.
    args.insert(args.end(), {"--seconds", "1"});
    ASSERT_EQ(Run(args).status, 0);
    EXPECT_TRUE(SamplesOf<int16_t>(ReadWholeFile(Path("out.wav")), HEADER_BYTES) ==
                std::vector<int16_t>(longer.begin() + 2 * c.frame, longer.begin() + 2 * (c.frame + RATE)));
    // A pipe cannot be rewound to fill in the header, so the length has to be worked out before
    // the first sample is written.
    std::vector<std::string> piped = {module, "-o", "-"};
    piped.insert(piped.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(Run(piped, Path("piped.wav")).status, 0);
    EXPECT_TRUE(ReadWholeFile(Path("piped.wav")) == wav) << "the stream's header has the length the file gets";
  }
}

// An order the pass never reaches is jumped to, its frames counted from 0:
// the render goes on from there to where the song comes back to a row it
// has played since, and a stream's length is measured to that point.
TEST_F(RenderCommand, StartsAtAnOrderThePassNeverReaches) {
  XmModule m = TimingSong(2, 4, 3, 125, {0, 1});
  // Order 0 ends by jumping to itself, so a pass from the beginning never gets to order 1.
  SetCell(&m, 0, 3, 0, FX_POSITION_JUMP, 0);
  std::string module = WriteModule("song.xm", m);
  RunResult r = Run({module, "--order", "1", "-o", Path("out.wav"), "--trace", Path("trace.csv")});
  ASSERT_EQ(r.status, 0) << r.error;
  int64_t end = 0;
  std::vector<TraceLine> expected =
      ExpectedTrace(m, Rows({{1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}, 3, 125), &end);
  std::string header;
  EXPECT_EQ(ReadTrace(Path("trace.csv"), &header), expected);
  std::vector<uint8_t> wav = ReadWholeFile(Path("out.wav"));
  EXPECT_EQ(WavFrames(wav), end);
  ASSERT_EQ(Run({module, "--order", "1", "-o", "-"}, Path("piped.wav")).status, 0);
  EXPECT_TRUE(ReadWholeFile(Path("piped.wav")) == wav);
}

TEST_F(RenderCommand, RepeatsThePassAsOftenAsAsked) {
  struct Case {
    uint8_t restart;
    int repeat;
    int64_t rows;  // the pass of 40 rows, then each repeat from the restart (orders 1 and 2: 24 rows)
  };
  // Restart 0 repeats all 40 rows; restart 1 repeats 24, so two repeats make 40 + 2 * 24 = 88
  // rows.
  const std::vector<Case> cases = {{0, 0, 40}, {0, 1, 80}, {1, 1, 64}, {1, 2, 88}};
  for (const Case& c : cases) {
    SCOPED_TRACE("restart " + std::to_string(c.restart) + ", --repeat " + std::to_string(c.repeat));
    XmModule m = TwoNotesSong();
    m.restart = c.restart;
    std::string module = WriteModule("song.xm", m);
    std::string repeat = std::to_string(c.repeat);
    RunResult r = Run({module, "--repeat", repeat, "-o", Path("out.wav"), "--trace", Path("trace.csv")});
    ASSERT_EQ(r.status, 0) << r.error;
    std::vector<uint8_t> wav = ReadWholeFile(Path("out.wav"));
    ASSERT_EQ(WavFrames(wav), c.rows * TWO_NOTES_ROW);
    std::string header;
    EXPECT_EQ(static_cast<int64_t>(ReadTrace(Path("trace.csv"), &header).size()), c.rows * 6);
    // 12 s is exactly 100 rows, more than the longest case of 88, so the comparison below stays
    // inside this file.
    ASSERT_EQ(Run({module, "--seconds", "12", "-o", Path("long.wav")}).status, 0);
    std::vector<uint8_t> longer = ReadWholeFile(Path("long.wav"));
    EXPECT_TRUE(std::equal(wav.begin() + HEADER_BYTES, wav.end(), longer.begin() + HEADER_BYTES))
        << "the repeats are the song as it loops";
    ASSERT_EQ(Run({module, "--repeat", repeat, "-o", "-"}, Path("piped.wav")).status, 0);
    EXPECT_TRUE(ReadWholeFile(Path("piped.wav")) == wav) << "the stream's header has the length the file gets";
  }
}

TEST_F(RenderCommand, MutesSolosGainAndStereoChangeWhatIsHeard) {
  std::vector<uint8_t> module = WriteXm(TwoNotesSong());
  std::string path = WriteFile("song.xm", module);
  struct Case {
    std::vector<std::string> args;
    uint32_t muted;  // as the engine takes them: channel 1 is bit 0
    double decibels;
    int32_t stereo;
  };
  // Solo mutes each channel but the ones named, hence ~1u for channel 1. A mute counts on top of a
  // solo: solo 1-2 with mute 1 leaves channel 2 alone, which is ~2u.
  const std::vector<Case> cases = {
      {{}, 0, 0, 100},
      {{"--mute", "1"}, 1, 0, 100},
      {{"--mute", "2"}, 2, 0, 100},
      {{"--solo", "1"}, ~1u, 0, 100},
      {{"--solo", "2"}, ~2u, 0, 100},
      {{"--mute", "1-2"}, 3, 0, 100},
      {{"--mute", "2,1"}, 3, 0, 100},
      {{"--solo", "1-2", "--mute", "1"}, ~2u, 0, 100},
      {{"--gain", "0"}, 0, 0, 100},
      {{"--gain", "-6"}, 0, -6, 100},
      {{"--gain", "+12.5"}, 0, 12.5, 100},
      {{"--stereo", "100"}, 0, 0, 100},
      {{"--stereo", "0"}, 0, 0, 0},
      {{"--stereo", "200"}, 0, 0, 200},
      {{"--gain", "-3", "--stereo", "50", "--mute", "2"}, 2, -3, 50},
  };
  // Each result is kept under its arguments joined by spaces, the plain render under the empty
  // string. The lookups below must spell a key exactly like this, because operator[] makes an
  // empty entry for an unknown one.
  std::map<std::string, std::vector<int16_t>> heard;
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += (shown.empty() ? "" : " ") + a;
    SCOPED_TRACE(shown);
    std::vector<std::string> args = {path, "--seconds", "2", "-o", Path("out.wav")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.error;
    heard[shown] = SamplesOf<int16_t>(ReadWholeFile(Path("out.wav")), HEADER_BYTES);
    // Decibels to a factor: -6 gives about 0.501 and 0 gives exactly 1.
    float gain = static_cast<float>(std::pow(10.0, c.decibels / 20));
    EngineRun engine{RATE, 2 * RATE, [&c, gain](MusicSong* s) {
                       MusicMuteChannels(s, c.muted);
                       MusicSetGain(s, gain);
                       MusicSetStereo(s, c.stereo);
                     }};
    EXPECT_TRUE(heard[shown] == EngineSamples<int16_t>(module, engine));
  }
  auto silent = [](const std::vector<int16_t>& v) { return std::all_of(v.begin(), v.end(), [](int16_t x) { return x == 0; }); };
  auto mono = [](const std::vector<int16_t>& v) {
    for (size_t k = 0; k + 1 < v.size(); k += 2)
      if (v[k] != v[k + 1]) return false;
    return true;
  };
  // The reference stays valid while other entries are looked up or added, as a std::map does not
  // move its elements.
  const std::vector<int16_t>& plain = heard[""];
  // The song must be audible and differ between left and right; otherwise the checks on mutes and
  // stereo below would prove nothing.
  EXPECT_FALSE(silent(plain));
  EXPECT_FALSE(mono(plain));
  // The engine is given different masks for these two, but they differ only in channels the
  // two-channel song does not have.
  EXPECT_TRUE(heard["--solo 1"] == heard["--mute 2"]);
  EXPECT_TRUE(heard["--solo 2"] == heard["--mute 1"]);
  EXPECT_TRUE(heard["--solo 1-2 --mute 1"] == heard["--mute 1"]);
  for (const char* other : {"--mute 1", "--mute 2", "--gain -6", "--gain +12.5", "--stereo 0", "--stereo 200"})
    EXPECT_FALSE(heard[other] == plain) << other;
  EXPECT_FALSE(silent(heard["--mute 1"]));
  EXPECT_FALSE(silent(heard["--mute 2"]));
  EXPECT_TRUE(silent(heard["--mute 1-2"]));
  EXPECT_TRUE(silent(heard["--mute 2,1"]));
  EXPECT_TRUE(heard["--gain 0"] == plain);
  EXPECT_TRUE(heard["--stereo 100"] == plain);
  EXPECT_TRUE(mono(heard["--stereo 0"]));
}

// A value out of its range, or one the song cannot take, is refused before
// anything is written: exit code 2 and one line that begins with the option.
TEST_F(RenderCommand, RefusesBadValuesNamingTheOption) {
  std::string module = WriteModule("song.xm", TwoNotesSong());  // 2 channels, orders 0 to 2, 0:04.8 once through
  struct Case {
    std::vector<std::string> args;
    const char* option;
  };
  // Some values fail by their form, such as 1:5 with a single digit of seconds. Others fail
  // against this song: channel 3, row 8 of order 1, or a start at 5 s. 13000 s of floats need
  // 13000 * 44100 * 8 bytes, about 4.59 billion, more than a WAV's 32-bit size field holds.
  const std::vector<Case> cases = {
      {{"--rate", "7999"}, "--rate"},      {{"--rate", "192001"}, "--rate"},  {{"--rate", "44.1"}, "--rate"},
      {{"--rate", ""}, "--rate"},          {{"--rate", "-8000"}, "--rate"},   {{"--rate", "48k"}, "--rate"},
      {{"--gain", "24.01"}, "--gain"},     {{"--gain", "-48.5"}, "--gain"},   {{"--gain", "1e1"}, "--gain"},
      {{"--gain", "six"}, "--gain"},       {{"--gain", "--6"}, "--gain"},     {{"--gain", "nan"}, "--gain"},
      {{"--gain", "inf"}, "--gain"},       {{"--gain", "0x10"}, "--gain"},    {{"--gain", "-"}, "--gain"},
      {{"--stereo", "201"}, "--stereo"},   {{"--stereo", "-1"}, "--stereo"},  {{"--stereo", "50%"}, "--stereo"},
      {{"--repeat", "-1"}, "--repeat"},    {{"--repeat", "100001"}, "--repeat"},
      {{"--repeat", "1.5"}, "--repeat"},   {{"--repeat", "2", "--seconds", "1"}, "--repeat"},
      {{"--start", "-1"}, "--start"},      {{"--start", "1:60"}, "--start"},  {{"--start", "1:5"}, "--start"},
      {{"--start", "1::00"}, "--start"},   {{"--start", "abc"}, "--start"},   {{"--start", "1:00:00:00"}, "--start"},
      {{"--start", "24:00:01"}, "--start"}, {{"--start", ":30"}, "--start"},  {{"--start", ""}, "--start"},
      {{"--start", "5"}, "--start"},       {{"--start", "0:04.81"}, "--start"},
      {{"--start", "1", "--order", "1"}, "--start"},
      {{"--order", "x"}, "--order"},       {{"--order", "1:"}, "--order"},    {{"--order", ":1"}, "--order"},
      {{"--order", "-1"}, "--order"},      {{"--order", "3"}, "--order"},     {{"--order", "1:8"}, "--order"},
      {{"--order", "0:16"}, "--order"},    {{"--order", "1:2:3"}, "--order"},
      {{"--mute", "0"}, "--mute"},         {{"--mute", "33"}, "--mute"},      {{"--mute", "2-1"}, "--mute"},
      {{"--mute", "1,"}, "--mute"},        {{"--mute", ""}, "--mute"},        {{"--mute", "1-"}, "--mute"},
      {{"--mute", "3"}, "--mute"},         {{"--solo", "x"}, "--solo"},       {{"--solo", "1-3"}, "--solo"},
      {{"--float", "--seconds", "13000"}, "--seconds"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {module, "-o", Path("out.wav"), "--trace", Path("trace.csv")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    // Listed anew for each case, so that a file left by one refusal is reported for that case
    // alone.
    std::set<std::string> before = Entries();
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 2) << shown << r.error;
    // rfind from position 0 can match at the start alone, so this tests how the message begins.
    // The space after the option keeps a longer option name from matching.
    EXPECT_EQ(r.error.rfind(std::string("brantwell-render: ") + c.option + " ", 0), 0u) << shown << r.error;
    EXPECT_EQ(r.error.find('\n'), r.error.size() - 1) << shown << r.error;
    EXPECT_EQ(Entries(), before) << shown;
  }
}

}  // namespace

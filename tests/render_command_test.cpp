// brantwell-render as a user runs it: small modules written to a temporary
// folder, the program started on them, and its WAV and trace files read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Frames per second of the WAV files read back; the header check and every length worked out in
// seconds use it.
constexpr int RATE = 44100;
// 44,100 × 5 / 2: a tick lasts 2.5 / BPM seconds, so dividing this by the BPM gives the tick's
// length in frames.
constexpr int TICK_FRAMES_TIMES_BPM_VALUE = 110250;
constexpr size_t HEADER_BYTES = 44;
constexpr int FRAME_BYTES = 4;
constexpr uint16_t CHANNELS = 2;

// Whole frames only, the fraction dropped: 125 gives 882, 150 gives 735, 32 gives 3445 (from
// 3445.3) and 1000 gives 110 (from 110.25). The BPM must not be 0.
int TickFrames(int bpm) { return TICK_FRAMES_TIMES_BPM_VALUE / bpm; }

struct RunResult {
  int status;         // the exit code; -1 if the program did not exit normally
  std::string error;  // what it wrote on stderr
};

// The four bytes at this offset as text. Nothing is checked here, so the caller must know that at
// + 4 bytes exist; WavFrames makes sure of it first.
std::string Tag(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Checks every header field of a 16-bit stereo 44,100 Hz file; its frame count.
int64_t WavFrames(const std::vector<uint8_t>& wav) {
  EXPECT_GE(wav.size(), HEADER_BYTES);
  // The EXPECT above records a failure but does not leave the function, so this return keeps the
  // reads below inside the vector. No expected length equals -1.
  if (wav.size() < HEADER_BYTES) return -1;
  EXPECT_EQ(Tag(wav, 0), "RIFF");
  // The RIFF size leaves out the tag and the size field themselves, hence 8 bytes less than the
  // file.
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
  // The data must run to the very end of the file, so bytes left over from an older, longer output
  // fail here.
  EXPECT_EQ(LittleEndian32(wav, 40), wav.size() - HEADER_BYTES);
  EXPECT_EQ((wav.size() - HEADER_BYTES) % FRAME_BYTES, 0u);
  return static_cast<int64_t>((wav.size() - HEADER_BYTES) / FRAME_BYTES);
}

// Starts after the header, whose bytes are not all zero even in a silent file. One non-zero sample
// byte is enough; a file with no data counts as silent.
bool HasSound(const std::vector<uint8_t>& wav) {
  for (size_t i = HEADER_BYTES; i < wav.size(); i++)
    if (wav[i] != 0) return true;
  return false;
}

struct TraceLine {
  int64_t frame;
  int order, pattern, row, tick, speed, bpm;
  // Compares all seven fields, which lets whole traces be compared as vectors.
  bool operator==(const TraceLine&) const = default;
};

// GoogleTest finds this by its name and argument type, and prints a mismatching line in the column
// order of the CSV instead of as raw bytes.
void PrintTo(const TraceLine& l, std::ostream* out) {
  *out << l.frame << "," << l.order << "," << l.pattern << "," << l.row << "," << l.tick << "," << l.speed
       << "," << l.bpm;
}

// One row as it is expected to play: its ticks, and speed and BPM once its first tick is processed.
struct RowVisit {
  // The ticks stand apart from the speed because a delayed row lasts longer than its speed says:
  // at speed 3, delayed once, it has 6 ticks.
  int order, row, ticks, speed, bpm;
};

// The trace the rows give: each tick lasts as long as the BPM before it says.
std::vector<TraceLine> ExpectedTrace(const XmModule& m, const std::vector<RowVisit>& visits, int64_t* end) {
  std::vector<TraceLine> lines;
  int64_t frame = 0;
  // The first tick of the song is timed by the header's BPM, even if its own row changes the
  // tempo.
  int bpmBefore = m.bpm;
  for (const RowVisit& v : visits) {
    for (int t = 0; t < v.ticks; t++) {
      // The line already shows the row's new speed and BPM on tick 0, though the length added
      // below still comes from the old BPM. After 125, a three-tick row that sets 150 lasts 882 +
      // 735 + 735 = 2352 frames.
      lines.push_back({frame, v.order, m.orders.at(v.order), v.row, t, v.speed, v.bpm});
      frame += TickFrames(bpmBefore);
      bpmBefore = v.bpm;
    }
  }
  *end = frame;
  return lines;
}

// Rows of a song at one speed and BPM, each played once in this order.
std::vector<RowVisit> Rows(const std::vector<std::pair<int, int>>& orderRows, int speed, int bpm) {
  std::vector<RowVisit> visits;
  // The speed goes in twice: as the row's tick count and as the value the trace shows.
  for (auto [order, row] : orderRows) visits.push_back({order, row, speed, speed, bpm});
  return visits;
}

// A song without instruments: patternCount patterns of rows rows.
XmModule TimingSong(int patternCount, uint16_t rows, uint16_t speed, uint16_t bpm, std::vector<uint8_t> orders) {
  // The song has no notes, so tests built on it check position and timing, not sound.
  XmModule m;
  m.channels = CHANNELS;
  m.speed = speed;
  m.bpm = bpm;
  m.orders = std::move(orders);
  for (int p = 0; p < patternCount; p++) m.patterns.push_back(MakePattern(rows, CHANNELS));
  return m;
}

void SetCell(XmModule* m, int pattern, int row, int channel, uint8_t effect, uint8_t param) {
  // Cells lie row by row: row 2, channel 1 of two channels is cell 5. The whole cell is replaced,
  // so a second call for the same place drops the first effect. A bad pattern number throws, but a
  // channel number that is too high can land in the next row unnoticed.
  m->patterns.at(pattern).cells.at(static_cast<size_t>(row) * m->channels + channel) = XmCell{0, 0, 0, effect, param};
}

class RenderCommand : public ScratchFolderTest {
 protected:
  std::string WriteModule(const std::string& name, const XmModule& m) { return WriteFile(name, WriteXm(m)); }

  RunResult Run(const std::vector<std::string>& args) {
    // The command goes through a shell, so the program's path and each argument are quoted
    // separately.
    std::string command = ShellQuoted(BRANTWELL_RENDER);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    // This is a file beside the scratch folder, not in it, so Entries() does not list it. TearDown
    // removes only the folder, which is why Run deletes this file itself.
    std::string errorPath = dir + ".stderr";
    command += " 2>" + ShellQuoted(errorPath) + " >/dev/null";
    int raw = std::system(command.c_str());
    // system() returns a wait status, not an exit code, so it has to be unpacked. The messages are
    // read here, before the file is removed.
    RunResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadTextFile(errorPath)};
    std::remove(errorPath.c_str());
    return result;
  }

  // Names only, one level deep. Comparing two of these sets shows files added or removed, not
  // files whose content changed.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  std::vector<TraceLine> ReadTrace(const std::string& path, std::string* header) {
    std::ifstream in(path);
    // The column names are taken off first, so that the loop sees only tick lines.
    std::getline(in, *header);
    std::vector<TraceLine> lines;
    std::string text;
    while (std::getline(in, text)) {
      TraceLine l{};
      char tail = 0;
      // The last %c catches anything after the seventh number: a good line gives exactly 7, a line
      // with extra text 8, a line cut short fewer.
      int got = std::sscanf(text.c_str(), "%ld,%d,%d,%d,%d,%d,%d%c", &l.frame, &l.order, &l.pattern, &l.row,
                            &l.tick, &l.speed, &l.bpm, &tail);
      EXPECT_EQ(got, 7) << "trace line: " << text;
      // A bad line is kept too, with zeros for the fields not read, so the lines after it stay at
      // their own index.
      lines.push_back(l);
    }
    return lines;
  }

  // Renders once through with a trace and checks both against the expected rows.
  void ExpectOnceThrough(const XmModule& m, const std::vector<RowVisit>& visits) {
    std::string module = WriteModule("song.xm", m);
    RunResult r = Run({module, "-o", Path("out.wav"), "--trace", Path("trace.csv")});
    // ASSERT leaves only this helper, not the test that called it; it saves reading output files
    // after a failed run.
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.error, "");
    int64_t end = 0;
    // One list of rows gives both expectations: the trace lines, and through end the WAV's length,
    // which is where the last tick stops.
    std::vector<TraceLine> expected = ExpectedTrace(m, visits, &end);
    std::string header;
    EXPECT_EQ(ReadTrace(Path("trace.csv"), &header), expected);
    EXPECT_EQ(header, "frame,order,pattern,row,tick,speed,bpm");
    EXPECT_EQ(WavFrames(ReadWholeFile(Path("out.wav"))), end);
  }

  // A run that must fail: non-zero exit, a one-line message, no files left behind.
  void ExpectRefused(const std::vector<std::string>& args) {
    // Taken before each run, so a case is judged only by what it adds or removes itself.
    std::set<std::string> before = Entries();
    RunResult r = Run(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_NE(r.status, 0) << shown;
    EXPECT_FALSE(r.error.empty()) << shown;
    // The first newline must be the last character, which means exactly one line. Empty text would
    // pass this too, as npos equals 0 - 1 in size_t, hence the separate check for emptiness above.
    EXPECT_EQ(r.error.find('\n'), r.error.size() - 1) << shown << ": " << r.error;
    EXPECT_EQ(Entries(), before) << shown;
  }
};

TEST_F(RenderCommand, StopsOnceThroughAtTheRestart) {
  XmModule m = TimingSong(2, 4, 3, 125, {0, 1});
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}, 3, 125));
  // Four rows of two patterns, three ticks of 882 frames each.
  EXPECT_EQ(WavFrames(ReadWholeFile(Path("out.wav"))), 4 * 2 * 3 * 882);
}

TEST_F(RenderCommand, StopsAtARestartPositionPastTheFirstOrder) {
  XmModule m = TimingSong(3, 2, 2, 125, {2, 0, 1});
  // After order 2 the song goes to order 1, already played, so the render ends without order 0
  // coming round. The order list 2, 0, 1 also makes the trace's order and pattern columns differ.
  m.restart = 1;
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}, 2, 125));
}

TEST_F(RenderCommand, StopsAtAJumpBack) {
  XmModule m = TimingSong(2, 4, 3, 125, {0, 1});
  // The row with the jump still plays all its ticks; rows 2 and 3 of order 1 are not reached.
  SetCell(&m, 1, 1, 1, FX_POSITION_JUMP, 0);
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}}, 3, 125));
}

TEST_F(RenderCommand, FollowsAPatternBreak) {
  XmModule m = TimingSong(2, 4, 2, 125, {0, 1});
  // The break names row 2, so order 1 is entered there and its rows 0 and 1 are left out.
  SetCell(&m, 0, 1, 0, FX_PATTERN_BREAK, 0x02);
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {1, 2}, {1, 3}}, 2, 125));
}

TEST_F(RenderCommand, PlaysThePatternLoopRepeats) {
  XmModule m = TimingSong(2, 4, 2, 125, {0, 1});
  // Row 1 is marked as the loop's start and row 2 asks for two repeats, so the pair plays three
  // times. Rows that come back inside a loop must not be taken for the song starting over.
  SetCell(&m, 0, 1, 0, FX_EXTENDED, 0x60);
  SetCell(&m, 0, 2, 0, FX_EXTENDED, 0x62);
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3},
                             {1, 0}, {1, 1}, {1, 2}, {1, 3}}, 2, 125));
}

TEST_F(RenderCommand, NumbersEveryTickARowStartAtSpeedOne) {
  XmModule m = TimingSong(1, 8, 1, 125, {0});
  // With one tick to a row, each line is a row's tick 0 and the frame grows by 882 from row to
  // row.
  ExpectOnceThrough(m, Rows({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}}, 1, 125));
}

TEST_F(RenderCommand, NumbersTheTicksOfADelayedRow) {
  XmModule m = TimingSong(1, 4, 3, 125, {0});
  SetCell(&m, 0, 1, 1, FX_EXTENDED, 0xE1);  // the row lasts twice its speed
  std::vector<RowVisit> visits = Rows({{0, 0}, {0, 1}, {0, 2}, {0, 3}}, 3, 125);
  // Only the tick count doubles: the trace numbers ticks 0 to 5 while its speed column stays at 3.
  visits[1].ticks = 2 * 3;
  ExpectOnceThrough(m, visits);
}

TEST_F(RenderCommand, TracesSpeedAndTempoChanges) {
  XmModule m = TimingSong(2, 4, 3, 125, {0, 1});
  // The same effect sets either value: 150 and 32 are taken as BPM, 2 as a speed.
  SetCell(&m, 0, 1, 0, FX_SPEED_TEMPO, 150);
  SetCell(&m, 0, 2, 1, FX_SPEED_TEMPO, 2);
  SetCell(&m, 1, 1, 0, FX_SPEED_TEMPO, 32);
  // Each change counts from its own row on, but a new BPM lengthens or shortens ticks only after
  // that row's tick 0. Order 1, row 1 therefore lasts 735 + 3445 frames.
  std::vector<RowVisit> visits = {{0, 0, 3, 3, 125}, {0, 1, 3, 3, 150}, {0, 2, 2, 2, 150}, {0, 3, 2, 2, 150},
                                  {1, 0, 2, 2, 150}, {1, 1, 2, 2, 32},  {1, 2, 2, 2, 32},  {1, 3, 2, 2, 32}};
  ExpectOnceThrough(m, visits);
}

TEST_F(RenderCommand, TracesAHeaderTempoAboveTheEffectRange) {
  XmModule m = TimingSong(1, 4, 2, 1000, {0});
  // The parameter is one byte, so 255 is the highest tempo an effect can name, while the header's
  // 1000 is kept as given. Row 2 lasts 110 + 432 frames.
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
  // That is 79,380,000 frames, or about 318 MB, read into memory in one piece; this test needs the
  // disk space and memory for it.
  EXPECT_EQ(WavFrames(ReadWholeFile(Path("out.wav"))), int64_t{30} * 60 * RATE);
}

TEST_F(RenderCommand, RendersExactlyTheSecondsAsked) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  // The two long values lie on either side of half a frame: 1.0000114 s is 44,100.503 frames and
  // rounds to 44,101, while 1.0000113 s is 44,100.498 and rounds to 44,100. The same output name
  // is used each time, so shorter renders also replace longer ones.
  for (const char* seconds : {"1.5", "2", "0.25", "1.0000114", "1.0000113", ".5"}) {
    SCOPED_TRACE(seconds);
    ASSERT_EQ(Run({module, "--seconds", seconds, "-o", Path("out.wav")}).status, 0);
    std::vector<uint8_t> wav = ReadWholeFile(Path("out.wav"));
    EXPECT_EQ(WavFrames(wav), std::llround(std::strtod(seconds, nullptr) * RATE));
    EXPECT_TRUE(HasSound(wav));
  }
  // Nothing else may stay in the folder, such as a temporary file from writing the output.
  EXPECT_EQ(Entries(), (std::set<std::string>{"song.xm", "out.wav"}));
}

TEST_F(RenderCommand, TracesOnlyTheTicksThatBeginInsideTheSeconds) {
  XmModule m = TimingSong(1, 64, 6, 125, {0});
  std::string module = WriteModule("song.xm", m);
  const int frames = RATE / 2;
  ASSERT_EQ(Run({module, "--seconds", "0.5", "-o", Path("out.wav"), "--trace", Path("trace.csv")}).status, 0);
  std::string header;
  std::vector<TraceLine> lines = ReadTrace(Path("trace.csv"), &header);
  // Rounds up: 22,050 frames are exactly 25 ticks of 882. Tick 25 would begin at frame 22,050,
  // just past the last frame, and so has no line.
  ASSERT_EQ(static_cast<int>(lines.size()), (frames + 881) / 882);
  for (size_t i = 0; i < lines.size(); i++) {
    EXPECT_EQ(lines[i].frame, static_cast<int64_t>(i) * 882);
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
  // Once through takes 211,680 frames, 4.8 seconds, so the five-second render is longer. Both
  // ASSERTs guard std::equal below, which reads as many bytes from the longer file as the shorter
  // one has.
  ASSERT_EQ(WavFrames(once), expected);
  ASSERT_GT(WavFrames(longer), expected);
  EXPECT_TRUE(HasSound(once));
  // The headers are left out because their size fields differ.
  EXPECT_TRUE(std::equal(once.begin() + HEADER_BYTES, once.end(), longer.begin() + HEADER_BYTES));
}

TEST_F(RenderCommand, TwoRendersAreByteIdentical) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  ASSERT_EQ(Run({module, "--seconds", "3", "-o", Path("a.wav"), "--trace", Path("a.csv")}).status, 0);
  ASSERT_EQ(Run({module, "--seconds", "3", "-o", Path("b.wav"), "--trace", Path("b.csv")}).status, 0);
  std::vector<uint8_t> a = ReadWholeFile(Path("a.wav"));
  // Without this, two silent files would pass as identical.
  EXPECT_TRUE(HasSound(a));
  EXPECT_EQ(a, ReadWholeFile(Path("b.wav")));
  EXPECT_EQ(ReadTextFile(Path("a.csv")), ReadTextFile(Path("b.csv")));
}

TEST_F(RenderCommand, ReplacesAnOlderOutput) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  // The old file is longer than the new one, 100,000 bytes against 44 + 4410 × 4 = 17,684, so an
  // output written over it without cutting it short would be noticed.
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
  // The render into a plain file is the reference for both the FIFO and the link.
  std::vector<uint8_t> file = ReadWholeFile(Path("file.wav"));
  ASSERT_EQ(WavFrames(file), RATE);

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // The reader holds none of the test's streams and gives up in time if no writer ever comes.
  std::string reader = "timeout 60 cat " + ShellQuoted(Path("fifo")) + " > " + ShellQuoted(Path("from-fifo.wav")) +
                       " 2>/dev/null </dev/null &";
  // The reader runs in the background and is started first, because opening a FIFO for writing
  // waits until someone reads it.
  ASSERT_EQ(std::system(reader.c_str()), 0);
  RunResult r = Run({module, "--seconds", "1", "-o", Path("fifo")});
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
  // The program can finish before cat has written its last bytes, so the copy gets up to 100 waits
  // of 0.1 s to reach full size.
  for (int tries = 0; tries < 100 && ReadWholeFile(Path("from-fifo.wav")).size() < file.size(); tries++)
    std::system("sleep 0.1");
  // Equal to the last byte, header included, so the sizes in it were right although a FIFO cannot
  // be rewound to fill them in.
  EXPECT_EQ(ReadWholeFile(Path("from-fifo.wav")), file);

  WriteFile("target.wav", {1, 2, 3});
  fs::create_symlink(Path("target.wav"), Path("link.wav"));
  r = Run({module, "--seconds", "1", "-o", Path("link.wav")});
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_TRUE(fs::is_symlink(Path("link.wav")));
  EXPECT_EQ(ReadWholeFile(Path("target.wav")), file);
  EXPECT_EQ(Entries(), (std::set<std::string>{"song.xm", "file.wav", "fifo", "from-fifo.wav", "target.wav", "link.wav"}));
}

// The WAV and the trace named as one file, however spelt, are refused
// before either is written, leaving what was there.
TEST_F(RenderCommand, RefusesTheWavAndTheTraceInOneFile) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  WriteFile("same", {7, 7, 7});
  // The second spelling names the same file by another path, so comparing the two strings would
  // not be enough.
  for (const std::string& trace : {Path("same"), dir + "/./same"}) {
    RunResult r = Run({module, "--seconds", "0.5", "-o", Path("same"), "--trace", trace});
    EXPECT_EQ(r.status, 2) << trace;
    EXPECT_NE(r.error.find("the WAV and the trace cannot both go to"), std::string::npos) << r.error;
    EXPECT_EQ(ReadWholeFile(Path("same")), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_EQ(Entries(), (std::set<std::string>{"song.xm", "same"}));
  }
}

TEST_F(RenderCommand, RefusesAMissingModule) {
  ExpectRefused({Path("absent.xm"), "-o", Path("out.wav")});
}

TEST_F(RenderCommand, RefusesAFileThatIsNotAModule) {
  XmModule m = TwoNotesSong();
  // One letter is changed and the length kept, so everything after the identification stays at its
  // usual offset.
  m.identification = "Xxtended Module: ";
  std::string module = WriteModule("song.xm", m);
  ExpectRefused({module, "-o", Path("out.wav")});
  ExpectRefused({module, "-o", Path("out.wav"), "--trace", Path("trace.csv")});
}

TEST_F(RenderCommand, RefusesAnOutputThatCannotBeWritten) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  ExpectRefused({module, "-o", Path("missing-folder/out.wav")});
  // Here the WAV's own path is good and only the trace fails; no out.wav may remain even so.
  ExpectRefused({module, "-o", Path("out.wav"), "--trace", Path("missing-folder/trace.csv")});
  // A folder already has this name, so it can be neither opened as an output file nor replaced by
  // one.
  fs::create_directory(Path("taken"));
  ExpectRefused({module, "--seconds", "0.5", "-o", Path("taken")});
  ExpectRefused({module, "--seconds", "0.5", "-o", Path("out.wav"), "--trace", Path("taken")});
}

TEST_F(RenderCommand, RefusesBadOptions) {
  std::string module = WriteModule("song.xm", TwoNotesSong());
  std::string out = Path("out.wav");
  // Arguments left out, bad lengths, repeated options, an unknown option and a second module. 1e3
  // is refused although strtod would read it, and a lone point although .5 is accepted elsewhere.
  // 99999999 seconds would need about 17.6 TB, far beyond a WAV's 32-bit sizes.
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
  };
  for (const auto& args : cases) ExpectRefused(args);
}

}  // namespace

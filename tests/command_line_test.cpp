// The tools' command lines as users of their peers expect them, run as
// programs: --help and --version answered on standard output with exit code
// 0, a wrong command line answered in one line naming the problem, with the
// usage, and exit code 2; a table of command lines with their outputs, exit
// codes and files; and brantwell-render's WAV on standard output with -o -,
// through a pipe, the same bytes as the file it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture_songs.h"
#include "tests/scratch_folder.h"
#include "tests/test_support.h"
#include "tools/cli/exit_codes.h"
#include "tools/makers/xm_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t HEADER_BYTES = 44;
constexpr size_t RATE = 44100;
constexpr uint32_t FRAME_BYTES = 4;

struct Tool {
  const char* name;
  const char* path;
};

const Tool TOOLS[] = {
    {"brantwell-render", BRANTWELL_RENDER},
    {"brantwell-play", BRANTWELL_PLAY},
    {"brantwell-info", BRANTWELL_INFO},
};

struct Ran {
  int status;  // the exit code; -1 if the program did not exit normally
  std::string output;
  std::string error;
};


bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A table row's command line: the tool's program, its arguments with SONG
// put in, and the line that names the run in a failure.
struct ToolCall {
  const char* path;
  std::vector<std::string> args;
  std::string shown;
};

ToolCall CallOf(const char* tool, std::vector<std::string> args, const std::string& song) {
  ToolCall call{nullptr, std::move(args), std::string("brantwell-") + tool};
  for (const Tool& t : TOOLS)
    if (call.shown == t.name) call.path = t.path;
  for (std::string& a : call.args) {
    if (a == "SONG") a = song;
    call.shown += " " + a;
  }
  return call;
}

// Each of the parts in the output, in their order.
void ExpectInOrder(const std::string& output, const std::vector<std::string>& parts, const std::string& shown) {
  size_t at = 0;
  for (const std::string& part : parts) {
    size_t found = output.find(part, at);
    EXPECT_NE(found, std::string::npos) << shown << ": " << part << " in\n" << output;
    if (found != std::string::npos) at = found + part.size();
  }
}

// A song whose pass repeats a pattern loop, ends by jumping back to order 1,
// and slides the global volume on its first row from the slide's memory,
// which only its last pattern sets.
XmModule PatternLoopSong() {
  XmModule m = TwoNotesSong();
  m.orders = {0, 1, 2};
  m.restart = 1;
  XmCell note{49, 1, 0x40, 0, 0};
  m.patterns = {MakePattern(4, 2, {{0, note}, {2, XmCell{0, 0, 0, 0x11, 0x00}}}),
                MakePattern(4, 2, {{0, XmCell{0, 0, 0, 0x0E, 0x60}}, {4, note}, {6, XmCell{0, 0, 0, 0x0E, 0x62}}}),
                MakePattern(8, 2, {{0, note}, {2, XmCell{0, 0, 0, 0x11, 0x08}}, {14, XmCell{0, 0, 0, 0x0B, 0x01}}})};
  return m;
}

// A song that retunes its sample (E5x) after the note that opens it: a play
// that starts from a measured pass's leftovers plays that note out of tune.
XmModule RetuningSong() {
  XmModule m = TwoNotesSong();
  m.orders = {0};
  XmCell note{49, 1, 0x40, 0, 0};
  m.patterns = {MakePattern(8, 2, {{0, note}, {6, XmCell{0, 0, 0, 0x0E, 0x5F}}, {8, note}})};
  return m;
}

class CommandLine : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    song = Path("song.xm");
    WriteFile("song.xm", WriteXm(TwoNotesSong()));
    // brantwell-play opens ALSA's default device before it reads the module:
    // a null device of the test's own, so that the module is what is judged.
    fs::create_directories(Path("home"));
    std::ofstream(Path("home/.asoundrc")) << "pcm.!default { type null }\n";
  }

  // Runs the program with its standard input empty and its standard output
  // sent through `then` (a shell pipeline's tail) into a file, or straight
  // into the file when `then` is empty; the status is the program's own.
  // The command runs in the scratch folder, with standard input from the
  // named file (empty: none).
  Ran Run(const std::string& program, const std::vector<std::string>& args, const std::string& then = "",
          const std::string& input = "/dev/null") {
    std::string command = "cd " + ShellQuoted(dir) + " && HOME=" + ShellQuoted(Path("home")) + " " + ShellQuoted(program);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    std::string out = Path("stdout"), err = Path("stderr"), status = Path("status");
    command += " <" + ShellQuoted(input) + " 2>" + ShellQuoted(err);
    if (then.empty()) command += " >" + ShellQuoted(out) + "; echo $? >" + ShellQuoted(status);
    else command = "{ " + command + "; echo $? >" + ShellQuoted(status) + "; } | " + then + " >" + ShellQuoted(out);
    int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
    int code = -1;
    std::sscanf(ReadTextFile(status).c_str(), "%d", &code);
    Ran ran{code > 128 ? -1 : code, ReadTextFile(out), ReadTextFile(err)};
    return ran;
  }

  std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

  std::string song;
};

TEST_F(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    bool version;  // the version is the answer, else the help
  };
  const std::vector<Case> cases = {
      {{"--help"}, false},           {{"-h"}, false},
      {{"SONG", "--help"}, false},   {{"--version"}, true},
      {{"SONG", "--version"}, true}, {{"--version", "--help"}, true},
      {{"--help", "--version"}, false},
      {{"-qh", "SONG"}, false},      {{"SONG", "-vh"}, false},
  };
  for (const Tool& tool : TOOLS) {
    for (const Case& c : cases) {
      std::vector<std::string> args = c.args;
      for (std::string& a : args)
        if (a == "SONG") a = song;
      std::string shown = std::string(tool.name) + " " + c.args.at(0);
      Ran ran = Run(tool.path, args);
      EXPECT_EQ(ran.status, 0) << shown;
      EXPECT_EQ(ran.error, "") << shown;
      if (c.version) {
        EXPECT_EQ(ran.output, std::string(tool.name) + " " + BRANTWELL_VERSION + "\n") << shown;
      } else {
        EXPECT_TRUE(StartsWith(ran.output, std::string("usage: ") + tool.name + " ")) << shown << ": " << ran.output;
        EXPECT_NE(ran.output.find("--version"), std::string::npos) << shown;
      }
    }
  }
}

TEST_F(CommandLine, AWrongCommandLineIsNamedWithTheUsageOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    const char* says;  // the problem, as the message names it
  };
  const std::vector<Case> everyTool = {
      {{}, "no module"},
      {{"--loud", "SONG"}, "unknown option --loud"},
      {{"--loud=yes", "SONG"}, "unknown option --loud;"},
      {{"SONG", "-x"}, "unknown option -x"},
  };
  const std::vector<Case> render = {
      {{"SONG"}, "no output file (-o)"},
      {{"SONG", "-o"}, "missing value after -o"},
      {{"SONG", "--output"}, "missing value after --output"},
      {{"SONG", "-o", "a.wav", "-o", "b.wav"}, "repeated option -o"},
      {{"SONG", "SONG", "-o", "a.wav"}, "more than one module:"},
      {{"SONG", "-o", "-", "--trace", "-"}, "the WAV and the trace cannot both go to standard output"},
      {{"SONG", "-o", "a.wav", "--quiet=1"}, "no value is taken by --quiet=1"},
      {{"SONG", "-o", "a.wav", "-t", "soon"}, "--seconds needs a positive decimal number of seconds, not soon"},
      {{"SONG", "-o", "a.wav", "--seconds=30000"}, "--seconds 30000 goes beyond the WAV limit of 6:45:47 (4 GB of sound)"},
      {{"SONG", "-o", "a.wav", "--float", "-t", "13000"}, "--seconds 13000 goes beyond the WAV limit of 3:22:53 (4 GB of sound)"},
      {{"SONG", "-o", "a.wav", "--rate=1"}, "--rate needs a whole number of frames a second from 8000 to 192000, not 1"},
      {{"SONG", "-o", "a.wav", "-t", "1", "--repeat", "1"}, "--repeat cannot be given with --seconds"},
      {{"SONG", "-o", "a.wav", "--gain", "30"}, "--gain needs a number of decibels from -48 to +24, not 30"},
      {{"SONG", "-o", "a.wav", "--mute", "3"}, "--mute 3 names a channel the song lacks: it has 2 channels"},
      {{"SONG", "-o", "a.wav", "--start", "9"}, "--start 9 lies beyond the song's end at 0:05"},
      {{"SONG", "-o", "a.wav", "--order", "5"}, "--order 5 lies outside the song: its orders are 0 to 2"},
  };
  const std::vector<Case> play = {
      {{"SONG", "-t"}, "missing value after -t"},
      {{"--loop=yes", "SONG"}, "no value is taken by --loop=yes"},
      {{"-t", "0", "SONG"}, "--seconds needs a positive decimal number of seconds, not 0"},
      {{"--start", "9", "SONG"}, "--start 9 lies beyond the song's end at 0:05"},
      {{"--start", "15", "--repeat", "1", "SONG"}, "--start 15 lies beyond the song's end at 0:10"},
  };
  const std::vector<Case> info = {{{"-vx", "SONG"}, "unknown option -x"}};
  for (const Tool& tool : TOOLS) {
    std::string name = tool.name;
    std::vector<Case> cases = everyTool;
    const auto& more = name == "brantwell-render" ? render : name == "brantwell-play" ? play : info;
    cases.insert(cases.end(), more.begin(), more.end());
    for (Case c : cases) {
      std::string shown = name;
      for (std::string& a : c.args) {
        if (a == "SONG") a = song;
        shown += " " + a;
      }
      Ran ran = Run(tool.path, c.args);
      EXPECT_EQ(ran.status, EXIT_USAGE) << shown;
      EXPECT_EQ(ran.output, "") << shown;
      EXPECT_TRUE(StartsWith(ran.error, name + ": " + c.says)) << shown << ": " << ran.error;
      EXPECT_NE(ran.error.find("; usage: " + name + " "), std::string::npos) << shown << ": " << ran.error;
      EXPECT_EQ(ran.error.find('\n'), ran.error.size() - 1) << shown << ": one line, not " << ran.error;
    }
  }
}

// The refusals of the list in docs/tools.md: the exit code, and one line on standard
// error that names the tool and the file.
TEST_F(CommandLine, RefusalsNameTheToolAndTheFile) {
  std::string notModule = Path("not_a_module.xm");
  std::ofstream(notModule) << "not an XM module\n";
  std::string missing = Path("missing.xm");
  for (const Tool& tool : TOOLS) {
    for (const auto& [module, code] : {std::pair{missing, EXIT_FILE}, std::pair{notModule, EXIT_REFUSED}}) {
      std::vector<std::string> args = {module};
      if (std::string(tool.name) == "brantwell-render") args = {module, "-o", Path("out.wav")};
      Ran ran = Run(tool.path, args);
      std::string shown = std::string(tool.name) + " " + module;
      EXPECT_EQ(ran.status, code) << shown;
      EXPECT_TRUE(StartsWith(ran.error, std::string(tool.name) + ": " + module + ": ")) << shown << ": " << ran.error;
      EXPECT_EQ(ran.error.find('\n'), ran.error.size() - 1) << shown << ": " << ran.error;
      EXPECT_FALSE(fs::exists(Path("out.wav"))) << shown;
    }
  }
  Ran unwritable = Run(BRANTWELL_RENDER, {song, "-o", Path("no-folder/out.wav")});
  EXPECT_EQ(unwritable.status, EXIT_FILE);
  EXPECT_TRUE(StartsWith(unwritable.error, "brantwell-render: " + Path("no-folder/out.wav") + ": ")) << unwritable.error;
}

// A command line, what it is given on standard input, and what comes of it.
struct ToolRun {
  const char* tool;
  std::vector<std::string> args;  // SONG: the two-note song; other names are the scratch folder's
  const char* input;              // a file of the folder for standard input; "" for none
  int status;
  std::vector<std::string> output;  // parts of standard output, in this order
  const char* error;                // part of standard error; "" for none at all
  const char* file;                 // a file the run leaves; "" for none
  size_t fileBytes;                 // its size; 0 for any
};

constexpr size_t ONE_SECOND_WAV = 44 + 44100 * 4;

TEST_F(CommandLine, ATableOfCommandLines) {
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  WriteFile("blank.xm", std::vector<uint8_t>(image.begin(), image.end() - 40 - 32 - 80 - 200));
  WriteFile("short.xm", std::vector<uint8_t>(image.begin(), image.end() - 10));
  WriteFile("song.xm", image);
  XmSample tone;
  tone.values.assign(64, 20);
  WriteFile("one.xm", WriteXm(OneSampleSong(tone)));
  const std::vector<ToolRun> runs = {
      {"render", {"SONG", "--output=out.wav", "--seconds=1"}, "", 0, {}, "", "out.wav", ONE_SECOND_WAV},
      {"render", {"SONG", "--output", "out.wav", "-t", "1"}, "", 0, {}, "", "out.wav", ONE_SECOND_WAV},
      {"render", {"-t1", "-oout.wav", "SONG"}, "", 0, {}, "", "out.wav", ONE_SECOND_WAV},
      {"render", {"-q", "-o", "out.wav", "--", "SONG"}, "", 0, {}, "", "out.wav", 0},
      {"render", {"-", "-o", "out.wav", "-t", "1"}, "song.xm", 0, {}, "", "out.wav", ONE_SECOND_WAV},
      {"render", {"-", "-o", "out.wav"}, "", 1, {}, "brantwell-render: standard input: not an XM module", "", 0},
      {"render", {"SONG", "-o", "out.wav", "-t", "1", "--rate=48000"}, "", 0, {}, "", "out.wav", 44 + 48000 * 4},
      // Half a frame (0.5027 of one) rounds up to one: a file of one frame.
      {"render", {"SONG", "-o", "out.wav", "-t", "0.0000114"}, "", 0, {}, "", "out.wav", 44 + 4},
      {"render", {"SONG", "-o", "out.wav", "-t1", "--float"}, "", 0, {}, "", "out.wav", 58 + 44100 * 8},
      {"render", {"-", "-o", "out.wav", "--order", "1:4", "--repeat", "1", "--gain=-6", "--stereo", "50", "--solo", "1-2"},
       "song.xm", 0, {}, "", "out.wav", 44 + (20 + 40) * 6 * 882 * 4},
      {"render", {"SONG", "-o", "out.wav", "--start", "0:01.5", "-t", "1", "--mute", "2"}, "", 0, {}, "", "out.wav",
       ONE_SECOND_WAV},
      {"info", {"SONG"}, "", 0,
       {"song.xm\n", "  Title        two notes\n", "  Contents     2 channels, 2 patterns, 1 instrument, 2 samples\n",
        "  Orders       3 (0 to 2), restart at order 0\n", "  Frequencies  linear\n", "  Starts at    speed 6, 125 BPM\n",
        "  Duration     0:05 once through, then from 0:00 (order 0, row 0)\n"},
       "", "", 0},
      {"info", {"song.xm", "song.xm"}, "", 0, {"song.xm\n", "Duration", "\n\nsong.xm\n", "Duration"}, "", "", 0},
      {"info", {"-v", "SONG"}, "", 0,
       {"Ins Smp  Name", "Frames  Loop      Loop span       Bits  Vol  Pan  Fine  Rel\n", "    1      lead\n",
        "        1  ", "      32  forward   0-32               8   64  128     0    0\n",
        "      20  ping-pong 4-16              16   64  128     0    0\n"},
       "", "", 0},
      {"info", {"--instruments", "-"}, "song.xm", 0, {"standard input\n", "    1      lead\n"}, "", "", 0},
      {"info", {"song.xm", "missing.xm", "song.xm"}, "", 3, {"song.xm\n", "\n\nsong.xm\n"},
       "brantwell-info: missing.xm: cannot open the file\n", "", 0},
      {"info", {"blank.xm"}, "", 0, {"1 instrument, 0 samples", "  Warning      instrument 1 is blank: the file ends before it\n"},
       "", "", 0},
      {"info", {"short.xm"}, "", 0, {"  Warning      1 sample cut short, 10 bytes missing\n"}, "", "", 0},
      {"info", {"one.xm"}, "", 0, {"  Contents     1 channel, 1 pattern, 1 instrument, 1 sample\n"}, "", "", 0},
      {"play", {"one.xm"}, "", 0, {"Playing one.xm: 1 channel, 1 order at 125 BPM, "}, "", "", 0},
      {"play", {"SONG"}, "", 0, {"Playing ", "song.xm: 2 channels, 3 orders at 125 BPM, 0:05 once through"}, "", "", 0},
      {"play", {"-q", "SONG", "song.xm"}, "", 0, {}, "", "", 0},
      {"play", {"song.xm", "song.xm"}, "", 0, {"Playing song.xm", "Playing song.xm"}, "", "", 0},
      {"play", {"--loop", "--seconds=0.5", "SONG"}, "", 0, {"Playing "}, "", "", 0},
      {"play", {"-lt", "0.5", "-"}, "song.xm", 0, {"Playing standard input: 2 channels"}, "", "", 0},
      {"play", {"song.xm", "missing.xm", "song.xm"}, "", 3, {"Playing song.xm", "Playing song.xm"},
       "brantwell-play: missing.xm: cannot open the file\n", "", 0},
  };
  for (const ToolRun& r : runs) {
    ToolCall call = CallOf(r.tool, r.args, song);
    const std::string& shown = call.shown;
    fs::remove(Path("out.wav"));
    Ran ran = Run(call.path, call.args, "", *r.input != '\0' ? Path(r.input) : "/dev/null");
    EXPECT_EQ(ran.status, r.status) << shown << ": " << ran.error;
    ExpectInOrder(ran.output, r.output, shown);
    if (r.output.empty()) {
      EXPECT_EQ(ran.output, "") << shown;
    }
    if (*r.error == '\0') {
      EXPECT_EQ(ran.error, "") << shown;
    } else {
      EXPECT_TRUE(Contains(ran.error, r.error)) << shown << ": " << ran.error;
    }
    if (*r.file == '\0') continue;
    ASSERT_TRUE(fs::exists(Path(r.file))) << shown;
    if (r.fileBytes != 0) {
      EXPECT_EQ(fs::file_size(Path(r.file)), r.fileBytes) << shown;
    }
  }
}

// One pattern of rows rows at speed 5 and 125 BPM on two channels, without
// instruments: a tenth of a second a row (5 ticks of 882 frames).
XmModule TenthsSong(uint16_t rows) {
  XmModule m;
  m.channels = 2;
  m.speed = 5;
  m.orders = {0};
  m.patterns = {MakePattern(rows, 2)};
  return m;
}

// A command line and the one line it says on standard error.
struct MessageCase {
  const char* tool;
  std::vector<std::string> args;  // SONG: the two-note song; other names are the scratch folder's
  const char* input;              // a file of the folder for standard input; "" for none
  int status;
  const char* error;  // the line on standard error, whole (with its "\n") or up to "; usage: ..."; "" for none
  std::vector<std::string> output;  // parts of standard output, in this order
};

// The messages of the three tools, each command line with its exit code and
// its line: a directory named as one, the system's reason for an output
// that cannot be created, a flag given a value, "-" twice read once and
// played twice, a length of no frame refused, the warning line of a damaged
// module in all three tools (and none with -q, nor for a module without
// instruments), the plural of a byte, and lengths rounded to the nearest
// second (4.8 s is 0:05, 4.4 s 0:04, 4.5 s 0:05) but a limit rounded down
// (6:45:47.9 is 6:45:47).
TEST_F(CommandLine, ATableOfMessages) {
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  WriteFile("blank.xm", std::vector<uint8_t>(image.begin(), image.end() - 40 - 32 - 80 - 200));
  XmSample tone;
  tone.values.assign(64, 20);
  std::vector<uint8_t> one = WriteXm(OneSampleSong(tone));
  WriteFile("short1.xm", std::vector<uint8_t>(one.begin(), one.end() - 1));
  WriteFile("bare.xm", WriteXm(TenthsSong(44)));
  WriteFile("half.xm", WriteXm(TenthsSong(45)));
  fs::create_directories(Path("folder"));
  const char* const blankWarning = ": warning: instrument 1 is blank: the file ends before it\n";
  const std::string playBlank = std::string("brantwell-play: blank.xm") + blankWarning;
  const std::string renderBlank = std::string("brantwell-render: blank.xm") + blankWarning;
  const std::vector<MessageCase> cases = {
      {"info", {"folder"}, "", EXIT_FILE, "brantwell-info: folder: is a directory\n", {}},
      {"play", {"folder"}, "", EXIT_FILE, "brantwell-play: folder: is a directory\n", {}},
      {"render", {"folder", "-o", "out.wav"}, "", EXIT_FILE, "brantwell-render: folder: is a directory\n", {}},
      {"render", {"SONG", "-o", "folder"}, "", EXIT_FILE, "brantwell-render: folder: cannot create the file: Is a directory\n", {}},
      {"render", {"SONG", "-o", "song.xm/out.wav"}, "", EXIT_FILE,
       "brantwell-render: song.xm/out.wav: cannot create the file: Not a directory\n", {}},
      {"render", {"SONG", "-o", "none/out.wav"}, "", EXIT_FILE,
       "brantwell-render: none/out.wav: cannot create the file: No such file or directory\n", {}},
      {"render", {"SONG", "-o", "out.wav", "--trace", "none/trace.csv"}, "", EXIT_FILE,
       "brantwell-render: none/trace.csv: cannot create the file: No such file or directory\n", {}},
      {"info", {"-v=yes", "SONG"}, "", EXIT_USAGE, "brantwell-info: no value is taken by -v=yes; usage: ", {}},
      {"play", {"-lq=1", "SONG"}, "", EXIT_USAGE, "brantwell-play: no value is taken by -q=1; usage: ", {}},
      {"render", {"SONG", "-o", "out.wav", "-q=no"}, "", EXIT_USAGE, "brantwell-render: no value is taken by -q=no; usage: ", {}},
      {"play", {"-", "-"}, "song.xm", EXIT_DONE, "",
       {"Playing standard input: 2 channels", "Playing standard input: 2 channels"}},
      {"info", {"-", "-"}, "song.xm", EXIT_DONE, "", {"standard input\n", "two notes", "standard input\n", "two notes"}},
      {"info", {"-"}, "folder", EXIT_FILE, "brantwell-info: standard input: cannot be read whole: Is a directory\n", {}},
      {"render", {"-", "-o", "out.wav"}, "folder", EXIT_FILE,
       "brantwell-render: standard input: cannot be read whole: Is a directory\n", {}},
      {"render", {"SONG", "-o", "out.wav", "-t", "0.00001"}, "", EXIT_USAGE,
       "brantwell-render: --seconds 0.00001 rounds to no frame at all (a frame is 1/44100 s); usage: ", {}},
      {"render", {"SONG", "-o", "out.wav", "--rate", "8000", "-t", "0.00006"}, "", EXIT_USAGE,
       "brantwell-render: --seconds 0.00006 rounds to no frame at all (a frame is 1/8000 s); usage: ", {}},
      {"play", {"-t", "0.00001", "SONG"}, "", EXIT_USAGE,
       "brantwell-play: --seconds 0.00001 rounds to no frame at all (a frame is 1/44100 s); usage: ", {}},
      {"info", {"blank.xm"}, "", EXIT_DONE, "", {"  Warning      instrument 1 is blank: the file ends before it\n"}},
      {"play", {"blank.xm"}, "", EXIT_DONE, playBlank.c_str(), {"Playing blank.xm"}},
      {"render", {"blank.xm", "-o", "out.wav"}, "", EXIT_DONE, renderBlank.c_str(), {}},
      {"play", {"-q", "blank.xm"}, "", EXIT_DONE, "", {}},
      {"render", {"-q", "blank.xm", "-o", "out.wav"}, "", EXIT_DONE, "", {}},
      {"info", {"short1.xm"}, "", EXIT_DONE, "", {"  Warning      1 sample cut short, 1 byte missing\n"}},
      {"play", {"-"}, "short1.xm", EXIT_DONE, "brantwell-play: standard input: warning: 1 sample cut short, 1 byte missing\n",
       {"Playing standard input"}},
      {"render", {"-", "-o", "out.wav"}, "short1.xm", EXIT_DONE,
       "brantwell-render: standard input: warning: 1 sample cut short, 1 byte missing\n", {}},
      {"play", {"bare.xm"}, "", EXIT_DONE, "", {"Playing bare.xm: 2 channels, 1 order at 125 BPM, 0:04 once through"}},
      {"render", {"bare.xm", "-o", "out.wav"}, "", EXIT_DONE, "", {}},
      {"info", {"bare.xm"}, "", EXIT_DONE, "", {"  Duration     0:04 once through"}},
      {"info", {"half.xm"}, "", EXIT_DONE, "", {"  Duration     0:05 once through"}},
      {"info", {"song.xm"}, "", EXIT_DONE, "", {"  Orders       3 (0 to 2), restart at order 0\n", "  Duration     0:05 once through"}},
      {"play", {"half.xm"}, "", EXIT_DONE, "", {"Playing half.xm: 2 channels, 1 order at 125 BPM, 0:05 once through"}},
      {"render", {"bare.xm", "-o", "out.wav", "--start", "4.41"}, "", EXIT_USAGE,
       "brantwell-render: --start 4.41 lies beyond the song's end at 0:04; usage: ", {}},
      {"render", {"half.xm", "-o", "out.wav", "--start", "4.51"}, "", EXIT_USAGE,
       "brantwell-render: --start 4.51 lies beyond the song's end at 0:05; usage: ", {}},
      {"render", {"SONG", "-o", "out.wav", "-t", "24347.95"}, "", EXIT_USAGE,
       "brantwell-render: --seconds 24347.95 goes beyond the WAV limit of 6:45:47 (4 GB of sound); usage: ", {}},
  };
  for (const MessageCase& c : cases) {
    ToolCall call = CallOf(c.tool, c.args, "song.xm");
    const std::string& shown = call.shown;
    fs::remove(Path("out.wav"));
    Ran ran = Run(call.path, call.args, "", *c.input != '\0' ? Path(c.input) : "/dev/null");
    EXPECT_EQ(ran.status, c.status) << shown << ": " << ran.error;
    if (*c.error == '\0') {
      EXPECT_EQ(ran.error, "") << shown;
    } else {
      EXPECT_TRUE(StartsWith(ran.error, c.error)) << shown << ": " << ran.error;
      EXPECT_EQ(ran.error.find('\n'), ran.error.size() - 1) << shown << ": one line, not " << ran.error;
    }
    ExpectInOrder(ran.output, c.output, shown);
    if (c.status != EXIT_DONE) {
      EXPECT_FALSE(fs::exists(Path("out.wav"))) << shown;
    }
  }
}

// With --seconds the length is known: what goes down the pipe is the file.
TEST_F(CommandLine, RenderToAPipeWithSecondsIsTheFile) {
  Ran file = Run(BRANTWELL_RENDER, {song, "-o", Path("song.wav"), "--seconds", "1.5"});
  ASSERT_EQ(file.status, 0) << file.error;
  Ran piped = Run(BRANTWELL_RENDER, {song, "-o", "-", "--seconds", "1.5"}, "cat");
  ASSERT_EQ(piped.status, 0) << piped.error;
  EXPECT_EQ(piped.error, "");
  std::vector<uint8_t> wav = ReadWholeFile(Path("song.wav"));
  EXPECT_EQ(wav.size(), HEADER_BYTES + 3 * RATE / 2 * FRAME_BYTES);
  EXPECT_TRUE(Bytes(piped.output) == wav);
}

// Once through, the length is measured before the header goes out: what
// goes down the pipe is the file, sizes and all, for our songs and every
// module by others installed here. The same length asked for, from a fresh
// load, is the same sound: measuring leaves nothing behind in the song.
TEST_F(CommandLine, RenderToAPipeOnceThroughIsTheFile) {
  std::vector<std::string> modules = {song, WriteFile("looping.xm", WriteXm(PatternLoopSong())),
                                      WriteFile("retuning.xm", WriteXm(RetuningSong()))};
  std::error_code absent;
  for (const auto& entry : fs::recursive_directory_iterator("/usr/share/games", absent))
    if (entry.path().extension() == ".xm") modules.push_back(entry.path());
  for (const std::string& module : modules) {
    Ran file = Run(BRANTWELL_RENDER, {module, "-o", Path("song.wav")});
    ASSERT_EQ(file.status, 0) << module << ": " << file.error;
    Ran piped = Run(BRANTWELL_RENDER, {module, "-o", "-"}, "cat");
    ASSERT_EQ(piped.status, 0) << module << ": " << piped.error;
    EXPECT_EQ(piped.error, "") << module;
    std::vector<uint8_t> wav = ReadWholeFile(Path("song.wav"));
    EXPECT_GT(LittleEndian32(wav, 40), 0u) << module;
    EXPECT_TRUE(Bytes(piped.output) == wav) << module << ": the stream differs from the file";
    // The same number of frames asked for plays the same sound: measuring
    // the pass first leaves nothing behind in the song.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.12f", (LittleEndian32(wav, 40) / FRAME_BYTES) / double(RATE));
    Ran timed = Run(BRANTWELL_RENDER, {module, "-o", Path("timed.wav"), "--seconds", seconds});
    ASSERT_EQ(timed.status, 0) << module << ": " << timed.error;
    EXPECT_TRUE(ReadWholeFile(Path("timed.wav")) == wav) << module << ": " << seconds << " s";
  }
}

TEST_F(CommandLine, RenderToAPipeIsPlayedByAplay) {
  if (std::system("command -v aplay >/dev/null") != 0) GTEST_SKIP() << "aplay (alsa-utils) is not installed";
  for (const std::vector<std::string>& length : {std::vector<std::string>{}, {"--seconds", "2"}}) {
    std::vector<std::string> args = {song, "-o", "-"};
    args.insert(args.end(), length.begin(), length.end());
    std::string aplay = "{ aplay -q -D null 2>" + ShellQuoted(Path("aplay.err")) + "; echo $? >" + ShellQuoted(Path("aplay.status")) + "; }";
    Ran ran = Run(BRANTWELL_RENDER, args, aplay);
    EXPECT_EQ(ran.status, 0) << ran.error;
    EXPECT_EQ(ReadTextFile(Path("aplay.status")), "0\n") << ReadTextFile(Path("aplay.err"));
  }
}

// Help, the version and what brantwell-info and brantwell-play say go to
// standard output: a write that fails there is said and exits with 3.
TEST_F(CommandLine, AFullStandardOutputIsSaid) {
  for (const Tool& tool : TOOLS) {
    std::vector<std::vector<std::string>> lines = {{"--help"}, {"--version"}};
    if (std::string(tool.name) != "brantwell-render") lines.push_back({song});
    for (const std::vector<std::string>& args : lines) {
      std::string command = "HOME=" + ShellQuoted(Path("home")) + " " + ShellQuoted(tool.path);
      for (const std::string& a : args) command += " " + ShellQuoted(a);
      command += " </dev/null >/dev/full 2>" + ShellQuoted(Path("err")) + "; echo $? >" + ShellQuoted(Path("status"));
      ASSERT_EQ(std::system(command.c_str()), 0);
      std::string shown = std::string(tool.name) + " " + args[0];
      EXPECT_EQ(ReadTextFile(Path("status")), "3\n") << shown;
      std::string error = ReadTextFile(Path("err"));
      EXPECT_TRUE(StartsWith(error, std::string(tool.name) + ": standard output: cannot write the file")) << error;
      EXPECT_EQ(error.find('\n'), error.size() - 1) << shown << ": " << error;
    }
  }
}

// Standard output under two names, the WAV and the trace through a pipe,
// is refused before either header is written: nothing goes down the pipe.
TEST_F(CommandLine, RenderRefusesOnePipeForBothFilesBeforeWriting) {
  Ran ran = Run(BRANTWELL_RENDER, {song, "-q", "-o", "-", "--trace", "/dev/stdout"}, "cat");
  EXPECT_EQ(ran.status, EXIT_USAGE) << ran.error;
  EXPECT_TRUE(StartsWith(ran.error, "brantwell-render: the WAV and the trace cannot both go to -; usage: ")) << ran.error;
  EXPECT_EQ(ran.output, "");
}

// A write that fails on standard output fails the render, in one line.
TEST_F(CommandLine, RenderToAFullStandardOutputFails) {
  std::string command = ShellQuoted(BRANTWELL_RENDER) + " " + ShellQuoted(song) + " -o - --seconds 30 >/dev/full 2>" +
                        ShellQuoted(Path("err")) + "; echo $? >" + ShellQuoted(Path("status"));
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(ReadTextFile(Path("status")), "0\n");
  std::string error = ReadTextFile(Path("err"));
  EXPECT_TRUE(StartsWith(error, "brantwell-render: ")) << error;
  EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
}

}  // namespace

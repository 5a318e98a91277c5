// The tools' command lines as users of their peers expect them, run as
// programs: --help and --version answered on standard output with exit code
// 0, a wrong command line answered with the usage on standard error and exit
// code 2, and brantwell-render's WAV on standard output with -o -, through a
// pipe, as a WAV stream reader takes it.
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
// The largest data chunk of whole frames whose RIFF size (36 bytes more) fits in 32 bits.
constexpr uint32_t LARGEST_DATA_BYTES = (0xFFFFFFFFu - 36) / FRAME_BYTES * FRAME_BYTES;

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
  Ran Run(const std::string& program, const std::vector<std::string>& args, const std::string& then = "") {
    std::string command = "HOME=" + ShellQuoted(Path("home")) + " " + ShellQuoted(program);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    std::string out = Path("stdout"), err = Path("stderr"), status = Path("status");
    command += " </dev/null 2>" + ShellQuoted(err);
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

TEST_F(CommandLine, AWrongCommandLineGetsTheUsageOnStandardError) {
  const std::vector<std::vector<std::string>> everyTool = {{}, {"--loud"}, {"-x"}};
  const std::vector<std::vector<std::string>> moduleTools = {{"SONG", "SONG"}, {"--loud", "SONG"}};
  const std::vector<std::vector<std::string>> render = {{"SONG"}, {"SONG", "-o"}, {"SONG", "-o", "-", "--trace", "-"}};
  for (const Tool& tool : TOOLS) {
    std::vector<std::vector<std::string>> cases = everyTool;
    const auto& more = std::string(tool.name) == "brantwell-render" ? render : moduleTools;
    cases.insert(cases.end(), more.begin(), more.end());
    for (std::vector<std::string> args : cases) {
      std::string shown = tool.name;
      for (std::string& a : args) {
        if (a == "SONG") a = song;
        shown += " " + a;
      }
      Ran ran = Run(tool.path, args);
      EXPECT_EQ(ran.status, EXIT_USAGE) << shown;
      EXPECT_EQ(ran.output, "") << shown;
      EXPECT_NE(ran.error.find(std::string("usage: ") + tool.name + " "), std::string::npos) << shown << ": " << ran.error;
      EXPECT_EQ(ran.error.find('\n'), ran.error.size() - 1) << shown << ": one line, not " << ran.error;
    }
  }
}

// The refusals of the README's list: the exit code, and one line on standard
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

// Once through, the length is found only at the end: the header has the
// sizes of the largest WAV file, and the samples are those of the file.
TEST_F(CommandLine, RenderToAPipeOnceThroughHasTheLargestSizes) {
  Ran file = Run(BRANTWELL_RENDER, {song, "-o", Path("song.wav")});
  ASSERT_EQ(file.status, 0) << file.error;
  Ran piped = Run(BRANTWELL_RENDER, {song, "-o", "-"}, "cat");
  ASSERT_EQ(piped.status, 0) << piped.error;
  std::vector<uint8_t> wav = ReadWholeFile(Path("song.wav"));
  std::vector<uint8_t> stream = Bytes(piped.output);
  ASSERT_EQ(stream.size(), wav.size());
  EXPECT_EQ(LittleEndian32(stream, 4), LARGEST_DATA_BYTES + 36);
  EXPECT_EQ(LittleEndian32(stream, 40), LARGEST_DATA_BYTES);
  EXPECT_GT(LittleEndian32(wav, 40), 0u);
  for (size_t at : {size_t{4}, size_t{40}}) {
    std::fill_n(stream.begin() + at, 4, 0);
    std::fill_n(wav.begin() + at, 4, 0);
  }
  EXPECT_TRUE(stream == wav) << "the stream differs from the file beyond the two sizes";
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

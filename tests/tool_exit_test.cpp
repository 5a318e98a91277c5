// The exit codes and one-line messages of brantwell-render, brantwell-play
// and brantwell-info, run as programs: usage, a file that can't be opened, a
// module refused (with the reason), and for brantwell-play a sound device
// that is missing. ALSA's default device is set per run through a
// configuration of the run's own: a null device, or one that does not exist.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixture_songs.h"
#include "tests/scratch_folder.h"
#include "tests/test_support.h"
#include "tools/cli/exit_codes.h"
#include "tools/makers/xm_writer.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string error;
};

class ToolExit : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    WriteFile("song.xm", WriteXm(TwoNotesSong()));
    std::vector<uint8_t> cut = WriteXm(TwoNotesSong());
    cut.resize(420);  // inside pattern 1
    WriteFile("cut.xm", cut);
    WriteFile("text.xm", std::vector<uint8_t>(500, 'x'));
    XmModule crowded = TwoNotesSong();
    crowded.instruments.push_back(crowded.instruments[0]);
    crowded.instruments[1].samples.assign(17, crowded.instruments[0].samples[0]);
    WriteFile("crowded.xm", WriteXm(crowded));
    WriteAlsaConfig("null", "pcm.!default { type null }\n");
    WriteAlsaConfig("none", "pcm.!default { type hw card 31 device 7 }\n");
  }

  // A home folder whose ALSA configuration makes `device` the default.
  void WriteAlsaConfig(const std::string& name, const std::string& text) {
    fs::create_directories(Path("home-" + name));
    std::ofstream(Path("home-" + name + "/.asoundrc")) << text;
  }

  // Runs the tool with the arguments (file names relative to the folder),
  // Enter on its input, and the given sound device.
  Outcome Run(const char* tool, const std::vector<std::string>& args, const std::string& device = "null") {
    std::string command = "cd " + ShellQuoted(dir) + " && echo | HOME=" + ShellQuoted(Path("home-" + device)) +
                          " ALSA_CONFIG_PATH= " + ShellQuoted(tool);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    command += " 2>" + ShellQuoted(Path("stderr")) + " >/dev/null";
    int raw = std::system(command.c_str());
    std::ifstream in(Path("stderr"));
    std::string error((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, error};
  }
};

struct ToolCase {
  std::vector<std::string> args;  // after the tool's own arguments
  int status;
  const char* says;               // part of the one line on stderr; "" for none
};

const char* const TOOLS[] = {BRANTWELL_INFO, BRANTWELL_PLAY, BRANTWELL_RENDER};

// The arguments each tool needs besides the module.
std::vector<std::string> WithModule(const char* tool, const std::string& module) {
  if (std::string(tool) == BRANTWELL_RENDER) return {module, "-o", "out.wav", "--seconds", "0.5"};
  return {module};
}

TEST_F(ToolExit, EveryToolSaysWhyInOneLine) {
  const ToolCase cases[] = {
      {{"song.xm"}, EXIT_DONE, ""},
      {{"missing.xm"}, EXIT_FILE, "missing.xm: cannot open the file"},
      {{"."}, EXIT_FILE, ".: is a directory"},
      {{"text.xm"}, EXIT_REFUSED, "text.xm: not an XM module"},
      {{"cut.xm"}, EXIT_REFUSED, "cut.xm: pattern 1 is cut short"},
      {{"crowded.xm"}, EXIT_REFUSED, "crowded.xm: instrument 2 has 17 samples (at most 16)"},
  };
  for (const char* tool : TOOLS) {
    for (const ToolCase& c : cases) {
      Outcome got = Run(tool, WithModule(tool, c.args[0]));
      std::string what = std::string(tool) + " " + c.args[0];
      EXPECT_EQ(got.status, c.status) << what << ": " << got.error;
      if (c.status == EXIT_DONE) {
        EXPECT_EQ(got.error, "") << what;
        continue;
      }
      EXPECT_NE(got.error.find(c.says), std::string::npos) << what << ": " << got.error;
      EXPECT_EQ(got.error.find('\n'), got.error.size() - 1) << what << ": " << got.error;
    }
    EXPECT_EQ(Run(tool, {}).status, EXIT_USAGE) << tool;
  }
}

// A module from a FIFO (as from a process substitution) gives its bytes
// once: each tool reads it whole and loads it from memory. The writer gives
// up in time should the tool never open it.
TEST_F(ToolExit, EveryToolReadsAModuleFromAFifo) {
  ASSERT_EQ(mkfifo(Path("fifo.xm").c_str(), 0600), 0);
  for (const char* tool : TOOLS) {
    std::string writer = "cd " + ShellQuoted(dir) + " && { timeout 60 cat song.xm > fifo.xm 2>/dev/null </dev/null & }";
    ASSERT_EQ(std::system(writer.c_str()), 0);
    Outcome got = Run(tool, WithModule(tool, "fifo.xm"));
    EXPECT_EQ(got.status, EXIT_DONE) << tool << ": " << got.error;
    EXPECT_EQ(got.error, "") << tool;
  }
}

TEST_F(ToolExit, PlayTellsAMissingDeviceFromARefusedModule) {
  Outcome noDevice = Run(BRANTWELL_PLAY, {"song.xm"}, "none");
  EXPECT_EQ(noDevice.status, EXIT_DEVICE);
  EXPECT_EQ(noDevice.error, "brantwell-play: no sound device\n");
  // The file is looked at first, then the module, then the device: a
  // refused module is said without a device too, and the device missing
  // ends the play at the next module that loads.
  EXPECT_EQ(Run(BRANTWELL_PLAY, {"missing.xm"}, "none").status, EXIT_FILE);
  EXPECT_EQ(Run(BRANTWELL_PLAY, {"cut.xm"}, "none").status, EXIT_REFUSED);
  EXPECT_EQ(Run(BRANTWELL_PLAY, {"cut.xm"}, "null").status, EXIT_REFUSED);
  Outcome both = Run(BRANTWELL_PLAY, {"cut.xm", "song.xm", "song.xm"}, "none");
  EXPECT_EQ(both.status, EXIT_REFUSED) << "the first failure's code";
  EXPECT_NE(both.error.find("cut.xm: "), std::string::npos) << both.error;
  EXPECT_NE(both.error.find("brantwell-play: no sound device\n"), std::string::npos) << both.error;
  EXPECT_EQ(both.error.find("no sound device"), both.error.rfind("no sound device")) << "it ends at the device";
}

TEST_F(ToolExit, RenderTellsAnOutputThatCantBeWritten) {
  Outcome got = Run(BRANTWELL_RENDER, {"song.xm", "-o", "no/such/folder/out.wav"});
  EXPECT_EQ(got.status, EXIT_FILE);
  EXPECT_NE(got.error.find("cannot create the file"), std::string::npos) << got.error;
}

// brantwell-play waits for Enter; an input that ends or cannot be read (a
// folder, or none at all) ends the wait as well. The limit only keeps a
// fault from hanging the run: a play that waited on would exit with 124.
TEST_F(ToolExit, PlayEndsWhenItsInputCannotBeRead) {
  for (const char* input : {"< /dev/null", "< .", "0<&-"}) {
    std::string command = "cd " + ShellQuoted(dir) + " && HOME=" + ShellQuoted(Path("home-null")) +
                          " ALSA_CONFIG_PATH= timeout 60 " + ShellQuoted(BRANTWELL_PLAY) + " song.xm " + input +
                          " >/dev/null 2>&1";
    int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, EXIT_DONE) << input;
  }
}

}  // namespace

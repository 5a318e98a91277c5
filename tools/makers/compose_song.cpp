// compose_song SCORE.txt OUT.xm: reads the song's text score, synthesises
// the instruments it names and writes the XM module. A bad score is
// reported as FILE:LINE: message, and nothing is written.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/makers/score_reader.h"
#include "tools/makers/xm_writer.h"

namespace {

// A score or file that fails exits with 1, a wrong number of arguments with 2.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Copies the whole file in one go, in binary so that line ends arrive unchanged. An empty file
// gives an empty text and still succeeds, because inserting no characters marks the string stream
// as failed, not the file.
bool ReadText(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return !in.bad();
}

bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first in the condition so that the file is closed even after a short write. It
  // also flushes buffered bytes, so a full disk may show only here.
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: compose_song SCORE.txt OUT.xm\n", stderr);
    return EXIT_USAGE;
  }
  std::string text;
  if (!ReadText(argv[1], &text)) {
    std::fprintf(stderr, "compose_song: %s: cannot read the file\n", argv[1]);
    return EXIT_FAILED;
  }
  Score score;
  ScoreError error;
  // The output is not opened until the score has been read and composed, so a bad score leaves an
  // existing OUT.xm untouched.
  if (!ReadScore(text, &score, &error)) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], error.line, error.message.c_str());
    return EXIT_FAILED;
  }
  XmModule module = ComposeModule(score);
  // One count per channel, numbered from 1 in the message: 7 starts at index 0 warn about channel
  // 1, while 8 pass silently. The module is written either way.
  std::vector<int> starts = LoopedNoteStarts(module);
  for (size_t c = 0; c < starts.size(); c++)
    if (starts[c] % 2 != 0)
      std::fprintf(stderr,
                   "%s: warning: channel %zu starts %d notes in each pass of the loop; with an odd count the "
                   "channel plays on its two voices by turns and the passes differ in their last bits\n",
                   argv[1], c + 1, starts[c]);
  std::vector<uint8_t> bytes = WriteXm(module);
  if (!WriteBytes(argv[2], bytes)) {
    std::fprintf(stderr, "compose_song: %s: cannot write the file\n", argv[2]);
    // A write that stops partway would leave a truncated module behind.
    std::remove(argv[2]);
    return EXIT_FAILED;
  }
  std::printf("compose_song: %s: %zu bytes, %d channels, %zu patterns, %zu orders (restart %d), %zu instruments\n",
              argv[2], bytes.size(), score.module.channels, score.module.patterns.size(), score.module.orders.size(),
              score.module.restart, score.instruments.size());
  return 0;
}

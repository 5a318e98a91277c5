// Writes the committed test modules from their descriptions:
// write_fixtures tests/fixtures
#include <cstdio>
#include <string>

#include "tests/fixture_songs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_fixtures FOLDER\n");
    return 2;
  }
  std::string path = std::string(argv[1]) + "/two_notes.xm";
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  FILE* file = std::fopen(path.c_str(), "wb");
  // The null test comes first, so fwrite is not called on a file that did not open.
  bool written = file != nullptr && std::fwrite(image.data(), 1, image.size(), file) == image.size();
  // fclose writes out what stdio still holds, so a full disk may show only here.
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "write_fixtures: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

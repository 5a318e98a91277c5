// import_picture banner|icon IMAGE OUT: makes the program's banner (a 24-bit
// bottom-up BMP of 468 × 233) or its icon (an ICO of one 64 × 64 24-bit
// image) from a PNG, JPEG or BMP file of any size: scaled to cover the
// size, cut about the centre.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/cli/exit_codes.h"
#include "tools/cli/wav_file.h"
#include "tools/makers/image_import.h"

namespace {

const char* const USAGE = "usage: import_picture banner|icon IMAGE OUT";
constexpr int32_t BANNER_WIDTH = 468;
constexpr int32_t BANNER_HEIGHT = 233;
constexpr int32_t ICON_SIDE = 64;

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  StagedFile file;
  if (!StagedOpen(&file, path)) return false;
  StagedWrite(&file, bytes.data(), bytes.size());
  return StagedCommit(&file);
}

}  // namespace

int main(int argc, char** argv) {
  bool banner = argc == 4 && std::strcmp(argv[1], "banner") == 0;
  if (argc != 4 || (!banner && std::strcmp(argv[1], "icon") != 0)) {
    std::fprintf(stderr, "%s\n", USAGE);
    return EXIT_USAGE;
  }
  const char* role = banner ? "picture" : "icon";
  ImportedImage image;
  std::string why;
  if (!ImportImage(argv[2], banner ? BANNER_WIDTH : ICON_SIDE, banner ? BANNER_HEIGHT : ICON_SIDE, &image, &why)) {
    std::fprintf(stderr, "%s: %s\n", role, why.c_str());
    return EXIT_REFUSED;
  }
  std::vector<uint8_t> bytes = banner ? EncodeBmp(image.picture) : EncodeIco(image.picture, image.opaque);
  if (!WriteFile(argv[3], bytes)) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[3]);
    return EXIT_FILE;
  }
  std::printf("%s: %s: %d × %d, %zu bytes\n", role, argv[2], image.picture.width, image.picture.height, bytes.size());
  return EXIT_DONE;
}

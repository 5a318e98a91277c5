// banner_on_screen SHOT.ppm BANNER.bmp LEFT TOP RIGHT BOTTOM LIMIT: checks
// that a screenshot shows the banner bitmap centred and clipped inside the
// picture control whose inner area (inside its border) is the given screen
// rectangle: every pixel of that area above row LIMIT (where the frame
// begins) must be the bitmap's.
// Looks a few pixels around the centred place and says where it found it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

bool ReadPpm(const std::string& path, Image* image) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  int maxValue = 0, used = 0;
  if (std::sscanf(reinterpret_cast<const char*>(bytes.data()), "P6 %d %d %d%n", &image->width, &image->height,
                  &maxValue, &used) != 3 || maxValue != 255)
    return false;
  size_t start = static_cast<size_t>(used) + 1, size = static_cast<size_t>(image->width) * image->height * 3;
  if (bytes.size() < start + size) return false;
  image->rgb.assign(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(start + size));
  return true;
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int k = n - 1; k >= 0; k--) v = v << 8 | b[at + k];
  return v;
}

// A 24-bit bottom-up BMP file as an image with its top row first.
bool ReadBmp(const std::string& path, Image* image) {
  std::vector<uint8_t> b = ReadWholeFile(path);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le(b, 28, 2) != 24) return false;
  size_t offset = Le(b, 10, 4);
  image->width = static_cast<int>(Le(b, 18, 4));
  image->height = static_cast<int>(Le(b, 22, 4));
  size_t stride = (static_cast<size_t>(image->width) * 3 + 3) & ~static_cast<size_t>(3);
  if (image->width <= 0 || image->height <= 0 || b.size() < offset + stride * image->height) return false;
  image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
  for (int y = 0; y < image->height; y++)
    for (int x = 0; x < image->width; x++) {
      const uint8_t* bgr = &b[offset + (image->height - 1 - y) * stride + x * 3];
      uint8_t* rgb = &image->rgb[(static_cast<size_t>(y) * image->width + x) * 3];
      rgb[0] = bgr[2], rgb[1] = bgr[1], rgb[2] = bgr[0];
    }
  return true;
}

// Pixels of the area that equal the bitmap placed with its corner at (dx, dy).
long Matching(const Image& shot, const Image& banner, int left, int top, int right, int bottom, int dx, int dy,
              long* compared) {
  long same = 0;
  *compared = 0;
  for (int y = top; y < bottom; y++)
    for (int x = left; x < right; x++) {
      int bx = x - left - dx, by = y - top - dy;
      if (bx < 0 || by < 0 || bx >= banner.width || by >= banner.height) continue;
      ++*compared;
      same += std::memcmp(shot.At(x, y), banner.At(bx, by), 3) == 0;
    }
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: banner_on_screen SHOT.ppm BANNER.bmp LEFT TOP RIGHT BOTTOM LIMIT\n");
    return 2;
  }
  Image shot, banner;
  if (!ReadPpm(argv[1], &shot) || !ReadBmp(argv[2], &banner)) {
    std::fprintf(stderr, "banner_on_screen: cannot read the pictures\n");
    return 2;
  }
  int left = std::atoi(argv[3]), top = std::atoi(argv[4]), right = std::atoi(argv[5]), bottom = std::atoi(argv[6]);
  int limit = std::atoi(argv[7]);
  if (left < 0 || top < 0 || right > shot.width || bottom > shot.height || left >= right || top >= bottom) {
    std::fprintf(stderr, "banner_on_screen: the area lies outside the screenshot\n");
    return 1;
  }
  int centreX = (right - left - banner.width) / 2, centreY = (bottom - top - banner.height) / 2;
  constexpr int SEARCH = 3;
  long best = -1, bestCompared = 0;
  int bestX = 0, bestY = 0;
  for (int dy = centreY - SEARCH; dy <= centreY + SEARCH; dy++)
    for (int dx = centreX - SEARCH; dx <= centreX + SEARCH; dx++) {
      long compared = 0, same = Matching(shot, banner, left, top, right, limit < bottom ? limit : bottom, dx, dy, &compared);
      if (same > best) best = same, bestCompared = compared, bestX = dx, bestY = dy;
    }
  std::printf("banner_on_screen: %ld of %ld pixels are the banner's, placed at %d,%d (centred: %d,%d)\n", best,
              bestCompared, bestX, bestY, centreX, centreY);
  bool whole = bestCompared > 0 && best == bestCompared;
  bool centred = std::abs(bestX - centreX) <= 1 && std::abs(bestY - centreY) <= 1;
  return whole && centred ? 0 : 1;
}

/*
 * Turns an image file into a picture and an opacity mask of exactly the size asked for. The file
 * is read whole into memory, checked by its first bytes, decoded to four channels, cropped to the
 * target's proportions, resized, and last split into colours and cover. Each step relies on the
 * ones before it, and the first to fail ends the import with a reason. The caller's image is
 * written only after the last check, so a failed import leaves it as it was.
 */
#include "tools/makers/image_import.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int CHANNELS = 4;  // red, green, blue, alpha
constexpr int ALPHA = 3;
constexpr int32_t LEAST_PART = 10;  // a side below a tenth of the target's is refused
constexpr int32_t CHANNEL_MAX = 255;
constexpr size_t SIGNATURE_BYTES = 8;

struct Signature {
  const char* bytes;
  size_t length;
};
constexpr Signature SIGNATURES[] = {{"\x89PNG\r\n\x1A\n", 8}, {"\xFF\xD8\xFF", 3}, {"BM", 2}};

bool ReadWhole(std::FILE* file, std::vector<uint8_t>* bytes) {
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  return !std::ferror(file);
}

// The formats taken are told by their first bytes: stb_image would also try
// others whose signatures are too weak to tell a stray file from an image.
bool TakenFormat(const std::vector<uint8_t>& bytes) {
  // Every signature needs the same 8 bytes present, so memcmp cannot read past the end; a shorter
  // file is refused.
  for (const Signature& signature : SIGNATURES)
    if (bytes.size() >= SIGNATURE_BYTES && std::memcmp(bytes.data(), signature.bytes, signature.length) == 0)
      return true;
  return false;
}

// The centred part of a w × h image with the target's proportions.
struct Crop {
  int32_t left, top, width, height;
};

Crop CentredCrop(int32_t w, int32_t h, int32_t width, int32_t height) {
  int64_t wide = static_cast<int64_t>(w) * height, tall = static_cast<int64_t>(h) * width;
  if (wide > tall) {  // wider than the target: the sides go
    // Adding half the divisor rounds to the nearest pixel, and the 64-bit products keep large
    // images from overflowing. For 200 × 100 cut to 64 × 64, kept is 12864 / 128 = 100 and left is
    // 50.
    int32_t kept = static_cast<int32_t>((2 * static_cast<int64_t>(h) * width + height) / (2 * height));
    return {(w - kept) / 2, 0, kept, h};
  }
  int32_t kept = static_cast<int32_t>((2 * static_cast<int64_t>(w) * height + width) / (2 * width));
  return {0, (h - kept) / 2, w, kept};
}

void Fill(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, ImportedImage* image) {
  image->picture = MakePicture(width, height);
  image->opaque = MakeMask(width, height);
  for (size_t i = 0; i < image->picture.pixels.size(); i++) {
    const uint8_t* p = &rgba[i * CHANNELS];
    // Multiplied before the integer division, or any alpha below 255 would give 0: 200 at alpha
    // 128 is 25600 / 255 = 100, then scaled up to the picture's range.
    auto over = [p](int c) { return p[c] * p[ALPHA] / CHANNEL_MAX * (CHANNEL_FULL / CHANNEL_MAX); };
    image->picture.pixels[i] = Colour{over(0), over(1), over(2)};
    image->opaque.cover[i] = static_cast<int32_t>(static_cast<int64_t>(p[ALPHA]) * COVER_FULL / CHANNEL_MAX);
  }
}

bool Fail(std::string* why, const char* path, const std::string& reason) {
  *why = std::string(path) + ": " + reason;
  return false;
}

}  // namespace

bool ImportImage(const char* path, int32_t width, int32_t height, ImportedImage* image, std::string* why) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return Fail(why, path, "cannot be opened");
  std::vector<uint8_t> bytes;
  bool read = ReadWhole(file, &bytes);
  std::fclose(file);
  if (!read) return Fail(why, path, "cannot be read");
  if (!TakenFormat(bytes)) return Fail(why, path, "not a PNG, JPEG or BMP image");
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Fail(why, path, "over 2 GB, too large for an image");
  int w = 0, h = 0, channels = 0;
  // Asking for four channels makes stb_image add an alpha of 255 where the file has none.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, CHANNELS);
  if (pixels == nullptr) return Fail(why, path, std::string("an image that cannot be read (") + stbi_failure_reason() + ")");
  // For a width of 468, 47 pixels pass (470) and 46 are refused (460).
  if (w * LEAST_PART < width || h * LEAST_PART < height) {
    stbi_image_free(pixels);
    return Fail(why, path, std::to_string(w) + " × " + std::to_string(h) + " pixels, smaller than a tenth of " +
                               std::to_string(width) + " × " + std::to_string(height));
  }
  Crop crop = CentredCrop(w, h, width, height);
  std::vector<uint8_t> fitted(static_cast<size_t>(width) * height * CHANNELS);
  // The crop is not copied: the resize starts at its first pixel and steps by the full image's row
  // length.
  const stbi_uc* from = pixels + (static_cast<size_t>(crop.top) * w + crop.left) * CHANNELS;
  // Naming the alpha channel weights colours by opacity, so hidden colours do not bleed into
  // visible edges.
  int resized = stbir_resize_uint8_srgb(from, crop.width, crop.height, w * CHANNELS, fitted.data(), width, height, 0,
                                        CHANNELS, ALPHA, 0);
  // Freed only now, as from points into these pixels.
  stbi_image_free(pixels);
  if (!resized) return Fail(why, path, "cannot be scaled (out of memory)");
  Fill(fitted, width, height, image);
  return true;
}

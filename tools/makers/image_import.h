// A picture from a PNG, JPEG or BMP file, scaled to cover a given size and
// cropped centred, for the program's banner and icon.
#pragma once

#include <cstdint>
#include <string>

#include "tools/makers/picture.h"

struct ImportedImage {
  Picture picture;  // colours laid over black where the image is see-through
  Mask opaque;      // the image's opacity, from its alpha channel
};

// Reads the image at path and fits it to width × height: scaled until it
// covers the size, then cut to it about the centre. False, with a one-line
// reason in *why, when the file cannot be read, is not a PNG, JPEG or BMP
// image, or has a side shorter than a tenth of the size's.
bool ImportImage(const char* path, int32_t width, int32_t height, ImportedImage* image, std::string* why);

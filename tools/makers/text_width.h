// How wide a line of the information text is in the information box: the
// box's font is 8-point Tahoma, and under Wine, whose box is the narrowest
// the program meets, the text's place is 176 dialog units wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BoxFont {
  std::vector<uint8_t> file;  // the TrueType font
  int32_t averageWidth;       // the dialog base unit across, in pixels
  int32_t lineWidth;          // pixels a line of the box shows
};

// Reads the font; false if the file is not a TrueType font that can be read.
bool LoadBoxFont(const char* path, BoxFont* font);

// The line's width in pixels, each character's advance rounded as the
// system's text drawing rounds it, tabs stopping every eight average widths.
int32_t LineWidth(const BoxFont& font, const std::u32string& line);

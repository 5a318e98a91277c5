// The modules the benchmarks play: every .xm under a folder (the installed
// modules by others), and the generated 32-channel song render_bench,
// engine_bench and compare_rates all measure, written to a temporary file so
// that every player can load it by its path.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/makers/xm_writer.h"

namespace bench {

// Every .xm under root (any case of the extension), sorted.
inline std::vector<std::string> ModulesUnder(const std::string& root) {
  std::vector<std::string> paths;
  std::error_code error;
  namespace fs = std::filesystem;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (it->is_regular_file(error) && ext == ".xm") paths.push_back(it->path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The folder and the file name: "mod/heroes01.xm".
inline std::string ShortName(const std::string& path) {
  std::filesystem::path p(path);
  return (p.parent_path().filename() / p.filename()).string();
}

inline std::string WriteModuleFile(const XmModule& module, const std::string& fileName) {
  std::vector<uint8_t> bytes = WriteXm(module);
  std::filesystem::path path = std::filesystem::temp_directory_path() / fileName;
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file.good() ? path.string() : std::string();
}

// --- the 32-channel module ---------------------------------------------------

constexpr uint16_t WIDE_CHANNELS = 32;
constexpr uint16_t WIDE_ROWS = 64;
constexpr int WIDE_INSTRUMENTS = 4;
constexpr uint32_t WIDE_SAMPLE_FRAMES = 4000;

// A 16-bit sample: a sum of two waves, looped forward or ping-pong.
inline XmSample WideSample(int i) {
  XmSample s;
  s.sixteenBit = true;
  s.values.resize(WIDE_SAMPLE_FRAMES);
  uint32_t seed = 977u * static_cast<uint32_t>(i + 1);
  for (uint32_t k = 0; k < WIDE_SAMPLE_FRAMES; k++) {
    seed = seed * 1664525u + 1013904223u;
    int saw = static_cast<int>((k * static_cast<uint32_t>(37 + 11 * i)) % 512) * 40 - 10240;
    int noise = static_cast<int>(seed >> 24) - 128;
    s.values[k] = static_cast<int16_t>(saw + noise * 16);
  }
  s.loop = i % 2 ? 2 : 1;
  s.loopStart = 500 + 100 * static_cast<uint32_t>(i);
  s.loopLength = WIDE_SAMPLE_FRAMES - 600 - 100 * static_cast<uint32_t>(i);
  s.relativeNote = static_cast<int8_t>(12 * (i % 3) - 12);
  return s;
}

// Every channel plays all the time: a note every eight rows on a staggered
// grid, each instrument with a volume envelope that changes every tick,
// some with auto-vibrato; vibratos and volume slides in between.
inline XmModule WideModule() {
  XmModule m;
  m.name = "32 channels";
  m.channels = WIDE_CHANNELS;
  m.speed = 3;
  m.bpm = 150;
  m.orders = {0, 1};
  for (int i = 0; i < WIDE_INSTRUMENTS; i++) {
    XmInstrument in;
    in.samples.push_back(WideSample(i));
    in.volEnvelope.points = {{0, 64}, {6, 40}, {20, 56}, {40, 24}};
    in.volEnvelope.type = 1 | 4;  // on, looping
    in.volEnvelope.loopStart = 1;
    in.volEnvelope.loopEnd = 3;
    in.vibDepth = static_cast<uint8_t>(i % 2 ? 6 : 0);
    in.vibRate = 12;
    m.instruments.push_back(in);
  }
  for (int p = 0; p < 2; p++) {
    XmPattern pattern = MakePattern(WIDE_ROWS, WIDE_CHANNELS);
    for (int row = 0; row < WIDE_ROWS; row++)
      for (int c = 0; c < WIDE_CHANNELS; c++) {
        XmCell& cell = pattern.cells[static_cast<size_t>(row) * WIDE_CHANNELS + c];
        if ((row + c) % 8 == 0) {
          cell.note = static_cast<uint8_t>(37 + (c * 5 + row + 7 * p) % 36);
          cell.instrument = static_cast<uint8_t>(1 + (c + row / 8) % WIDE_INSTRUMENTS);
          cell.effect = 0x8;  // pan across the stereo field
          cell.param = static_cast<uint8_t>(c * 8);
        } else if ((row + c) % 8 == 4) {
          cell.effect = c % 2 ? 0x4 : 0xA;  // vibrato, or a slow volume slide down
          cell.param = c % 2 ? 0x46 : 0x01;
        }
      }
    m.patterns.push_back(pattern);
  }
  return m;
}

}  // namespace bench

// Builds XM module images in memory from a compact description: the header,
// the order table, patterns of cells (packed or unpacked), instruments with
// envelopes and auto-vibrato, and 8- or 16-bit samples with loops. Every
// field that a damaged file could get wrong can be overridden, so that tests
// can show each fault with a minimal image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct XmCell {
  uint8_t note = 0;  // 1..96, 97 key-off
  uint8_t instrument = 0;
  uint8_t volume = 0;
  uint8_t effect = 0;
  uint8_t param = 0;
};

enum class XmPacking {
  Packed,    // a mask byte and the fields that are not 0; 0x80 for an empty cell
  Unpacked,  // the five bytes, the note first (notes below 0x80 only)
  Raw,       // rawData as it stands
};

struct XmPattern {
  uint16_t rows = 64;
  std::vector<XmCell> cells;  // rows × channels, row after row; missing ones are empty
  XmPacking packing = XmPacking::Packed;
  std::vector<uint8_t> rawData;
  std::optional<uint16_t> packedSize;  // the header's size field; default: the bytes written
  bool omitData = false;               // write the header only (with a packed size of 0 unless set)
};

struct XmEnvelope {
  std::vector<std::pair<uint16_t, uint16_t>> points;  // tick, value; at most 12 are written
  uint8_t sustain = 0;
  uint8_t loopStart = 0;
  uint8_t loopEnd = 0;
  uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
  std::optional<uint8_t> pointCount;  // default: the number of points
};

struct XmSample {
  std::vector<int16_t> values;  // decoded values: -128..127 for 8-bit samples
  bool sixteenBit = false;
  uint8_t loop = 0;             // type bits 0..1: 1 forward, 2 ping-pong, 3 both
  uint32_t loopStart = 0;       // frames
  uint32_t loopLength = 0;      // frames
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t pan = 128;
  int8_t relativeNote = 0;
  std::string name;
  std::optional<std::vector<uint8_t>> storedBytes;  // data bytes as stored (delta-coded already)
  std::optional<uint32_t> lengthBytes;              // header fields in bytes, as written
  std::optional<uint32_t> loopStartBytes;
  std::optional<uint32_t> loopLengthBytes;
  std::optional<uint8_t> typeByte;
};

struct XmInstrument {
  std::string name;
  std::vector<XmSample> samples;
  std::array<uint8_t, 96> noteSampleMap{};
  XmEnvelope volEnvelope;
  XmEnvelope panEnvelope;
  uint8_t vibType = 0;
  uint8_t vibSweep = 0;
  uint8_t vibDepth = 0;
  uint8_t vibRate = 0;
  uint16_t fadeout = 0;
  std::optional<uint32_t> headerSize;   // default 263, or 29 without samples
  std::optional<uint16_t> sampleCount;  // default: the number of samples
};

struct XmModule {
  std::string name;
  std::string tracker = "Brantwell writer";
  uint16_t channels = 4;
  uint16_t restart = 0;
  uint16_t flags = 1;  // bit 0: linear frequency table
  uint16_t speed = 6;
  uint16_t bpm = 125;
  std::vector<uint8_t> orders;  // at most 256 are written
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
  uint32_t headerSize = 276;
  std::optional<uint16_t> songLength;       // default: the number of orders
  std::optional<uint16_t> patternCount;     // default: the number of patterns
  std::optional<uint16_t> instrumentCount;  // default: the number of instruments
  std::string identification = "Extended Module: ";
};

std::vector<uint8_t> WriteXm(const XmModule& module);

// One pattern of rows × channels empty cells, with the given cells set.
XmPattern MakePattern(uint16_t rows, uint16_t channels,
                      const std::vector<std::pair<int, XmCell>>& cellsAt = {});

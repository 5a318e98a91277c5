/*
 * Serialises a module into one growing byte buffer: the header with its order table, then the
 * patterns, then the instruments with their samples. Sizes stand in front of the data they
 * describe, so pattern and sample data are built in separate buffers first. An optional field that
 * is set is written as given, without a check against the data, so an image can contradict itself
 * on purpose.
 */
#include "tools/makers/xm_writer.h"

#include <algorithm>

namespace {

constexpr uint32_t INSTRUMENT_HEADER_WITH_SAMPLES = 263;
// 4 for the size, 22 for the name, 1 for the type and 2 for the sample count.
constexpr uint32_t INSTRUMENT_HEADER_EMPTY = 29;
constexpr uint32_t SAMPLE_HEADER_SIZE = 40;

struct Bytes {
  std::vector<uint8_t> out;
  void u8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
  // Low byte first, so 0x0104 is written as 04 01; u8 drops the higher bits.
  void u16(uint32_t v) { u8(v); u8(v >> 8); }
  void u32(uint32_t v) { u16(v); u16(v >> 16); }
  // A longer text is cut, a shorter one filled with zeros; one of exactly width bytes has no
  // terminator.
  void text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; i++) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void padTo(size_t size) {
    if (out.size() < size) out.resize(size, 0);
  }
  void append(const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }
};

void PackCell(Bytes* b, const XmCell& c, XmPacking packing) {
  if (packing == XmPacking::Unpacked) {
    b->u8(c.note); b->u8(c.instrument); b->u8(c.volume); b->u8(c.effect); b->u8(c.param);
    return;
  }
  const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
  // Bit 7 marks a mask byte, and bits 0 to 4 stand for the fields in order. Note 49 with volume
  // 0x40 packs to 85 31 40.
  uint8_t mask = 0x80;
  for (int i = 0; i < 5; i++)
    if (fields[i] != 0) mask |= static_cast<uint8_t>(1 << i);
  b->u8(mask);
  for (int i = 0; i < 5; i++)
    if (fields[i] != 0) b->u8(fields[i]);
}

void WritePattern(Bytes* b, const XmPattern& p, uint16_t channels) {
  Bytes data;
  // Raw is tested first, so omitData has no effect on it.
  if (p.packing == XmPacking::Raw) {
    data.out = p.rawData;
  } else if (!p.omitData) {
    // The grid decides how many cells are written: missing ones are filled in, and any beyond it
    // are ignored.
    size_t cellCount = static_cast<size_t>(p.rows) * channels;
    for (size_t i = 0; i < cellCount; i++) PackCell(&data, i < p.cells.size() ? p.cells[i] : XmCell{}, p.packing);
  }
  // The pattern header's own length: 4 + 1 + 2 + 2 bytes.
  b->u32(9);
  b->u8(0);
  b->u16(p.rows);
  b->u16(p.packedSize ? *p.packedSize : static_cast<uint32_t>(data.out.size()));
  b->append(data.out);
}

void WriteEnvelopePoints(Bytes* b, const XmEnvelope& e) {
  // All 12 places are written whatever the count, 48 bytes in total, to keep the fields after them
  // at fixed offsets.
  for (size_t i = 0; i < 12; i++) {
    b->u16(i < e.points.size() ? e.points[i].first : 0);
    b->u16(i < e.points.size() ? e.points[i].second : 0);
  }
}

uint8_t PointCount(const XmEnvelope& e) {
  return e.pointCount ? *e.pointCount : static_cast<uint8_t>(std::min<size_t>(e.points.size(), 12));
}

// The stored bytes of a sample: its values delta-coded, 8 or 16 bits each.
std::vector<uint8_t> SampleBytes(const XmSample& s) {
  if (s.storedBytes) return *s.storedBytes;
  Bytes b;
  // The first delta is taken from 0. Deltas wrap to the stored width: from 100 to -100 is -200,
  // stored in 8 bits as 56, and 100 + 56 wraps back to -100.
  int previous = 0;
  for (int16_t v : s.values) {
    int delta = v - previous;
    previous = v;
    if (s.sixteenBit) b.u16(static_cast<uint16_t>(delta));
    else b.u8(static_cast<uint8_t>(delta));
  }
  return b.out;
}

void WriteSampleHeader(Bytes* b, const XmSample& s, size_t storedSize) {
  // Loops are held in frames but stored in bytes, so a 16-bit loop start of 100 is written as 200.
  uint32_t unit = s.sixteenBit ? 2 : 1;
  b->u32(s.lengthBytes ? *s.lengthBytes : static_cast<uint32_t>(storedSize));
  b->u32(s.loopStartBytes ? *s.loopStartBytes : s.loopStart * unit);
  b->u32(s.loopLengthBytes ? *s.loopLengthBytes : s.loopLength * unit);
  b->u8(s.volume);
  b->u8(static_cast<uint8_t>(s.finetune));
  b->u8(s.typeByte ? *s.typeByte : static_cast<uint8_t>((s.loop & 3) | (s.sixteenBit ? 0x10 : 0)));
  b->u8(s.pan);
  b->u8(static_cast<uint8_t>(s.relativeNote));
  b->u8(0);
  b->text(s.name, 22);
}

void WriteInstrument(Bytes* b, const XmInstrument& in) {
  size_t start = b->out.size();
  // An override changes only this field; what follows depends on the samples really present.
  uint16_t count = in.sampleCount ? *in.sampleCount : static_cast<uint16_t>(in.samples.size());
  uint32_t headerSize = in.headerSize ? *in.headerSize
                        : in.samples.empty() ? INSTRUMENT_HEADER_EMPTY : INSTRUMENT_HEADER_WITH_SAMPLES;
  b->u32(headerSize);
  b->text(in.name, 22);
  b->u8(0);
  b->u16(count);
  if (!in.samples.empty()) {
    b->u32(SAMPLE_HEADER_SIZE);
    for (uint8_t slot : in.noteSampleMap) b->u8(slot);
    WriteEnvelopePoints(b, in.volEnvelope);
    WriteEnvelopePoints(b, in.panEnvelope);
    b->u8(PointCount(in.volEnvelope));
    b->u8(PointCount(in.panEnvelope));
    b->u8(in.volEnvelope.sustain); b->u8(in.volEnvelope.loopStart); b->u8(in.volEnvelope.loopEnd);
    b->u8(in.panEnvelope.sustain); b->u8(in.panEnvelope.loopStart); b->u8(in.panEnvelope.loopEnd);
    b->u8(in.volEnvelope.type); b->u8(in.panEnvelope.type);
    b->u8(in.vibType); b->u8(in.vibSweep); b->u8(in.vibDepth); b->u8(in.vibRate);
    b->u16(in.fadeout);
  }
  // With samples the fields end at byte 241, and the default size of 263 leaves 22 zero bytes
  // after them.
  b->padTo(start + headerSize);
  if (b->out.size() > start + headerSize) b->out.resize(start + headerSize);  // a short header overlaps
  // Encoded ahead of time because every sample header, with its size, comes before the data of the
  // first sample.
  std::vector<std::vector<uint8_t>> data;
  for (const XmSample& s : in.samples) data.push_back(SampleBytes(s));
  for (size_t i = 0; i < in.samples.size(); i++) WriteSampleHeader(b, in.samples[i], data[i].size());
  for (const auto& d : data) b->append(d);
}

}  // namespace

std::vector<uint8_t> WriteXm(const XmModule& m) {
  Bytes b;
  b.text(m.identification, 17);
  b.text(m.name, 20);
  b.u8(0x1A);
  b.text(m.tracker, 20);
  b.u16(0x0104);
  b.u32(m.headerSize);
  b.u16(m.songLength ? *m.songLength : static_cast<uint16_t>(m.orders.size()));
  b.u16(m.restart);
  b.u16(m.channels);
  b.u16(m.patternCount ? *m.patternCount : static_cast<uint16_t>(m.patterns.size()));
  b.u16(m.instrumentCount ? *m.instrumentCount : static_cast<uint16_t>(m.instruments.size()));
  b.u16(m.flags);
  b.u16(m.speed);
  b.u16(m.bpm);
  for (size_t i = 0; i < 256; i++) b.u8(i < m.orders.size() ? m.orders[i] : 0);
  // The header size counts from its own field at offset 60: 4 bytes, eight 16-bit fields and 256
  // orders make 276.
  b.padTo(60 + m.headerSize);
  b.out.resize(60 + m.headerSize);  // a header size below 276 lets the patterns overlap it
  for (const XmPattern& p : m.patterns) WritePattern(&b, p, m.channels);
  for (const XmInstrument& in : m.instruments) WriteInstrument(&b, in);
  return b.out;
}

XmPattern MakePattern(uint16_t rows, uint16_t channels, const std::vector<std::pair<int, XmCell>>& cellsAt) {
  XmPattern p;
  p.rows = rows;
  p.cells.resize(static_cast<size_t>(rows) * channels);
  // The index is row × channels + channel, so row 2, channel 1 of 4 is 9. One outside the grid
  // throws, and a repeated one keeps the last cell.
  for (const auto& at : cellsAt) p.cells.at(static_cast<size_t>(at.first)) = at.second;
  return p;
}

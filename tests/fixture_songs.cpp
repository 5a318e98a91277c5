/*
 * Builds songs in memory as module values, one varied and one minimal, for tests to write out as
 * XM images.
 */
#include "tests/fixture_songs.h"

XmModule TwoNotesSong() {
  XmModule m;
  m.name = "two notes";
  m.channels = 2;
  // 16 + 8 + 16 = 40 rows, 4.8 s at speed 6 and 125 BPM.
  m.orders = {0, 1, 0};
  XmCell c4{49, 1, 0x40, 0, 0};
  XmCell e4{53, 1, 0, 0x0C, 0x20};
  // Cells count across channels: 3 is row 1, channel 1; 8 is row 4, channel 0, a key off.
  m.patterns.push_back(MakePattern(16, 2, {{0, c4}, {3, e4}, {8, XmCell{97, 0, 0, 0, 0}}}));
  m.patterns.push_back(MakePattern(8, 2, {{1, c4}}));
  m.patterns[1].packing = XmPacking::Unpacked;
  XmInstrument in;
  in.name = "lead";
  XmSample square;
  for (int k = 0; k < 32; k++) square.values.push_back(k < 16 ? 100 : -100);
  square.loop = 1;
  square.loopStart = 0;
  square.loopLength = 32;
  XmSample ramp;
  ramp.sixteenBit = true;
  for (int k = 0; k < 20; k++) ramp.values.push_back(static_cast<int16_t>(k * 1000 - 10000));
  ramp.loop = 2;
  ramp.loopStart = 4;
  // Loops frames 4 to 16, leaving four beyond the loop.
  ramp.loopLength = 12;
  in.samples = {square, ramp};
  for (int n = 48; n < 96; n++) in.noteSampleMap[n] = 1;
  in.volEnvelope.points = {{0, 64}, {10, 32}, {20, 0}};
  in.volEnvelope.type = 1;
  in.fadeout = 0x0100;
  in.vibType = 1; in.vibSweep = 4; in.vibDepth = 8; in.vibRate = 16;
  m.instruments.push_back(in);
  return m;
}

XmModule OneSampleSong(const XmSample& sample) {
  XmModule m;
  m.channels = 1;
  m.orders = {0};
  // No cells are given, so no note triggers the sample.
  m.patterns.push_back(MakePattern(1, 1));
  XmInstrument in;
  in.samples = {sample};
  m.instruments.push_back(in);
  return m;
}

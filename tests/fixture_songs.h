// Small songs described in code, shared by several tests.
#pragma once

#include "tools/makers/xm_writer.h"

// The song committed as tests/fixtures/two_notes.xm and embedded as the
// tests' resource 123: 2 channels, 2 patterns, one instrument with an 8-bit
// forward-looping and a 16-bit ping-pong sample.
XmModule TwoNotesSong();

// One channel, one empty row, and one instrument holding the sample.
XmModule OneSampleSong(const XmSample& sample);

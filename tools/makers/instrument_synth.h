// The instruments of the program's own song, synthesised in code: each kind
// has a name that the score refers to. Every sample is computed with
// IEEE-exact arithmetic only (sums, products, quotients; no maths library),
// from fixed-seed noise, so that the song's bytes are the same on every run.
#pragma once

#include <string>
#include <vector>

#include "tools/makers/xm_writer.h"

struct SynthKind {
  const char* name;
  bool pitched;  // its notes sound at their names' pitches and are checked against the key
  const char* sound;
  XmInstrument (*make)();
};

// Every kind there is, in a fixed order.
const std::vector<SynthKind>& SynthKinds();

// The kind of this name, or null.
const SynthKind* FindSynthKind(const std::string& name);

// The instrument of a kind that FindSynthKind knows; an empty one otherwise.
XmInstrument SynthesizeInstrument(const std::string& name);

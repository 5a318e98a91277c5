// What the page's script needs of the engine beyond its calls: where the
// fields of MusicFacts and MusicPosition lie, so that the script reads the
// records the engine fills without its own copy of their layout, and the
// choice of the mixer's path, for the benchmark.
#include <brantwell/engine.h>

#include <cstddef>

#include "mixer/mix_frames.h"

namespace {

// Offsets in bytes, in the order the script names them (web/engine.js).
const int32_t layout[] = {
    sizeof(MusicFacts),
    offsetof(MusicFacts, title),
    offsetof(MusicFacts, tracker),
    offsetof(MusicFacts, version),
    offsetof(MusicFacts, channels),
    offsetof(MusicFacts, patterns),
    offsetof(MusicFacts, instruments),
    offsetof(MusicFacts, samples),
    offsetof(MusicFacts, orders),
    offsetof(MusicFacts, restart),
    offsetof(MusicFacts, linear),
    offsetof(MusicFacts, speed),
    offsetof(MusicFacts, bpm),
    offsetof(MusicFacts, rate),
    offsetof(MusicFacts, passFrames),
    offsetof(MusicFacts, loopFrame),
    offsetof(MusicFacts, endless),
    offsetof(MusicFacts, warning),
    sizeof(MusicPosition),
    offsetof(MusicPosition, order),
    offsetof(MusicPosition, pattern),
    offsetof(MusicPosition, row),
    offsetof(MusicPosition, tick),
    offsetof(MusicPosition, speed),
    offsetof(MusicPosition, bpm),
    offsetof(MusicPosition, pass),
    offsetof(MusicPosition, voices),
    offsetof(MusicPosition, channels),
    offsetof(MusicPosition, frame),
    sizeof(MusicFailure),
    offsetof(MusicFailure, code),
    offsetof(MusicFailure, text),
};

}  // namespace

extern "C" {

const int32_t* BrantwellWebLayout() { return layout; }

// 0 the scalar path, 1 the SSE2 one (WebAssembly's 128-bit vectors): the
// same bytes on both; non-zero when the path is taken.
int32_t BrantwellWebChoosePath(int32_t path) { return ChooseSimdPath(static_cast<SimdPath>(path)) ? 1 : 0; }

}

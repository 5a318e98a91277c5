// MixVoices: resamples every sounding voice with linear interpolation into
// the stereo float area, following loops, stopping voices whose sample has
// ended, and turning every gain change into a ramp of RAMP_FRAMES frames.
#include "base/float_numbers.h"
#include "mixer/mix_frames.h"
#include "mixer/mix_voice.h"

namespace {

constexpr float GAIN_SCALE = FloatBits(0x3B808081u);      // 1/255
constexpr int FRACTION_BITS = 32;                         // positions and steps are 32.32

// Positions as signed 32.32 numbers: sample lengths are at most 2^30 frames
// and steps below 2^16 frames, so every sum here fits in 64 bits.
int64_t PositionOf(const MixVoice* v) {
  return static_cast<int64_t>((static_cast<uint64_t>(v->pos) << FRACTION_BITS) | v->posFrac);
}

void SetPosition(MixVoice* v, int64_t p) {
  v->pos = static_cast<uint32_t>(static_cast<uint64_t>(p) >> FRACTION_BITS);
  v->posFrac = static_cast<uint32_t>(p);
}

int64_t FrameUnits(uint64_t frames) { return static_cast<int64_t>(frames << FRACTION_BITS); }

void MakeIdle(MixVoice* v) {
  v->sample = nullptr;
  v->pos = v->posFrac = 0;
}

// The distance, in 32.32, to where the position must turn or wrap: the loop
// end (or the sample's end) moving forward, the loop start moving backward.
int64_t DistanceToTurn(const MixVoice* v, const SampleRecord* s, int64_t position) {
  if (v->backward) return position - FrameUnits(s->loopStart);
  uint64_t end = static_cast<uint64_t>(s->loopStart) + s->loopLength;
  if (v->pos > end) end = s->length;
  return FrameUnits(end) - position;
}

// Output frames until the position reaches or passes the turning point:
// the distance divided by the step, rounded up, on the full 32.32 values.
uint64_t FramesToTurn(int64_t distance, int64_t step) {
  if (step <= 0) return distance == 0 ? 0 : UINT64_MAX;
  uint64_t d = static_cast<uint64_t>(distance);
  uint64_t s = static_cast<uint64_t>(step);
  return d / s + (d % s != 0);
}

// Whether `frames` steps reach the turning point: FramesToTurn ≤ frames,
// asked without its division, which is needed only when the answer is yes.
bool ReachesTurn(int64_t distance, int64_t step, int32_t frames) {
  int64_t reach;
  return __builtin_mul_overflow(step, static_cast<int64_t>(frames), &reach) || reach >= distance;
}

// Starts a ramp toward new target gains, or goes on with the one under way.
// The ramp's remaining length, 0 when none runs.
int32_t SettleRamp(MixVoice* v, const VoiceSet* set) {
  if (v->rampFramesLeft != 0 && v->gainLeft == v->lastGainLeft && v->gainRight == v->lastGainRight)
    return v->rampFramesLeft;
  int32_t ramp = 0;
  v->lastGainLeft = v->gainLeft;
  v->lastGainRight = v->gainRight;
  v->rampStepLeft = 0.0f;
  v->rampStepRight = 0.0f;
  if (v->gainLeft != v->curGainLeft) {
    v->rampStepLeft = static_cast<float>(v->gainLeft - v->curGainLeft) * set->rampScale;
    ramp = set->rampFrames;
  }
  if (v->gainRight != v->curGainRight) {
    v->rampStepRight = static_cast<float>(v->gainRight - v->curGainRight) * set->rampScale;
    ramp = set->rampFrames;
  }
  if (ramp > 0) v->rampFramesLeft = ramp;
  return ramp;
}

constexpr int32_t WIDEST_STEP_FRAMES = 8;  // frames per step of the widest vector body

// A forward loop at least as long as the widest vector step's frames: at
// fixed gains the position wraps inside the run, lane by lane, so the run
// goes on to the end of the call whatever the loop's length.
bool WrapsInsideTheRun(const MixVoice* v, const SampleRecord* s, int64_t step) {
  return s->loopKind == LOOP_FORWARD && v->backward == 0 && v->pos < s->loopStart + s->loopLength &&
         step <= FrameUnits(s->loopLength) / WIDEST_STEP_FRAMES;
}

// The voice's remaining frames at fixed gains through its forward loop.
// Without sound (gains of 0, or no area to mix into) the position moves on
// by them and wraps into the loop as the wraps frame by frame would leave
// it: back by whole loop lengths.
void MixThroughTheLoop(MixVoice* v, const SampleRecord* s, int64_t position, int64_t step, float* out,
                       int32_t frames) {
  float left = static_cast<float>(v->gainLeft) * GAIN_SCALE;
  float right = static_cast<float>(v->gainRight) * GAIN_SCALE;
  uint32_t end = s->loopStart + s->loopLength;
  if ((left == 0.0f && right == 0.0f) || out == nullptr) {
    SetPosition(v, position + frames * step);
    if (v->pos >= end) v->pos = s->loopStart + (v->pos - s->loopStart) % s->loopLength;
    return;
  }
  FrameRun run{s->data, s->length + SAMPLE_TAIL_FRAMES, position, step, static_cast<int32_t>(end), static_cast<int32_t>(s->loopLength), out, frames};
  SetPosition(v, MixFrames(run, left, right));
}

// A ramp's gains after count frames without a sound: the chain of sums the
// mix makes, frame by frame.
void MoveAlongRamp(RampGains* g, int32_t count) {
  for (int32_t k = 0; k < count; k++) {
    g->left += g->stepLeft;
    g->right += g->stepRight;
  }
}

// Mixes count frames from position on, at fixed gains or along the ramp g;
// returns the position after them. Fixed gains of 0 would only add zeros,
// which leave every sum of a mix that starts at +0 as it is: only the
// position moves, as without an area to mix into (out null). There a ramp's
// gains are followed only when the run stops short of its end (rampEnds
// false): at its end the gains become the targets whatever the sums were.
int64_t MixRun(const SampleRecord* s, int64_t position, int64_t step, float* out, int32_t count, RampGains* g,
               bool ramping, bool rampEnds) {
  FrameRun run{s->data, s->length + SAMPLE_TAIL_FRAMES, position, step, WRAP_NEVER, 0, out, count};
  if (out == nullptr) {
    if (ramping && !rampEnds) MoveAlongRamp(g, count);
    return position + count * step;
  }
  if (ramping) return MixRampFrames(run, g);
  if (g->left == 0.0f && g->right == 0.0f) return position + count * step;
  return MixFrames(run, g->left, g->right);
}

// Reflects a position that has run past an end of a ping-pong loop back into
// it, a unit of 2^−32 short of the exact mirror image. Whole round trips are
// taken off first, so a step much longer than the loop costs no more.
int64_t ReflectIntoLoop(MixVoice* v, const SampleRecord* s, int64_t p) {
  int64_t start = FrameUnits(s->loopStart);
  int64_t end = FrameUnits(static_cast<uint64_t>(s->loopStart) + s->loopLength);
  int64_t length = end - start;
  int64_t beyond = v->backward ? start - p : p - end;
  // Not negative here: unsigned, the remainder needs no signed 64-bit helper in the 32-bit program.
  if (beyond / 2 >= length) beyond = static_cast<int64_t>(static_cast<uint64_t>(beyond) % static_cast<uint64_t>(2 * length));
  p = v->backward ? start - beyond : end + beyond;
  bool atStart = v->backward != 0;
  do {
    if (atStart) {
      p = start + (start - p - 1);
      v->backward = 0;
    } else {
      p = end - (p - end) - 1;
      v->backward = 1;
    }
    atStart = p < start;
  } while (p < start || p >= end);
  return p;
}

// The voice has reached its turning point: wrap, reflect or stop.
void TurnAtEnd(MixVoice* v, const SampleRecord* s) {
  switch (s->loopKind) {
    case LOOP_FORWARD: {
      uint64_t end = static_cast<uint64_t>(s->loopStart) + s->loopLength;
      if (v->pos >= end) v->pos = static_cast<uint32_t>(s->loopStart + (v->pos - s->loopStart) % s->loopLength);
      break;
    }
    case LOOP_PINGPONG:
      SetPosition(v, ReflectIntoLoop(v, s, PositionOf(v)));
      break;
    default:  // no loop, and the blank sample
      MakeIdle(v);
      break;
  }
}

void MixOneVoice(MixVoice* v, const VoiceSet* set, float* out, int32_t frames) {
  int32_t remaining = frames;
  while (remaining > 0 && v->sample != nullptr) {
    const SampleRecord* s = v->sample;
    int64_t position = PositionOf(v);
    int64_t distance = DistanceToTurn(v, s, position);
    if (distance < 0) {  // only a position outside the sample gets here: never read there
      MakeIdle(v);
      return;
    }
    int64_t step = FrameUnits(v->stepWhole) | v->stepFrac;
    int32_t ramp = SettleRamp(v, set);
    if (ramp == 0 && WrapsInsideTheRun(v, s, step)) {
      MixThroughTheLoop(v, s, position, step, out, remaining);
      return;
    }
    int32_t count = remaining;
    bool ends = false;
    if (ReachesTurn(distance, step, count)) {
      count = static_cast<int32_t>(FramesToTurn(distance, step));
      ends = true;
    }
    int32_t untilTurn = count;
    if (ramp > 0 && count > ramp) count = ramp;
    RampGains g;
    if (ramp > 0) {
      g = {static_cast<float>(v->curGainLeft) * GAIN_SCALE, static_cast<float>(v->curGainRight) * GAIN_SCALE,
           v->rampStepLeft, v->rampStepRight};
    } else {
      g = {static_cast<float>(v->gainLeft) * GAIN_SCALE, static_cast<float>(v->gainRight) * GAIN_SCALE, 0, 0};
    }
    if (v->backward) step = -step;
    SetPosition(v, MixRun(s, position, step, out, count, &g, ramp > 0, count == v->rampFramesLeft));
    if (out != nullptr) out += 2 * count;
    remaining -= count;
    if (ramp > 0) {
      if (count > 0) {
        v->curGainLeft = static_cast<int32_t>(RoundHalfEven(g.left / GAIN_SCALE));
        v->curGainRight = static_cast<int32_t>(RoundHalfEven(g.right / GAIN_SCALE));
      }
      v->rampFramesLeft -= count;
      if (v->rampFramesLeft == 0) {
        v->rampStepLeft = v->rampStepRight = 0.0f;
        v->curGainLeft = v->gainLeft;
        v->curGainRight = v->gainRight;
      }
      if (count < untilTurn) continue;  // the ramp, not the turning point, ended this chunk
    }
    if (ends) TurnAtEnd(v, s);
  }
}

}  // namespace

void MixVoicesQuiet(VoiceSet* set, float* destination, int32_t frames, uint64_t quiet) {
  for (int i = 0; i < VOICE_COUNT; i++) {
    MixVoice* v = &set->voices[i];
    if (v->sample != nullptr) MixOneVoice(v, set, (quiet >> i & 1) != 0 ? nullptr : destination, frames);
  }
}

void MixVoices(VoiceSet* set, float* destination, int32_t frames) { MixVoicesQuiet(set, destination, frames, 0); }

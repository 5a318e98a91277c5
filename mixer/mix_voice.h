// Voices: one sample playing at one rate with one pair of gains, the unit
// the mixer works on. Channel i plays on voice i or its twin i + 32, so that
// a new note can start on one while the previous note fades out on the other.
#pragma once

#include <cstdint>

#include "base/float_numbers.h"
#include "song/song_records.h"

constexpr int VOICE_COUNT = 64;
constexpr int TWIN_DISTANCE = 32;
constexpr int32_t RAMP_FRAMES = 128;  // output frames per gain ramp
constexpr int32_t GAIN_FULL = 255;    // the gain that passes a sample at full level
constexpr float RAMP_SCALE = FloatBits(0x38008081u);  // 1/32640 = 1/(255 × RAMP_FRAMES)

struct MixVoice {
  int32_t index;            // the voice's own number, 0..63
  int32_t volume;           // 0..128 for channel volumes up to 64
  int32_t pan;              // 0..255
  uint32_t startOffset;     // frame at which the next note started here begins
  const SampleRecord* sample;  // null while idle
  int32_t gainLeft;         // targets: volume × (255 − pan) ÷ 255 and volume × pan ÷ 255
  int32_t gainRight;
  uint32_t pos;             // play position, 32.32: whole frames
  uint32_t posFrac;         //   and the fraction in units of 2^−32
  uint32_t stepFrac;        // sample frames per output frame, 32.32
  uint32_t stepWhole;
  int32_t backward;         // 1 while moving backward through a ping-pong loop
  int32_t lastGainLeft;     // targets when the current ramp began
  int32_t lastGainRight;
  int32_t curGainLeft;      // gains in effect, moving toward the targets during a ramp
  int32_t curGainRight;
  float rampStepLeft;       // gain change per output frame, in units of 1/255
  float rampStepRight;
  int32_t rampFramesLeft;   // 0 when no ramp runs
};

// The voices of one play, with the length of its gain ramps: RAMP_FRAMES at
// 44,100 frames a second, the same time in frames of the play's output rate.
// Each play of a song has its own, so that songs play side by side.
struct VoiceSet {
  MixVoice voices[VOICE_COUNT];
  int32_t rampFrames;
  float rampScale;  // 1 ÷ (255 × rampFrames): a gain difference's change per frame
};

// Zeroes the voices, numbers them, gives each a step of one frame, and sets
// the ramp length for the output rate (frames a second).
void ResetVoiceSet(VoiceSet* set, uint32_t outputRate);

inline int TwinOf(int index) { return index < TWIN_DISTANCE ? index + TWIN_DISTANCE : index - TWIN_DISTANCE; }

// The voice procedures the sequencer's hand-over calls; they are the only
// places that write a voice's gains, step or start.

// Sets the voice's volume and pan and the target gains they give. Pan runs
// from the left (0) to the right (255), as in XM files, the trackers that
// write them and the players that read them: stored pans, the panning
// effects and the panning envelope all rely on it. 128 is nearly even.
void SetVoiceGains(MixVoice* v, int32_t volume, int32_t pan);

// Moves a sounding voice's note to its twin, which goes on with every field
// of it, and sets the voice's targets to 0 so that it fades out there. The
// twin.
MixVoice* HandOverToTwin(MixVoice* v);

// Starts sample on the voice from its start offset (from frame 0 when the
// offset is at or beyond the loop end), fading in from silence.
void StartVoice(MixVoice* v, const SampleRecord* sample);

// Sets the voice's step for a playback rate in frames per second, played at
// outputRate frames a second (below 2^18).
void SetVoiceStep(MixVoice* v, uint32_t rate, uint32_t outputRate);

// Moves the voice back to its sample's first frame, moving forward.
void RewindVoice(MixVoice* v);

// Adds frames stereo frames of every sounding voice of the set into
// destination (left, right, left, ...), moving each voice on by that many
// output frames.
void MixVoices(VoiceSet* set, float* destination, int32_t frames);

// The same, but the voices whose bit is set in quiet (bit i for voice i), or
// all of them when destination is null, move on without a sound: their
// positions, loop directions and ramps end exactly as a mix leaves them.
void MixVoicesQuiet(VoiceSet* set, float* destination, int32_t frames, uint64_t quiet);

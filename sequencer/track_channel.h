// One song channel's musical state, the update flags that tell VoiceUpdate
// what to recompute, and the small operations that change a channel on a
// tick: portamento, vibrato, tremolo, tremor, envelopes, the volume column
// and the instrument reset.
#pragma once

#include <cstdint>

#include "song/song_records.h"

struct MixVoice;

constexpr int CHANNEL_COUNT = MAX_CHANNELS;

// Update flags: what VoiceUpdate must recompute at the end of the tick.
constexpr uint8_t UPD_FREQ = 0x01;
constexpr uint8_t UPD_VOLUME = 0x02;
constexpr uint8_t UPD_PAN = 0x04;
constexpr uint8_t UPD_TRIGGER = 0x08;
constexpr uint8_t UPD_REWIND = 0x20;

constexpr int32_t VOLUME_FULL = 64;
constexpr int32_t PAN_CENTRE = 128;
constexpr int32_t ENV_VOLUME_FULL = 64;
constexpr int32_t ENV_PAN_CENTRE = 32;
constexpr int32_t FADE_FULL = 0x10000;

// The channel's waveforms byte: the vibrato's in the low nibble, the tremolo's in the high.
constexpr uint8_t VIBRATO_WAVE_MASK = 0x0F;
constexpr uint8_t TREMOLO_WAVE_MASK = 0xF0;
constexpr int TREMOLO_WAVE_SHIFT = 4;

struct TrackChannel {
  uint8_t note;          // 0-based: a cell's note n is n − 1
  uint8_t updateFlags;
  MixVoice* voice;       // null for channels beyond the song's
  int32_t period;
  int32_t volume;        // 0..64 (effect C stores up to 255)
  int32_t pan;           // 0..255; volume-column slides may push it outside
  int32_t volumeDelta;   // tremolo and tremor, this tick only
  int32_t periodDelta;   // vibrato, arpeggio and auto-vibrato, this tick only
  int32_t volEnvTick;
  int32_t volEnvPoint;   // next point to reach
  int32_t volEnvValue;   // 16.16
  int32_t envVolume;     // 0..64
  int32_t volEnvSlope;   // 16.16 per tick
  uint8_t volEnvDone;
  int32_t panEnvTick;
  int32_t panEnvPoint;
  int32_t panEnvValue;
  int32_t envPan;        // 0..64, 32 no change
  int32_t panEnvSlope;
  uint8_t panEnvDone;
  int32_t fadeVolume;    // 0..65536
  int32_t autoVibPos;    // 0..255
  int32_t autoVibSweep;  // 0..the instrument's vibSweep
  uint8_t keyOff;
  uint8_t instrument;    // 0-based
  uint8_t realNote;      // note + the sample's relative note, in 8 bits
  int32_t notePeriod;    // period of the latest note: the tone-portamento target
  uint8_t lastEffect;
  int32_t sampleOffsetMem;
  uint8_t portaDownMem;
  uint8_t portaUpMem;
  uint8_t extraFineDownMem;
  uint8_t extraFineUpMem;
  uint8_t volSlideMem;
  uint8_t panSlideMem;
  uint8_t retrigVolMode;
  uint8_t retrigInterval;
  int32_t portaTarget;
  uint8_t portaSpeed;    // the period moves 4 × speed per tick
  int8_t vibratoPos;     // −32..31
  uint8_t vibratoSpeed;
  uint8_t vibratoDepth;
  int8_t tremoloPos;     // −32..31
  uint8_t tremoloSpeed;
  uint8_t tremoloDepth;
  uint8_t tremorCount;
  uint8_t tremorOn;      // x + 1 of Txy
  uint8_t tremorOff;     // y + 1 of Txy
  int32_t loopRow;
  int32_t loopCount;
  uint8_t waveforms;     // low nibble vibrato, high nibble tremolo
  uint8_t fineVolSlideMem;
  uint8_t finePortaUpMem;
  uint8_t finePortaDownMem;
};

// The channel's instrument, or the blank instrument when the song lacks it.
const InstrumentRecord* ChannelInstrument(const SongRecord* song, const TrackChannel* channel);

// The sample the channel's instrument maps its note to; the blank sample for
// a missing instrument, a map entry of 16 or more, or a note beyond the map
// (the song's own blank sample, never the shared one). The sample is
// writable: effect E5 sets its finetune.
SampleRecord* ChannelSample(SongRecord* song, const TrackChannel* channel);

// Restarts the instrument-level state for a new instrument or a delayed note.
void InstrumentReset(TrackChannel* channel, const SampleRecord* sample);

// The volume column's slides, the same on every tick: volume down and up,
// pan left and right by `by`, for the byte's high nibble `kind`. False,
// doing nothing, for any other kind.
bool VolumeColumnSlide(TrackChannel* channel, uint8_t kind, int32_t by);

// The tick-0 action of a volume-column byte.
void VolumeColumnCommand(TrackChannel* channel, uint8_t v);

void TonePortaStep(TrackChannel* channel);
void VibratoStep(TrackChannel* channel);  // does not advance the position
void TremoloStep(TrackChannel* channel);  // advances the position
void TremorStep(TrackChannel* channel);
void AutoVibratoStep(TrackChannel* channel, const InstrumentRecord* instrument);

// The channel's state of one envelope: its tick, next point, value, slope,
// output and done fields.
struct EnvelopeState {
  int32_t* tick;
  int32_t* point;
  int32_t* value;
  int32_t* slope;
  int32_t* output;
  uint8_t* done;
};

// The instrument's description of one envelope.
struct EnvelopeShape {
  const EnvelopePoint* points;
  uint8_t pointCount;
  uint8_t sustainPoint;
  uint8_t loopStart;
  uint8_t loopEnd;
  uint8_t flags;
};

EnvelopeShape VolumeEnvelopeOf(const InstrumentRecord* instrument);
EnvelopeShape PanEnvelopeOf(const InstrumentRecord* instrument);
EnvelopeState VolumeEnvelopeStateOf(TrackChannel* channel);
EnvelopeState PanEnvelopeStateOf(TrackChannel* channel);

// The 16.16 change per tick from point a to point b; 0 when they share a tick.
int32_t EnvelopeSlope(const EnvelopePoint& a, const EnvelopePoint& b);

// One tick of an envelope; flag is UPD_VOLUME or UPD_PAN. Called only while
// the envelope is on and not done.
void EnvelopeStep(TrackChannel* channel, const EnvelopeShape& envelope, const EnvelopeState& state, uint8_t flag);

// Runs the channel's volume and pan envelopes one tick, when they are on and
// not done.
void StepEnvelopes(TrackChannel* channel, const InstrumentRecord* instrument);

// Releases the key: the volume envelope goes on past its sustain point, the
// fade-out runs, and without a volume envelope the note is silent at once.
void ReleaseKey(TrackChannel* channel, const InstrumentRecord* instrument);

// After a key-off the fade volume drops by the instrument's fade-out.
void FadeOut(TrackChannel* channel, const InstrumentRecord* instrument);

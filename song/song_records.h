// The loaded song: a small tree of plain records built by ReadModule and read
// by the sequencer and the mixer. Groups of fields marked "file group" keep
// the order and widths of consecutive XM file fields, so that the loader
// fills each group with a single read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/output_format.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the file groups are read as little-endian values"
#endif

constexpr int ORDER_TABLE_SIZE = 256;
constexpr int NOTE_MAP_SIZE = 96;
constexpr int MAX_INSTRUMENT_SAMPLES = 16;
constexpr int ENVELOPE_POINTS = 12;
constexpr int MAX_CHANNELS = 32;
constexpr int MAX_INSTRUMENTS = 128;  // the largest instrument number a cell can name

constexpr uint16_t SONG_LINEAR_FREQ = 0x0001;

constexpr uint8_t NOTE_KEY_OFF = 0xFF;

constexpr uint8_t ENV_ON = 0x01;
constexpr uint8_t ENV_SUSTAIN = 0x02;
constexpr uint8_t ENV_LOOP = 0x04;

constexpr uint8_t LOOP_NONE = 1;
constexpr uint8_t LOOP_FORWARD = 2;
constexpr uint8_t LOOP_PINGPONG = 4;

// Frames after a sample's last frame: the guard frame and the zero tail that
// let the mixer interpolate past the loop end or the sample end unchecked.
constexpr uint32_t SAMPLE_TAIL_FRAMES = 8;

struct NoteCell {
  uint8_t note;        // 0 none, 1..96 C-0..B-7, NOTE_KEY_OFF, else as stored
  uint8_t instrument;  // 0 none, 1..128
  uint8_t volume;      // the volume-column byte
  uint8_t effect;      // 0..35, 10..35 being the letters A..Z
  uint8_t param;
};

struct PatternRecord {
  int32_t rowCount;
  NoteCell* cells;  // rowCount × channelCount, row after row
};

struct EnvelopePoint {
  uint16_t tick;
  uint16_t value;  // 0..64; for panning 32 is the centre
};

struct SampleRecord {
  int16_t* data;  // length + SAMPLE_TAIL_FRAMES frames; null when length is 0
  // file group 4
  uint32_t length;      // frames
  uint32_t loopStart;   // 0 for a sample without a loop
  uint32_t loopLength;  // length for a sample without a loop
  uint8_t volume;       // 0..64
  int8_t finetune;      // 1/128 semitone
  // end of file group 4
  uint32_t pan;        // 0..255, 128 the centre
  uint8_t bits;        // 8 or 16 while loading, 16 once converted
  uint8_t loopKind;    // LOOP_NONE, LOOP_FORWARD or LOOP_PINGPONG; 0 only in the blank sample
  int8_t relativeNote;
  int8_t fileFinetune;  // the finetune the file holds: every play starts from it
};

struct InstrumentRecord {
  int32_t sampleCount;                              // 0..16
  SampleRecord* samples[MAX_INSTRUMENT_SAMPLES];    // never null once loaded
  // file group 3
  uint8_t noteSampleMap[NOTE_MAP_SIZE];  // slot per note − 1; 16 or more: the blank sample
  EnvelopePoint volEnvelope[ENVELOPE_POINTS];
  EnvelopePoint panEnvelope[ENVELOPE_POINTS];
  uint8_t volPointCount;
  uint8_t panPointCount;
  uint8_t volSustainPoint;
  uint8_t volLoopStart;
  uint8_t volLoopEnd;
  uint8_t panSustainPoint;
  uint8_t panLoopStart;
  uint8_t panLoopEnd;
  uint8_t volEnvFlags;  // ENV_ON, ENV_SUSTAIN, ENV_LOOP
  uint8_t panEnvFlags;
  uint8_t vibType;      // auto-vibrato waveform 0..3
  uint8_t vibSweep;     // ticks to full depth; 0 at once
  uint8_t vibDepth;
  uint8_t vibRate;      // added to the 256-step position each tick
  uint16_t fadeout;     // twice the file's value, kept to 16 bits
  // end of file group 3
};

// The channels and voices of the song's play (the sequencer's record).
struct PlayRecord;

struct SongRecord {
  PatternRecord* patterns;        // patternSlotCount entries
  InstrumentRecord* instruments;  // instrumentCount entries, instrument n at n − 1
  uint32_t samplesLeftInTick;     // frames before the next tick; 0: a tick begins now
  uint32_t samplesPerTick;        // TICK_FRAMES_TIMES_BPM ÷ BPM
  int32_t usedPatternCount;       // 1 + highest pattern played; loading only
  int32_t patternSlotCount;
  // file group 1
  int16_t songLength;
  int16_t restartPosition;
  int16_t channelCount;  // 0..MAX_CHANNELS once loaded: the loader cuts the rest
  // file group 2
  int16_t instrumentCount;
  uint16_t flags;  // SONG_LINEAR_FREQ
  int16_t defaultSpeed;
  int16_t defaultBpm;
  uint8_t orderTable[ORDER_TABLE_SIZE];
  // end of file group 2
  int32_t globalVolume;  // 0..64
  int32_t tick;
  int32_t speed;
  int32_t row;
  int32_t orderPosition;
  int32_t patternDelayTicks;
  int32_t nextRow;    // −1: none
  int32_t nextOrder;  // −1: none
  uint8_t globalVolSlideMem;
  uint32_t bpm;  // the tempo last set by SetTempoBpm
  // The song's own stand-in for a missing sample, played wherever the shared
  // blankSample is named: E5x retunes it for the rest of a play, and a play
  // of one song must not change another's.
  SampleRecord blank;
  PlayRecord* play;      // the channels and voices the song plays on
  uint32_t outputRate;   // frames a second of the play; 0 counts as OUTPUT_RATE
  uint32_t tickCarry;    // at other rates than OUTPUT_RATE: the part of a frame the ticks so far left over, × 2 × BPM
};

// Sizes of the file groups, each filled by one read.
constexpr int SONG_GROUP1_BYTES = 6;
constexpr int SONG_GROUP2_BYTES = 264;
constexpr int SAMPLE_GROUP_BYTES = 14;
constexpr int ENVELOPE_BYTES = ENVELOPE_POINTS * 4;
constexpr int INSTRUMENT_TAIL_BYTES = 16;  // volPointCount to fadeout

static_assert(sizeof(NoteCell) == 5, "a cell is five bytes");
static_assert(sizeof(EnvelopePoint) == 4, "an envelope point is four bytes");
static_assert(offsetof(SongRecord, channelCount) - offsetof(SongRecord, songLength) + 2 ==
                  SONG_GROUP1_BYTES, "file group 1 is contiguous");
static_assert(offsetof(SongRecord, instrumentCount) == offsetof(SongRecord, songLength) + 6,
              "file group 2 follows group 1 in the record");
static_assert(offsetof(SongRecord, orderTable) + ORDER_TABLE_SIZE -
                  offsetof(SongRecord, instrumentCount) == SONG_GROUP2_BYTES,
              "file group 2 is contiguous");
static_assert(offsetof(InstrumentRecord, volEnvelope) ==
                  offsetof(InstrumentRecord, noteSampleMap) + NOTE_MAP_SIZE, "map, then envelopes");
static_assert(offsetof(InstrumentRecord, panEnvelope) ==
                  offsetof(InstrumentRecord, volEnvelope) + ENVELOPE_BYTES, "two envelopes");
static_assert(offsetof(InstrumentRecord, volPointCount) ==
                  offsetof(InstrumentRecord, panEnvelope) + ENVELOPE_BYTES, "then the point counts");
static_assert(offsetof(InstrumentRecord, fadeout) + 2 - offsetof(InstrumentRecord, volPointCount) ==
                  INSTRUMENT_TAIL_BYTES, "the 16-byte tail of file group 3 is contiguous");
static_assert(offsetof(SampleRecord, finetune) + 1 - offsetof(SampleRecord, length) ==
                  SAMPLE_GROUP_BYTES, "file group 4 is contiguous");

// Stand-ins for an instrument or sample that the song lacks; never released.
extern InstrumentRecord blankInstrument;
extern SampleRecord blankSample;

// Rows of a pattern that the order table names but the file lacks.
constexpr int32_t MISSING_PATTERN_ROWS = 64;
// Most rows a pattern holds (the format's trackers write at most 1024).
constexpr int32_t MAX_PATTERN_ROWS = 1024;

// The cells of every pattern without notes (stored with no data, or missing
// from the file): all empty, shared, read-only and never released.
extern NoteCell emptyCells[MAX_PATTERN_ROWS * MAX_CHANNELS];

// Sets the tempo: bpm, and samplesPerTick = 110250 ÷ bpm, the remainder
// dropped (at the song's output rate R: 2.5 × R ÷ bpm). A BPM of 0 counts as
// 1, so the division is always defined and a tick lasts at least one frame.
void SetTempoBpm(SongRecord* song, uint32_t bpm);

// The song's output rate: OUTPUT_RATE unless it plays at another.
inline uint32_t OutputRateOf(const SongRecord* song) { return song->outputRate != 0 ? song->outputRate : OUTPUT_RATE; }

// The length in frames of the tick about to play. At OUTPUT_RATE it is
// samplesPerTick, the fraction of a frame dropped as the format's players
// have always done (and as every byte rendered so far relies on). At other
// rates the fraction is carried into the next tick, so that ticks last
// 2.5 ÷ BPM seconds on average and rows start on time over any length.
uint32_t NextTickFrames(SongRecord* song);

// The cells of row `row` of the pattern at order position `order`, one per
// channel; the shared empty cells when the position lies outside the song
// (an order beyond the song's length, a row beyond its pattern's).
const NoteCell* RowCells(const SongRecord* song, int32_t order, int32_t row);

// Rows of the pattern at order position `order`; a position outside the song
// counts as a missing pattern of MISSING_PATTERN_ROWS.
int32_t RowCountAt(const SongRecord* song, int32_t order);

// The order position play goes on from after the last one: the restart
// position, or 0 when that lies outside the song.
int32_t OrderAfterEnd(const SongRecord* song);

// Puts back what a play writes into the song's records beside its play
// position: every sample's finetune (E5x changes it for the rest of a play)
// as the file holds it, and the song's blank sample as blank. Each play
// from the start runs on the song as it was loaded, so that measuring a song
// first, or playing it again, changes nothing of what is heard.
void RestoreLoadedSamples(SongRecord* song);

// Gives back everything hanging off song and then song itself, in the order
// samples (data, then record), instrument table, pattern cells, pattern
// table. Copes with any partly built tree a failed load leaves.
void ReleaseSong(SongRecord* song);

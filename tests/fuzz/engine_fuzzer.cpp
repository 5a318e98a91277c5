// libFuzzer target: drives the engine's calls (include/brantwell/engine.h)
// on a module with a script of calls, both taken from the input. Besides the
// sanitizers' checks, it aborts when a promise of the interface breaks:
// renders return between 0 and the count asked, nothing once the song has
// ended, and silence with every channel muted; a song ends only after its
// last pass, and every frame before the first pass's length lies in that
// pass; the position's frame is the last seek's result plus the frames
// rendered since; a seek repeated renders the same bytes, and the same bytes
// as a song rendered from its start; the tick watch sees sane positions only
// from inside the calls that render; the facts' texts end inside their
// fields, and a module written from a description has the description's
// facts; every sample an instrument counts can be read; a song closed, or
// refused, leaves no block allocated. The work per input is bounded.
//
// The input: the module part, then (optionally) SCRIPT_MARK and the script.
// Without the mark the whole input is the module and the script comes from
// a generator seeded with the input's digest, so that plain modules (the
// corpus) make useful inputs as they are. A module part whose first byte is
// below 0x20 is not a module but the description of one, which
// tools/makers/xm_writer writes (and then perhaps damages a little): valid
// songs with notes, effects, envelopes and loops are then the common case.
#include <brantwell/engine.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/output_format.h"
#include "player/pass_watch.h"
#include "tests/test_support.h"
#include "tools/makers/xm_writer.h"

namespace {

constexpr char SCRIPT_MARK[] = "@calls:";
constexpr size_t SCRIPT_MARK_BYTES = sizeof SCRIPT_MARK - 1;
constexpr size_t GENERATED_SCRIPT_BYTES = 384;
constexpr uint8_t DESCRIPTION_BELOW = 0x20;

// The work one input may cost: calls, songs opened, and work in units of a
// frame mixed. A tick costs each channel about as much as mixing
// CHANNEL_TICK_COST frames; a frame passed over by a seek, without mixing,
// a SILENT_SHARE of one mixed.
constexpr int32_t CALL_LIMIT = 160;
constexpr int32_t OPEN_LIMIT = 5;
constexpr int64_t WORK_LIMIT = 24000;
constexpr int64_t CHANNEL_TICK_COST = 4;
constexpr int64_t SILENT_SHARE = 32;
constexpr int32_t LARGEST_RENDER = 5000;
constexpr int32_t FRESH_COMPARE_LIMIT = 6000;  // frames rendered from the start to compare a seek with

constexpr int32_t MAX_ORDERS = 256;
constexpr int32_t MAX_ROWS = 1024;
constexpr int32_t MAX_PLAYED_CHANNELS = 32;
constexpr int32_t MAX_VOICES = 64;
constexpr int32_t MAX_PATTERN_DELAY = 15;
constexpr int32_t SPEED_EFFECT_TOP = 31;
constexpr int32_t BPM_EFFECT_TOP = 255;
constexpr double SEEK_SECONDS_CAP = static_cast<double>(PASS_CAP_SECONDS) * 1000.0;
constexpr int64_t NEVER = std::numeric_limits<int64_t>::max();

[[noreturn]] void Fail(const char* what, long long a = 0, long long b = 0) {
  std::fprintf(stderr, "engine_fuzzer: %s (%lld, %lld)\n", what, a, b);
  std::abort();
}

// Faults already found and reported can be let pass while the fuzzing goes
// on to others: BRANTWELL_FUZZ_NOTED holds their messages (or the start of
// them), separated by '|'.
const char* const noted = std::getenv("BRANTWELL_FUZZ_NOTED");

bool Noted(const char* what) {
  if (noted == nullptr) return false;
  size_t length = std::strlen(what);
  for (const char* at = noted; *at != '\0';) {
    const char* end = std::strchr(at, '|');
    size_t n = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
    if (n > 0 && n <= length && std::strncmp(at, what, n) == 0) return true;
    if (end == nullptr) break;
    at = end + 1;
  }
  return false;
}

// Whether it holds; a broken promise that is noted is let pass.
bool Require(bool holds, const char* what, long long a = 0, long long b = 0) {
  if (!holds && !Noted(what)) Fail(what, a, b);
  return holds;
}

// Bytes read one by one; zeros once they run out. Or, without bytes, a
// generator's stream of a fixed length.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  Reader(uint64_t seed, size_t length) : generated_(true), state_(seed | 1), size_(length) {}

  bool Done() const { return at_ >= size_; }
  uint8_t U8() {
    if (at_ >= size_) return 0;
    at_++;
    if (!generated_) return data_[at_ - 1];
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint8_t>(state_ >> 24);
  }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
  uint64_t U64() { return U32() | static_cast<uint64_t>(U32()) << 32; }
  // 0..n-1 (0 for n of 0 or less).
  int32_t Below(int64_t n) {
    if (n <= 0) return 0;
    if (n <= 256) return static_cast<int32_t>(U8() % n);
    if (n <= 65536) return static_cast<int32_t>(U16() % n);
    return static_cast<int32_t>(U32() % static_cast<uint64_t>(n));
  }

 private:
  const uint8_t* data_ = nullptr;
  bool generated_ = false;
  uint64_t state_ = 0;
  size_t size_;
  size_t at_ = 0;
};

// --- A module described by bytes, written by xm_writer --------------------

XmEnvelope DescribedEnvelope(Reader& r) {
  XmEnvelope e;
  int points = r.Below(14);
  uint16_t tick = 0;
  for (int k = 0; k < points; k++) {
    e.points.push_back({tick, static_cast<uint16_t>(r.Below(8) == 0 ? r.U16() : r.Below(70))});
    tick = static_cast<uint16_t>(r.Below(12) == 0 ? r.U16() : tick + r.Below(40));  // now and then out of order
  }
  e.sustain = static_cast<uint8_t>(r.Below(14));
  e.loopStart = static_cast<uint8_t>(r.Below(14));
  e.loopEnd = static_cast<uint8_t>(r.Below(14));
  e.type = static_cast<uint8_t>(r.Below(8));
  if (r.Below(16) == 0) e.pointCount = r.U8();
  return e;
}

XmSample DescribedSample(Reader& r) {
  XmSample s;
  int length = r.Below(4) == 0 ? r.Below(4) : r.Below(8) == 0 ? r.Below(6000) : r.Below(700);
  s.sixteenBit = r.Below(2) == 1;
  int wave = r.Below(4);
  int32_t top = s.sixteenBit ? 32767 : 127;
  int32_t amplitude = 1 + r.Below(top);
  int32_t period = 2 + r.Below(64);
  uint32_t noise = r.U32() | 1;
  for (int k = 0; k < length; k++) {
    int32_t v = 0;
    int32_t phase = k % period;
    if (wave == 0) v = phase * 2 * amplitude / period - amplitude;
    if (wave == 1) v = phase < period / 2 ? amplitude : -amplitude;
    if (wave == 2) {
      noise = noise * 1103515245u + 12345u;
      v = static_cast<int32_t>(noise >> 16) % (amplitude + 1) * ((noise & 1) != 0 ? 1 : -1);
    }
    if (wave == 3) v = static_cast<int32_t>(amplitude * std::sin(6.2831853 * phase / period));
    s.values.push_back(static_cast<int16_t>(v < -top - 1 ? -top - 1 : v > top ? top : v));
  }
  s.loop = static_cast<uint8_t>(r.Below(4));
  s.loopStart = static_cast<uint32_t>(r.Below(length + 3));
  s.loopLength = static_cast<uint32_t>(r.Below(length + 3));
  s.volume = static_cast<uint8_t>(r.Below(8) == 0 ? r.U8() : r.Below(65));
  s.finetune = static_cast<int8_t>(r.U8());
  s.pan = r.U8();
  s.relativeNote = static_cast<int8_t>(r.Below(4) == 0 ? r.U8() : r.Below(49) - 24);
  s.name = std::string(static_cast<size_t>(r.Below(23)), static_cast<char>(' ' + r.Below(95)));
  if (r.Below(24) == 0) s.lengthBytes = r.U32();
  if (r.Below(24) == 0) s.loopStartBytes = r.U32();
  if (r.Below(24) == 0) s.loopLengthBytes = r.U32();
  if (r.Below(24) == 0) s.typeByte = r.U8();
  return s;
}

XmInstrument DescribedInstrument(Reader& r) {
  XmInstrument in;
  in.name = std::string(static_cast<size_t>(r.Below(23)), static_cast<char>(r.Below(4) == 0 ? r.U8() : 'a' + r.Below(26)));
  int samples = r.Below(5) == 0 ? 0 : 1 + r.Below(3);
  for (int s = 0; s < samples; s++) in.samples.push_back(DescribedSample(r));
  int mapKind = r.Below(3);
  for (size_t k = 0; k < in.noteSampleMap.size(); k++)
    in.noteSampleMap[k] = static_cast<uint8_t>(mapKind == 0 ? 0 : mapKind == 1 ? k * samples / 96 : r.Below(samples + 2));
  in.volEnvelope = DescribedEnvelope(r);
  in.panEnvelope = DescribedEnvelope(r);
  in.vibType = static_cast<uint8_t>(r.Below(5));
  in.vibSweep = r.U8();
  in.vibDepth = static_cast<uint8_t>(r.Below(16));
  in.vibRate = static_cast<uint8_t>(r.Below(64));
  in.fadeout = r.Below(2) == 0 ? 0 : r.U16();
  if (r.Below(32) == 0) in.sampleCount = r.U16();
  return in;
}

XmCell DescribedCell(Reader& r, int instruments) {
  XmCell c;
  int kind = r.Below(8);
  if (kind < 5) c.note = static_cast<uint8_t>(1 + r.Below(96));
  if (kind == 5) c.note = 97;
  if (kind == 6) c.note = r.U8();
  c.instrument = static_cast<uint8_t>(r.Below(8) == 0 ? r.U8() : r.Below(instruments + 2));
  c.volume = r.Below(2) == 0 ? 0 : r.U8();
  c.effect = static_cast<uint8_t>(r.Below(3) == 0 ? 0 : r.Below(36));
  c.param = r.U8();
  return c;
}

// The module the description gives, written; *whole says whether it is
// written as described, without damage or fields set against the data, so
// that the song's facts must be the description's.
std::vector<uint8_t> DescribedModule(Reader& r, XmModule& m, bool* whole) {
  m.name = std::string(static_cast<size_t>(r.Below(21)), static_cast<char>(r.Below(3) == 0 ? r.U8() : 'A' + r.Below(26)));
  m.channels = static_cast<uint16_t>(r.Below(16) == 0 ? r.Below(70) : 1 + r.Below(MAX_PLAYED_CHANNELS));
  m.flags = static_cast<uint16_t>(r.Below(2));
  // Beyond 31 and 255 only values that read as negative: larger positive
  // ones make MusicOpen's measure cost up to a minute.
  m.speed = static_cast<uint16_t>(r.Below(32) == 0 ? 0x8000 | r.U16() : r.Below(32));
  m.bpm = static_cast<uint16_t>(r.Below(32) == 0 ? 0x8000 | r.U16() : r.U8());
  int instruments = r.Below(6);
  int patterns = 1 + r.Below(4);
  uint16_t cellChannels = m.channels == 0 ? 1 : m.channels;
  for (int p = 0; p < patterns; p++) {
    uint16_t rows = static_cast<uint16_t>(r.Below(16) == 0 ? r.Below(300) : 1 + r.Below(64));
    std::vector<std::pair<int, XmCell>> cells;
    int count = r.Below(64);
    int span = rows * cellChannels;
    for (int k = 0; k < count && span > 0; k++) cells.push_back({r.Below(span), DescribedCell(r, instruments)});
    XmPattern pattern = MakePattern(rows, m.channels, m.channels == 0 ? std::vector<std::pair<int, XmCell>>{} : cells);
    if (r.Below(8) == 0) pattern.packing = XmPacking::Unpacked;
    if (r.Below(32) == 0) pattern.omitData = true;
    m.patterns.push_back(pattern);
  }
  int orders = 1 + r.Below(r.Below(8) == 0 ? 16 : 8);
  for (int k = 0; k < orders; k++) m.orders.push_back(static_cast<uint8_t>(r.Below(16) == 0 ? r.U8() : r.Below(patterns)));
  m.restart = static_cast<uint16_t>(r.Below(orders + 2));
  for (int i = 0; i < instruments; i++) m.instruments.push_back(DescribedInstrument(r));
  if (r.Below(32) == 0) m.songLength = r.U16();
  if (r.Below(32) == 0) m.patternCount = r.U16();
  if (r.Below(32) == 0) m.instrumentCount = r.U16();
  std::vector<uint8_t> image = WriteXm(m);
  int damage = r.Below(4) == 0 ? 1 + r.Below(4) : 0;
  for (int k = 0; k < damage && !image.empty(); k++) image[r.Below(static_cast<int64_t>(image.size()))] = r.U8();
  bool cut = r.Below(16) == 0 && !image.empty();
  if (cut) image.resize(r.Below(static_cast<int64_t>(image.size())));
  *whole = damage == 0 && !cut && !m.songLength && !m.patternCount && !m.instrumentCount;
  // Cells a file cannot hold as written: unpacked notes of 0x80 and more
  // (they read as a packing mask), or more bytes than the 16-bit packed size.
  constexpr uint32_t PACKED_SIZE_TOP = 0xFFFF, MOST_CELL_BYTES = 6;
  for (const XmPattern& pattern : m.patterns) {
    if (static_cast<uint32_t>(pattern.rows) * m.channels * MOST_CELL_BYTES > PACKED_SIZE_TOP) *whole = false;
    if (pattern.packing == XmPacking::Unpacked)
      for (const XmCell& cell : pattern.cells)
        if (cell.note >= 0x80) *whole = false;
  }
  for (const XmInstrument& in : m.instruments) {
    if (in.sampleCount || in.headerSize) *whole = false;
    for (const XmSample& sample : in.samples)
      if (sample.lengthBytes || sample.loopStartBytes || sample.loopLengthBytes || sample.typeByte || sample.storedBytes)
        *whole = false;
  }
  return image;
}

// A name as the facts give it: up to its first zero byte within the field,
// other control characters as spaces, trailing spaces dropped.
std::string NameAsGiven(const std::string& name, size_t field) {
  std::string given;
  for (size_t k = 0; k < name.size() && k < field && name[k] != '\0'; k++) {
    unsigned char c = static_cast<unsigned char>(name[k]);
    given += c < ' ' || c == 0x7F ? ' ' : name[k];
  }
  while (!given.empty() && given.back() == ' ') given.pop_back();
  return given;
}

// --- One open song and what is known of it ----------------------------------

struct Budget {
  int32_t calls = CALL_LIMIT;
  int64_t work = WORK_LIMIT;
  int32_t opens = OPEN_LIMIT;
};

// Takes cost from what is left, going no lower than -1.
void Spend(int64_t& left, int64_t cost) { left = cost > left ? -1 : left - cost; }

struct Tracked {
  MusicSong* song = nullptr;
  std::vector<uint8_t> image;  // the module it was opened from
  int32_t rateAsked = 0;
  MusicFacts facts{};
  int32_t repeat = 0;   // as last set
  uint32_t muted = 0;   // the controls as last set, to set the same on a fresh song
  int64_t mutedFrom = 0;  // where the mutes as last set are heard: the next block the render mixes
  float gain = 1.0f;
  int32_t stereo = 100;
  int64_t base = 0;      // the frame the last seek returned (0 at the open)
  int64_t rendered = 0;  // frames rendered since
  // What is rendered may not be a render's from the start: after a seek to
  // a row the song never reaches, a new repeat count or new mutes, or a
  // promise noted as broken. A seek behind the block at hand goes back to
  // the start and clears it.
  bool offLine = false;
  bool jumped = false;  // the part of it a seek to a row perhaps never reached gives
  // The watch: the frames a tick may begin at in the call under way.
  bool inCall = false;
  bool renderCall = false;
  int64_t watchLow = 0, watchHigh = 0;
  int64_t lastTick = -1;  // frame of the last tick seen while rendering on
  int64_t ticksSeen = 0;

  int64_t Now() const { return base + rendered; }
};

// a + b for b >= 0, at most NEVER.
int64_t Plus(int64_t a, int64_t b) { return a > NEVER - b ? NEVER : a + b; }

// Frames of the shortest tick the song can play at its rate: its BPM is
// at most 255 by effect, or its header's.
int64_t ShortestTick(const Tracked& t) {
  int64_t bpm = t.facts.bpm > BPM_EFFECT_TOP ? t.facts.bpm : BPM_EFFECT_TOP;
  int64_t frames = static_cast<int64_t>(2.5 * t.facts.rate / static_cast<double>(bpm));
  return frames < 1 ? 1 : frames;
}

int64_t TickCost(const Tracked& t) { return (t.facts.channels > 1 ? t.facts.channels : 1) * CHANNEL_TICK_COST; }

// Work of stepping through `frames` frames: the ticks they may hold, and
// the mixing when they are heard.
int64_t StepCost(const Tracked& t, int64_t frames, bool heard) {
  int64_t ticks = Plus(frames / ShortestTick(t), 1);
  int64_t cost = ticks > NEVER / TickCost(t) ? NEVER : ticks * TickCost(t);
  return Plus(cost, heard ? frames : frames / SILENT_SHARE);
}

// Opening the song (again): its pass measured tick by tick.
int64_t OpenCost(const Tracked& t) { return StepCost(t, t.facts.passFrames, false); }

// Work of a seek to `frame`: from the start when it lies behind where the
// song is, from there otherwise; then one block mixed. Where the song ends
// is not taken on trust (the fuzzing is there to doubt it): only a song that
// has ended reaches any frame ahead at once. A frame passed over costs at
// least a SILENT_SHARE of mixing it, more where voices turn in short loops.
int64_t SeekCost(const Tracked& t, int64_t frame) {
  if (frame < 0) frame = 0;
  if (frame >= t.Now() && MusicEnded(t.song) != 0) return StepCost(t, BLOCK_FRAMES, true);
  int64_t from = Plus(frame, BLOCK_FRAMES) < t.Now() ? 0 : t.Now();
  int64_t distance = frame > from ? frame - from : 0;
  if (from == 0) distance = frame;
  return Plus(StepCost(t, distance, false), StepCost(t, BLOCK_FRAMES, true));
}

// Most frames a render can give for `work`.
int64_t FramesFor(const Tracked& t, int64_t work) {
  double perFrame = 1.0 + static_cast<double>(TickCost(t)) / static_cast<double>(ShortestTick(t));
  return work > 0 ? static_cast<int64_t>(static_cast<double>(work) / perFrame) : 0;
}

bool Terminated(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

bool NoTrailingSpace(const char* text) {
  size_t n = std::strlen(text);
  return n == 0 || text[n - 1] != ' ';
}

void CheckWatchedPosition(const Tracked& t, const MusicPosition& p, bool fromWatch) {
  int32_t orders = t.facts.orders > 0 ? t.facts.orders : 1;
  Require(p.order >= 0 && p.order < orders && p.order < MAX_ORDERS, "position: order outside the song", p.order, orders);
  Require(p.pattern >= -1 && p.pattern < MAX_ORDERS, "position: pattern", p.pattern);
  Require(p.row >= 0 && p.row < MAX_ROWS, "position: row", p.row);
  Require(p.speed >= 0 && p.bpm >= 0, "position: speed or bpm below 0", p.speed, p.bpm);
  int64_t speeds = t.facts.speed > SPEED_EFFECT_TOP ? t.facts.speed : SPEED_EFFECT_TOP;
  Require(p.tick >= 0 && p.tick < (MAX_PATTERN_DELAY + 1) * speeds + 1, "position: tick", p.tick, p.speed);
  Require(p.pass >= 0, "position: pass below 0", p.pass);
  Require(p.frame >= 0, "position: frame below 0", p.frame);
  if (!fromWatch) {
    Require(p.voices >= 0 && p.voices <= MAX_VOICES, "position: voices", p.voices);
    Require(p.channels >= 0 && p.channels <= t.facts.channels && p.channels <= p.voices, "position: channels",
            p.channels, p.voices);
  }
}

// The pass a frame lies in: every frame before the first pass's length lies
// in the first, every one from it on in a later one (on a time line from
// the start). `rendered` says the frame has been rendered (a tick's first
// frame as the watch gives it), not only reached. A song found off its time
// line by a promise noted as broken is not compared with others again until
// it goes back to its start.
void CheckPass(Tracked& t, const MusicPosition& p, bool rendered) {
  if (t.jumped) return;
  if (p.frame < t.facts.passFrames &&
      !Require(p.pass == 0, "position: a pass counted done before the first pass's end", p.frame, p.pass))
    t.offLine = true;
  bool beyond = rendered ? p.frame >= t.facts.passFrames : p.frame > t.facts.passFrames;
  if (t.facts.endless == 0 && beyond &&
      !Require(p.pass >= 1, "position: the first pass goes on beyond its measured length", p.frame,
               t.facts.passFrames))
    t.offLine = true;
}

// A song ends only after its last pass, never when it plays for ever, and
// never (from its start) before its first pass is over.
void CheckEnd(Tracked& t, const MusicPosition& p) {
  if (MusicEnded(t.song) == 0) return;
  if (!Require(t.repeat >= 0 && p.pass > t.repeat, "the song ended before its last pass", p.pass, t.repeat))
    t.offLine = true;
  if (!t.jumped && !Require(p.frame >= t.facts.passFrames, "the song ended before its first pass's end", p.frame,
                            t.facts.passFrames))
    t.offLine = true;
}

void Watch(void* user, const MusicPosition* p) {
  Tracked* t = static_cast<Tracked*>(user);
  Require(p != nullptr, "watch given no position");
  Require(t->inCall, "watch called outside the calls that render", p->frame);
  CheckWatchedPosition(*t, *p, true);
  Require(p->frame >= t->watchLow && p->frame <= t->watchHigh, "watch: tick frame outside the call's reach", p->frame,
          t->watchLow);
  if (t->renderCall) {
    Require(p->frame > t->lastTick, "watch: ticks not in order while rendering", p->frame, t->lastTick);
    t->lastTick = p->frame;
  }
  CheckPass(*t, *p, true);
  t->ticksSeen++;
}

void Enter(Tracked& t, int64_t low, int64_t high, bool render) {
  t.inCall = true;
  t.renderCall = render;
  t.watchLow = low;
  t.watchHigh = high;
}

void Leave(Tracked& t) { t.inCall = false; }

MusicPosition PositionOf(const Tracked& t) {
  MusicPosition p;
  std::memset(&p, 0x5A, sizeof p);
  Require(MusicGetPosition(t.song, &p) == 1, "MusicGetPosition refused an open song");
  return p;
}

void CheckPosition(Tracked& t) {
  MusicPosition p = PositionOf(t);
  CheckWatchedPosition(t, p, false);
  Require(p.frame == t.Now(), "position's frame is not the seek's plus the frames rendered", p.frame, t.Now());
  CheckPass(t, p, false);
  CheckEnd(t, p);
}

void CheckFacts(const Tracked& t) {
  MusicFacts f;
  std::memset(&f, 0x5A, sizeof f);
  Require(MusicGetFacts(t.song, &f) == 1, "MusicGetFacts refused an open song");
  Require(Terminated(f.title, sizeof f.title) && Terminated(f.tracker, sizeof f.tracker) &&
              Terminated(f.warning, sizeof f.warning), "facts: a text runs past its field");
  Require(NoTrailingSpace(f.title) && NoTrailingSpace(f.tracker), "facts: title or tracker ends in a space");
  Require(std::memcmp(&f, &t.facts, sizeof f) == 0, "facts changed while the song is open");
  Require(f.channels >= 0 && f.channels <= MAX_PLAYED_CHANNELS, "facts: channels", f.channels);
  Require(f.patterns >= 0 && f.instruments >= 0 && f.samples >= 0, "facts: counts below 0", f.patterns, f.instruments);
  Require(f.orders >= 0 && f.restart >= 0 && f.speed >= 0 && f.bpm >= 0,
          "facts: a number of the header below 0 (orders, restart, speed or bpm)", f.orders, f.speed);
  Require(f.orders <= MAX_ORDERS, "facts: orders beyond 256", f.orders);
  Require(f.linear == 0 || f.linear == 1, "facts: linear", f.linear);
  int32_t rate = t.rateAsked == 0 ? MUSIC_RATE_DEVICE
                 : t.rateAsked < MUSIC_RATE_LOWEST ? MUSIC_RATE_LOWEST
                 : t.rateAsked > MUSIC_RATE_HIGHEST ? MUSIC_RATE_HIGHEST : t.rateAsked;
  Require(f.rate == rate, "facts: rate is not the rate asked, clamped", f.rate, t.rateAsked);
  Require(f.endless == 0 || f.endless == 1, "facts: endless", f.endless);
  Require(f.passFrames >= 0 && f.loopFrame >= 0 && f.loopFrame <= f.passFrames, "facts: pass or loop frame",
          f.passFrames, f.loopFrame);
  Require(f.passFrames <= PASS_CAP_SECONDS * f.rate + 3LL * f.rate, "facts: pass beyond the cap", f.passFrames);
  Require(f.loopOrder >= 0 && f.loopOrder < MAX_ORDERS && f.loopRow >= 0 && f.loopRow < MAX_ROWS,
          "facts: loop order or row", f.loopOrder, f.loopRow);
  Require(MusicGetFacts(t.song, nullptr) == 0, "MusicGetFacts took a null record");
}

void CheckSampleFacts(const MusicSampleFacts& s, int32_t instrument, int32_t sample) {
  Require(Terminated(s.name, sizeof s.name), "sample: name runs past its field", instrument, sample);
  Require(s.frames >= 0, "sample: frames below 0", instrument, s.frames);
  Require(s.loop >= 0 && s.loop <= 2, "sample: loop kind", instrument, s.loop);
  if (s.loop != 0)
    Require(s.loopStart >= 0 && s.loopStart < s.loopEnd && s.loopEnd <= s.frames, "sample: loop outside the sample",
            s.loopStart, s.loopEnd);
  else
    Require(s.loopStart == 0 && s.loopEnd == 0, "sample: loop points without a loop", s.loopStart, s.loopEnd);
  Require(s.bits == 8 || s.bits == 16, "sample: bits", instrument, s.bits);
  Require(s.volume >= 0 && s.volume <= 255, "sample: volume", instrument, s.volume);  // as stored
  Require(s.pan >= 0 && s.pan <= 255, "sample: pan", instrument, s.pan);
  Require(s.finetune >= -128 && s.finetune <= 127, "sample: finetune", instrument, s.finetune);
}

// Every instrument and every sample it counts, and the numbers just outside.
void CheckInstruments(const Tracked& t) {
  int32_t total = 0;
  MusicSampleFacts s;
  for (int32_t i = 1; i <= t.facts.instruments; i++) {
    const char* name = MusicInstrumentName(t.song, i);
    Require(name != nullptr && Terminated(name, 23), "instrument: no name, or one past its field", i);
    int32_t samples = MusicInstrumentSamples(t.song, i);
    Require(samples >= 0, "instrument: samples below 0", i, samples);
    total += samples;
    for (int32_t k = 1; k <= samples; k++) {
      std::memset(&s, 0x5A, sizeof s);
      Require(MusicGetSample(t.song, i, k, &s) == 1, "a sample the instrument counts cannot be read", i, k);
      CheckSampleFacts(s, i, k);
    }
    Require(MusicGetSample(t.song, i, 0, &s) == 0 && MusicGetSample(t.song, i, samples + 1, &s) == 0,
            "a sample outside the instrument was read", i, samples);
  }
  Require(total == t.facts.samples, "samples of the instruments differ from the facts' count", total, t.facts.samples);
  int32_t outside = t.facts.instruments + 1;
  Require(MusicInstrumentName(t.song, 0) == nullptr && MusicInstrumentName(t.song, outside) == nullptr,
          "a name for an instrument outside the song");
  Require(MusicInstrumentSamples(t.song, 0) == 0 && MusicInstrumentSamples(t.song, outside) == 0,
          "samples for an instrument outside the song");
}

// One query with numbers from the script.
void QueryInstrument(const Tracked& t, Reader& r) {
  int32_t i = r.Below(4) == 0 ? static_cast<int32_t>(r.U32()) : r.Below(t.facts.instruments + 3) - 1;
  int32_t k = r.Below(4) == 0 ? static_cast<int32_t>(r.U32()) : r.Below(20) - 1;
  bool there = i >= 1 && i <= t.facts.instruments;
  const char* name = MusicInstrumentName(t.song, i);
  Require((name != nullptr) == there, "a name for an instrument outside the song, or none inside", i);
  int32_t samples = MusicInstrumentSamples(t.song, i);
  Require(there || samples == 0, "samples for an instrument outside the song", i, samples);
  MusicSampleFacts s;
  std::memset(&s, 0x5A, sizeof s);
  int32_t got = MusicGetSample(t.song, i, k, &s);
  Require(got == (there && k >= 1 && k <= samples ? 1 : 0), "MusicGetSample's answer", i, k);
  if (got == 1) {
    CheckSampleFacts(s, i, k);
  } else {
    MusicSampleFacts zero;
    std::memset(&zero, 0, sizeof zero);
    Require(std::memcmp(&s, &zero, sizeof s) == 0, "MusicGetSample left a refused record not zeroed", i, k);
  }
  Require(MusicGetSample(t.song, i, k, nullptr) == 0, "MusicGetSample took a null record");
}

// --- Rendering and seeking, tracked ----------------------------------------

int32_t RenderCount(Reader& r) {
  switch (r.Below(10)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 1 + r.Below(64);
    case 3: return r.Below(LARGEST_RENDER + 1);
    case 4: return r.Below(2) == 0 ? -1 - r.Below(LARGEST_RENDER) : std::numeric_limits<int32_t>::min();
    case 5: return BLOCK_FRAMES * (1 + r.Below(5)) + r.Below(3) - 1;
    case 6: return r.Below(2) == 0 ? std::numeric_limits<int32_t>::max() : 2 * LARGEST_RENDER;  // cut to the budget
    default: return 1 + r.Below(2000);
  }
}

// Renders count frames (PCM or floats) into a buffer of exactly their size,
// fewer when the budget is short (unless the caller has made room); the
// output, as 16-bit values or float bits, in out.
int32_t RenderTracked(Tracked& t, int32_t count, bool asFloat, Budget& budget, std::vector<int32_t>* out,
                      bool paidFor = false) {
  int64_t affordable = FramesFor(t, budget.work);
  if (!paidFor && count > affordable) count = static_cast<int32_t>(affordable);
  int32_t positive = count > 0 ? count : 0;
  bool endedBefore = MusicEnded(t.song) != 0;
  int64_t now = t.Now();
  Enter(t, now, now + positive + 2 * BLOCK_FRAMES, true);
  int32_t got;
  std::vector<int16_t> pcm;
  std::vector<float> floats;
  if (asFloat) {
    floats.assign(positive > 0 ? 2 * static_cast<size_t>(positive) : 2, 0.0f);
    got = MusicRenderFloat(t.song, floats.data(), count);
  } else {
    pcm.assign(positive > 0 ? 2 * static_cast<size_t>(positive) : 2, 0);
    got = MusicRender(t.song, pcm.data(), count);
  }
  Leave(t);
  Require(got >= 0 && got <= positive, "render returned outside 0..count", got, count);
  if (endedBefore) Require(got == 0, "render after the end returned frames", got);
  if (got < positive) Require(MusicEnded(t.song) != 0, "render returned fewer frames but the song has not ended", got, count);
  t.rendered += got;
  CheckEnd(t, PositionOf(t));
  Spend(budget.work, StepCost(t, got, true));
  // With every channel of the song muted nothing is heard, from the call on.
  uint32_t everyChannel = t.facts.channels >= 32 ? ~0u : (1u << t.facts.channels) - 1;
  bool allMuted = t.facts.channels > 0 && (t.muted & everyChannel) == everyChannel;
  if (out != nullptr) out->clear();
  for (int32_t k = 0; k < 2 * got; k++) {
    int32_t v;
    if (asFloat) {
      Require(std::isfinite(floats[k]), "float render gave a value that is not finite", k);
      if (allMuted && t.Now() - got + k / 2 >= t.mutedFrom)
        Require(floats[k] == 0.0f, "muted channels heard", k / 2, t.Now() - got + k / 2);
      std::memcpy(&v, &floats[k], sizeof v);
    } else {
      v = pcm[k];
      if (allMuted && t.Now() - got + k / 2 >= t.mutedFrom)
        Require(v == 0, "muted channels heard", k / 2, t.Now() - got + k / 2);
    }
    if (out != nullptr) out->push_back(v);
  }
  return got;
}

// A render into no buffer: refused, nothing moves.
void RenderNowhere(Tracked& t, Reader& r) {
  int32_t count = 1 + r.Below(100);
  Enter(t, t.Now(), t.Now(), true);
  int32_t got = r.Below(2) == 0 ? MusicRender(t.song, nullptr, count) : MusicRenderFloat(t.song, nullptr, count);
  Leave(t);
  Require(got == 0, "render into a null buffer returned frames", got);
}

void AfterSeek(Tracked& t, int64_t asked, int64_t result) {
  if (asked < 0) asked = 0;
  Require(result >= 0, "seek returned a frame below 0", result);
  if (result != asked)
    Require(MusicEnded(t.song) != 0 && result < asked, "seek reached another frame and the song has not ended", result,
            asked);
  t.base = result;
  t.rendered = 0;
  t.lastTick = -1;
}

// A frame to seek to, from the script; a cheaper one when that costs more
// than the budget leaves.
int64_t SeekTarget(const Tracked& t, Reader& r) {
  int64_t pass = t.facts.passFrames;
  switch (r.Below(10)) {
    case 0: return r.U16();
    case 1: return -static_cast<int64_t>(r.U32()) - 1;
    case 2: return r.Below(2) == 0 ? NEVER : std::numeric_limits<int64_t>::min();
    case 3: return pass + r.Below(4 * BLOCK_FRAMES) - 2 * BLOCK_FRAMES;
    case 4: return t.facts.loopFrame + r.Below(4 * BLOCK_FRAMES) - 2 * BLOCK_FRAMES;
    case 5: return t.Now() + r.Below(4 * BLOCK_FRAMES) - 2 * BLOCK_FRAMES;
    case 6: return static_cast<int64_t>(r.U64() % static_cast<uint64_t>(2 * pass + 2));
    case 7: return static_cast<int64_t>(r.U64());
    case 8: return (pass + 1) * (1 + r.Below(6)) - r.Below(2);
    default: return r.U32();
  }
}

int64_t Affordable(const Tracked& t, int64_t frame, const Budget& budget) {
  if (SeekCost(t, frame) <= budget.work) return frame;
  double perFrame = 1.0 / SILENT_SHARE + static_cast<double>(TickCost(t)) / static_cast<double>(ShortestTick(t));
  int64_t reach = budget.work > 0 ? static_cast<int64_t>(static_cast<double>(budget.work) / 2.0 / perFrame) : 0;
  return reach > 0 ? static_cast<int64_t>(static_cast<uint64_t>(frame) % static_cast<uint64_t>(reach)) : 0;
}

void SeekFrameTracked(Tracked& t, int64_t frame, Budget& budget) {
  Spend(budget.work, SeekCost(t, frame));
  int64_t asked = frame < 0 ? 0 : frame;
  // Behind the block at hand: back to the start of the time line, the song's
  // own unless it began with a jump (which a seek back keeps).
  if (Plus(asked, BLOCK_FRAMES) < t.Now() && !t.jumped) t.offLine = false;
  Enter(t, 0, Plus(asked, 2 * BLOCK_FRAMES), false);
  int64_t result = MusicSeekFrame(t.song, frame);
  Leave(t);
  AfterSeek(t, frame, result);
}

double SeekSecondsValue(const Tracked& t, Reader& r) {
  double rate = t.facts.rate;
  switch (r.Below(10)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return r.Below(2) == 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    case 2: return -static_cast<double>(r.U16()) / 7.0;
    case 3: return r.Below(2) == 0 ? 1e300 : std::numeric_limits<double>::denorm_min();
    case 4: return (static_cast<double>(t.facts.passFrames) + r.Below(2000) - 1000) / rate;
    case 5: return static_cast<double>(t.Now() + r.Below(2000) - 1000) / rate;
    case 6: {
      uint64_t bits = r.U64();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 7: return SEEK_SECONDS_CAP + r.Below(3) - 1;
    default: return r.U16() / 100.0;
  }
}

// The frame MusicSeekSeconds aims at: seconds below 0 (and NaN) as 0,
// beyond the cap as the cap, then the frame at or before the time.
int64_t FrameOfSeconds(const Tracked& t, double seconds) {
  if (!(seconds > 0.0)) seconds = 0.0;
  if (seconds > SEEK_SECONDS_CAP) seconds = SEEK_SECONDS_CAP;
  return static_cast<int64_t>(seconds * t.facts.rate);
}

void SeekSecondsTracked(Tracked& t, Reader& r, Budget& budget) {
  double seconds = SeekSecondsValue(t, r);
  int64_t frame = FrameOfSeconds(t, seconds);
  if (SeekCost(t, frame) > budget.work) {
    seconds = static_cast<double>(Affordable(t, frame, budget)) / t.facts.rate;
    frame = FrameOfSeconds(t, seconds);
  }
  Spend(budget.work, SeekCost(t, frame));
  if (Plus(frame, BLOCK_FRAMES) < t.Now() && !t.jumped) t.offLine = false;
  Enter(t, 0, Plus(frame, 2 * BLOCK_FRAMES), false);
  int64_t result = MusicSeekSeconds(t.song, seconds);
  Leave(t);
  AfterSeek(t, frame, result);
}

void SeekOrderTracked(Tracked& t, Reader& r, Budget& budget) {
  int64_t cost = Plus(OpenCost(t), OpenCost(t));  // the pass stepped through twice at most
  if (cost > budget.work) return;
  Spend(budget.work, cost);
  int32_t order = r.Below(4) == 0 ? static_cast<int32_t>(r.U32()) : r.Below(t.facts.orders + 2) - 1;
  int32_t row = r.Below(4) == 0 ? static_cast<int32_t>(r.U32()) : r.Below(r.Below(2) == 0 ? 66 : 260) - 1;
  bool outside = order < 0 || order >= t.facts.orders || row < 0 || row >= MAX_ROWS;
  MusicPosition before = PositionOf(t);
  Enter(t, 0, t.facts.passFrames + 2 * BLOCK_FRAMES, false);
  int64_t result = MusicSeekOrder(t.song, order, row);
  Leave(t);
  Require(result >= -1, "MusicSeekOrder returned below -1", result);
  if (outside) Require(result == -1, "MusicSeekOrder took an order or row outside the song", order, row);
  if (result == -1) {
    MusicPosition after = PositionOf(t);
    Require(std::memcmp(&before, &after, sizeof before) == 0, "MusicSeekOrder refused but moved the song", order, row);
    return;
  }
  Require(result <= t.facts.passFrames, "MusicSeekOrder returned a frame beyond the pass", result, t.facts.passFrames);
  t.base = result;
  t.rendered = 0;
  t.lastTick = -1;
  // 0 for any row but the first is a row the song never reaches: a time
  // line of its own, which seeks back keep.
  t.jumped = result == 0 && (order != 0 || row != 0);
  t.offLine = t.jumped;
}

void SetRepeatTracked(Tracked& t, Reader& r) {
  int32_t count = r.Below(8) == 0 ? static_cast<int32_t>(r.U32()) : r.Below(11) - 5;
  int32_t before = t.repeat;
  t.repeat = count < 0 ? -1 : count;
  int64_t now = t.Now();
  Enter(t, 0, now + 2 * BLOCK_FRAMES, false);
  MusicSetRepeat(t.song, count);
  Leave(t);
  t.lastTick = -1;
  // Passes played under another count, and perhaps ended here, beyond
  // where a render from the start now ends: the time line is the song's
  // own until a seek goes back to the start. CheckEnd still holds.
  if (t.repeat != before) t.offLine = true;
  MusicPosition p = PositionOf(t);
  Require(p.frame == now, "MusicSetRepeat moved the song", p.frame, now);
  if (t.repeat < 0 || p.pass <= t.repeat)
    Require(MusicEnded(t.song) == 0, "MusicSetRepeat gave more passes but the song stays ended", p.pass, t.repeat);
  CheckEnd(t, p);
}

// --- Two renders that must agree ---------------------------------------------

// Seeks to frame twice, rendering the same count after each: the same frame
// reached, the same frames and the same bytes.
void CheckSeekRepeats(Tracked& t, Reader& r, Budget& budget) {
  int64_t frame = Affordable(t, r.Below(2) == 0 ? SeekTarget(t, r) : t.Now() - r.Below(3 * BLOCK_FRAMES), budget);
  int32_t count = 1 + r.Below(r.Below(2) == 0 ? 300 : 2500);
  if (Plus(StepCost(t, 2 * static_cast<int64_t>(count), true), Plus(SeekCost(t, frame), SeekCost(t, frame))) >
      budget.work)
    return;
  bool asFloat = r.Below(2) == 1;
  std::vector<int32_t> first, second;
  SeekFrameTracked(t, frame, budget);
  int64_t at = t.base;
  int32_t got = RenderTracked(t, count, asFloat, budget, &first, true);
  bool sure = !t.offLine;
  SeekFrameTracked(t, frame, budget);
  Require(!sure || t.base == at, "a seek repeated reached another frame", t.base, at);
  int32_t again = RenderTracked(t, count, asFloat, budget, &second, true);
  if (!sure) return;
  Require(again == got, "a seek repeated rendered another count", again, got);
  Require(first == second, "a seek repeated rendered other bytes", frame, count);
}

void SetControls(const Tracked& from, MusicSong* to) {
  MusicSetRepeat(to, from.repeat);
  MusicMuteChannels(to, from.muted);
  MusicSetGain(to, from.gain);
  MusicSetStereo(to, from.stereo);
}

// Seeks to a frame near the start and renders on; a fresh song with the same
// controls, rendered from its start, gives the same bytes there.
void CheckAgainstFreshSong(Tracked& t, Reader& r, Budget& budget) {
  if (budget.opens <= 0) return;
  int64_t frame = r.Below(FRESH_COMPARE_LIMIT / 2);
  int32_t count = 1 + r.Below(FRESH_COMPARE_LIMIT / 2);
  int64_t cost = Plus(OpenCost(t), Plus(StepCost(t, frame + 2 * static_cast<int64_t>(count), true), SeekCost(t, frame)));
  if (cost > budget.work) return;
  if (t.jumped || (t.offLine && frame + BLOCK_FRAMES >= t.Now())) return;  // a time line of a jump is its own
  budget.opens--;
  MusicSong* fresh = MusicOpen(t.image.data(), t.image.size(), MUSIC_FROM_MEMORY, t.rateAsked, nullptr);
  Require(fresh != nullptr, "a module that opened once was refused");
  SetControls(t, fresh);
  bool asFloat = r.Below(2) == 1;
  std::vector<int16_t> pcm;
  std::vector<float> floats;
  int64_t total = 0;
  int64_t want = frame + count;
  while (total < want) {
    int32_t step = 1 + r.Below(1500);
    if (step > want - total) step = static_cast<int32_t>(want - total);
    int32_t got;
    if (asFloat) {
      floats.resize(2 * static_cast<size_t>(total + step));
      got = MusicRenderFloat(fresh, floats.data() + 2 * total, step);
    } else {
      pcm.resize(2 * static_cast<size_t>(total + step));
      got = MusicRender(fresh, pcm.data() + 2 * total, step);
    }
    total += got;
    if (got < step) break;
  }
  Spend(budget.work, Plus(OpenCost(t), StepCost(t, total, true)));
  MusicClose(fresh);
  std::vector<int32_t> seeked;
  SeekFrameTracked(t, frame, budget);
  int32_t got = RenderTracked(t, count, asFloat, budget, &seeked, true);
  if (total <= frame) {
    Require(t.base == total && got == 0, "a seek beyond the end of a song rendered from its start", t.base, total);
    return;
  }
  Require(t.base == frame, "a seek inside the song reached another frame", t.base, frame);
  Require(got == total - frame, "a seek rendered another count than a render from the start", got, total - frame);
  for (int32_t k = 0; k < 2 * got; k++) {
    int32_t v;
    if (asFloat) {
      std::memcpy(&v, &floats[2 * frame + k], sizeof v);
    } else {
      v = pcm[2 * frame + k];
    }
    Require(v == seeked[k], "a seek rendered other bytes than a render from the start", frame, k / 2);
  }
}

// --- Opening, the null song and the driver ----------------------------------

int32_t RateFrom(Reader& r) {
  switch (r.Below(10)) {
    case 0: return 0;
    case 1: return -1 - r.Below(100000);
    case 2: return static_cast<int32_t>(r.U32());
    case 3: return MUSIC_RATE_LOWEST;
    case 4: return MUSIC_RATE_HIGHEST;
    case 5: {
      const int32_t edges[] = {7999, 192001, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1};
      return edges[r.Below(5)];
    }
    case 6: return MUSIC_RATE_LOWEST + r.Below(MUSIC_RATE_HIGHEST - MUSIC_RATE_LOWEST + 1);
    default: return MUSIC_RATE_DEVICE;
  }
}

// Opens the image into t; false (checked: a failure said, nothing left
// allocated) when it is refused.
bool Open(Tracked& t, const std::vector<uint8_t>& image, Reader& r, Budget& budget) {
  budget.opens--;
  t = Tracked{};
  t.image = image;
  t.rateAsked = RateFrom(r);
  MusicFailure why;
  std::memset(&why, 0x5A, sizeof why);
  bool sayWhy = r.Below(8) != 0;
  int64_t before = LiveBlocks();
  const void* source = image.empty() && r.Below(2) == 0 ? nullptr : image.data();
  uintptr_t size = image.size();
  if (source == nullptr) {
    static const uint8_t nothing = 0;
    source = r.Below(2) == 0 ? nullptr : &nothing;
  }
  t.song = MusicOpen(source, size, MUSIC_FROM_MEMORY, t.rateAsked, sayWhy ? &why : nullptr);
  if (sayWhy) {
    Require(Terminated(why.text, sizeof why.text), "failure text runs past its field", why.code);
    if (t.song != nullptr) {
      Require(why.code == MUSIC_OK && why.text[0] == '\0', "an open song with a failure said", why.code);
    } else {
      Require(why.code >= MUSIC_NO_DEVICE && why.code <= MUSIC_NOT_FOUND && why.text[0] != '\0',
              "a refused module without a failure said", why.code);
    }
  }
  if (t.song == nullptr) {
    Require(LiveBlocks() == before, "a refused module left blocks allocated", LiveBlocks() - before);
    return false;
  }
  std::memset(&t.facts, 0, sizeof t.facts);
  MusicGetFacts(t.song, &t.facts);
  CheckFacts(t);
  CheckPosition(t);
  Require(MusicEnded(t.song) == 0, "a song ended at its open", t.facts.passFrames);
  return true;
}

// Every call on a null song does nothing and says 0 (or fills zeros).
void CheckNullSong() {
  MusicSong* none = nullptr;
  int16_t pcm[8];
  float floats[8];
  Require(MusicRender(none, pcm, 4) == 0 && MusicRenderFloat(none, floats, 4) == 0, "render of a null song");
  Require(MusicEnded(none) == 0, "a null song ended");
  MusicSetRepeat(none, 3);
  MusicMuteChannels(none, 1);
  MusicSetGain(none, 2.0f);
  MusicSetStereo(none, 50);
  MusicWatchTicks(none, Watch, nullptr);
  MusicPosition p;
  std::memset(&p, 0x5A, sizeof p);
  MusicPosition zeroPosition;
  std::memset(&zeroPosition, 0, sizeof zeroPosition);
  Require(MusicGetPosition(none, &p) == 0 && std::memcmp(&p, &zeroPosition, sizeof p) == 0, "position of a null song");
  MusicFacts f;
  std::memset(&f, 0x5A, sizeof f);
  MusicFacts zeroFacts;
  std::memset(&zeroFacts, 0, sizeof zeroFacts);
  Require(MusicGetFacts(none, &f) == 0 && std::memcmp(&f, &zeroFacts, sizeof f) == 0, "facts of a null song");
  Require(MusicInstrumentName(none, 1) == nullptr && MusicInstrumentSamples(none, 1) == 0, "instruments of a null song");
  MusicSampleFacts s;
  Require(MusicGetSample(none, 1, 1, &s) == 0, "sample of a null song");
  Require(MusicSeekFrame(none, 5) == 0 && MusicSeekSeconds(none, 1.0) == 0 && MusicSeekOrder(none, 0, 0) == -1,
          "seek of a null song");
  MusicClose(none);
}

float GainFrom(Reader& r) {
  switch (r.Below(8)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return r.Below(2) == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    case 2: return -static_cast<float>(r.U8()) / 8.0f;
    case 3: return r.Below(2) == 0 ? 1e30f : std::numeric_limits<float>::denorm_min();
    case 4: {
      uint32_t bits = r.U32();
      float g;
      std::memcpy(&g, &bits, sizeof g);
      return g;
    }
    case 5: return 1.0f;
    default: return static_cast<float>(r.U8()) / 16.0f;
  }
}

void Close(Tracked& t) {
  MusicClose(t.song);
  t.song = nullptr;
}

// The facts of a song written as described: the description's.
void CheckDescribed(const Tracked& t, const XmModule& m) {
  constexpr size_t TITLE_BYTES = 20, NAME_BYTES = 22;
  constexpr uint16_t SIGN_BIT = 0x8000;
  const MusicFacts& f = t.facts;
  Require(f.title == NameAsGiven(m.name, TITLE_BYTES), "described module: title not as written");
  Require(f.tracker == NameAsGiven(m.tracker, TITLE_BYTES), "described module: tracker not as written");
  Require(f.channels == (m.channels > MAX_PLAYED_CHANNELS ? MAX_PLAYED_CHANNELS : m.channels),
          "described module: channels not as written", f.channels, m.channels);
  Require(f.orders == static_cast<int32_t>(m.orders.size()) && f.restart == m.restart,
          "described module: orders or restart not as written", f.orders, f.restart);
  Require(f.linear == (m.flags & 1), "described module: frequency table not as written", f.linear);
  if (m.speed < SIGN_BIT && m.bpm < SIGN_BIT)
    Require(f.speed == m.speed && f.bpm == m.bpm, "described module: speed or bpm not as written", f.speed, f.bpm);
  Require(f.instruments == static_cast<int32_t>(m.instruments.size()), "described module: instruments not as written",
          f.instruments, static_cast<long long>(m.instruments.size()));
  for (int32_t i = 1; i <= f.instruments && i <= static_cast<int32_t>(m.instruments.size()); i++) {
    const XmInstrument& in = m.instruments[i - 1];
    const char* name = MusicInstrumentName(t.song, i);
    Require(name != nullptr && name == NameAsGiven(in.name, NAME_BYTES), "described module: instrument name not as written",
            i);
    int32_t samples = MusicInstrumentSamples(t.song, i);
    Require(samples == static_cast<int32_t>(in.samples.size()), "described module: samples not as written", i, samples);
    for (int32_t k = 1; k <= samples && k <= static_cast<int32_t>(in.samples.size()); k++) {
      const XmSample& written = in.samples[k - 1];
      MusicSampleFacts s;
      MusicGetSample(t.song, i, k, &s);
      Require(s.name == NameAsGiven(written.name, NAME_BYTES), "described module: sample name not as written", i, k);
      Require(s.bits == (written.sixteenBit ? 16 : 8), "described module: sample bits not as written", i, s.bits);
      Require(s.frames == static_cast<int32_t>(written.values.size()), "described module: sample frames not as written",
              s.frames, static_cast<long long>(written.values.size()));
      Require(s.pan == written.pan && s.finetune == written.finetune && s.relativeNote == written.relativeNote,
              "described module: sample pan, finetune or relative note not as written", i, k);
      if (written.volume <= 64) Require(s.volume == written.volume, "described module: sample volume not as written", i, k);
    }
  }
}

// A module's header as the script wants it: with at most 8 orders, a
// default speed of at most 15 and a BPM of at most 255, since MusicOpen
// measures a pass tick by tick (up to 30 minutes of them) and long songs,
// slow rows or ticks of a frame or two make an open cost up to a minute
// under the sanitizers. One script in eight keeps the values of 32768 and
// more, which the records hold in 16 signed bits.
std::vector<uint8_t> Tamed(const std::vector<uint8_t>& module, Reader& r) {
  constexpr size_t LENGTH_AT = 64, SPEED_AT = 76, BPM_AT = 78;
  constexpr uint32_t LENGTH_TOP = 8, SPEED_TOP = 15, BPM_TOP = 255, SIGN_BIT = 0x8000;
  std::vector<uint8_t> image = module;
  bool keepNegative = r.Below(8) == 0;
  if (image.size() < BPM_AT + 2) return image;
  auto tame = [&image, keepNegative](size_t at, uint32_t top) {
    uint32_t v = image[at] | image[at + 1] << 8;
    if (v <= top || (keepNegative && v >= SIGN_BIT)) return;
    v %= top + 1;
    image[at] = static_cast<uint8_t>(v);
    image[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  tame(LENGTH_AT, LENGTH_TOP);
  tame(SPEED_AT, SPEED_TOP);
  tame(BPM_AT, BPM_TOP);
  return image;
}

// Opens the module and runs the script on it; `described` is the module's
// description when it was written as described.
void RunScript(const std::vector<uint8_t>& module, const XmModule* described, Reader& r) {
  Budget budget;
  Tracked songs[2];
  std::vector<uint8_t> image = Tamed(module, r);
  if (described != nullptr) image = module;  // its numbers are small already
  if (!Open(songs[0], image, r, budget)) return;
  if (described != nullptr) CheckDescribed(songs[0], *described);
  Spend(budget.work, OpenCost(songs[0]));
  CheckInstruments(songs[0]);
  int current = 0;
  while (!r.Done() && budget.calls-- > 0) {
    Tracked& t = songs[current];
    if (t.song == nullptr) {
      current = 0;
      continue;
    }
    switch (r.Below(22)) {
      case 0: case 1: case 2:
        RenderTracked(t, RenderCount(r), false, budget, nullptr);
        break;
      case 3: case 4:
        RenderTracked(t, RenderCount(r), true, budget, nullptr);
        break;
      case 5: case 6:
        SeekFrameTracked(t, Affordable(t, SeekTarget(t, r), budget), budget);
        break;
      case 7:
        SeekSecondsTracked(t, r, budget);
        break;
      case 8:
        SeekOrderTracked(t, r, budget);
        break;
      case 9:
        SetRepeatTracked(t, r);
        break;
      case 10: {
        uint32_t muted = r.Below(2) == 0 ? r.U32() : 1u << r.Below(32);
        // The block at hand was mixed under the mutes before: until a seek
        // goes back to the start, what follows is not compared.
        if (muted != t.muted) {
          t.offLine = true;
          t.mutedFrom = (t.Now() / BLOCK_FRAMES + 1) * BLOCK_FRAMES;  // the block at hand may be mixed
        }
        t.muted = muted;
        MusicMuteChannels(t.song, t.muted);
        break;
      }
      case 11:
        t.gain = GainFrom(r);
        MusicSetGain(t.song, t.gain);
        break;
      case 12:
        t.stereo = r.Below(8) == 0 ? static_cast<int32_t>(r.U32()) : r.Below(311) - 10;
        MusicSetStereo(t.song, t.stereo);
        break;
      case 13:
        CheckPosition(t);
        break;
      case 14:
        CheckFacts(t);
        break;
      case 15:
        QueryInstrument(t, r);
        break;
      case 16:
        if (r.Below(4) == 0) {
          MusicWatchTicks(t.song, nullptr, nullptr);
        } else {
          MusicWatchTicks(t.song, Watch, &t);
        }
        break;
      case 17:
        CheckSeekRepeats(t, r, budget);
        break;
      case 18:
        CheckAgainstFreshSong(t, r, budget);
        break;
      case 19:  // the other song: opened (from this image or a cut of it), closed, or turned to
        if (songs[1].song == nullptr) {
          if (budget.opens <= 0 || OpenCost(t) > budget.work) break;
          std::vector<uint8_t> other = image;
          if (r.Below(4) == 0) other.resize(r.Below(static_cast<int64_t>(image.size()) + 1));
          if (Open(songs[1], other, r, budget)) {
            Spend(budget.work, OpenCost(songs[1]));
            current = 1;
          }
        } else if (r.Below(3) == 0) {
          Close(songs[1]);
          current = 0;
        } else {
          current = 1 - current;
        }
        break;
      case 20:
        RenderNowhere(t, r);
        CheckNullSong();
        Require(MusicGetPosition(t.song, nullptr) == 0, "MusicGetPosition took a null record");
        break;
      default:
        CheckPosition(t);
        if (MusicEnded(t.song) != 0) {
          int16_t pcm[2 * 4];
          Enter(t, t.Now(), t.Now(), true);
          Require(MusicRender(t.song, pcm, 4) == 0, "an ended song rendered");
          Leave(t);
        }
        break;
    }
  }
  for (Tracked& t : songs) {
    if (t.song == nullptr) continue;
    CheckPosition(t);
    Close(t);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* mark = static_cast<const uint8_t*>(memmem(data, size, SCRIPT_MARK, SCRIPT_MARK_BYTES));
  size_t moduleBytes = mark != nullptr ? static_cast<size_t>(mark - data) : size;
  std::vector<uint8_t> image;
  XmModule module;
  bool whole = false;
  if (moduleBytes > 0 && data[0] < DESCRIPTION_BELOW) {
    Reader description(data + 1, moduleBytes - 1);
    image = DescribedModule(description, module, &whole);
  } else {
    image.assign(data, data + moduleBytes);
  }
  int64_t before = LiveBlocks();
  if (mark != nullptr) {
    size_t scriptAt = moduleBytes + SCRIPT_MARK_BYTES;
    Reader script(data + scriptAt, size - scriptAt);
    RunScript(image, whole ? &module : nullptr, script);
  } else {
    Fnv64 digest;
    digest.bytes(data, size);
    Reader script(digest.h, GENERATED_SCRIPT_BYTES);
    RunScript(image, whole ? &module : nullptr, script);
  }
  Require(LiveBlocks() == before, "blocks left allocated after the songs were closed", LiveBlocks() - before);
  return 0;
}

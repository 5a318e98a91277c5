#include "tools/makers/instrument_synth.h"

#include <cstdint>

namespace {

// ---- Exact arithmetic: every value below comes from sums, products and
// quotients of doubles, which IEEE arithmetic rounds the same everywhere.

constexpr double PI = 3.14159265358979323846;
constexpr int SINE_TERMS = 11;  // z^21/21! < 1e-16 for |z| ≤ π/2
constexpr int EXP_TERMS = 12;
constexpr double EXP_REDUCED = 1.0 / 16;

double Floor(double x) {
  double t = static_cast<double>(static_cast<int64_t>(x));
  return t > x ? t - 1.0 : t;
}

// sin(2π × turns): reduced to a quarter turn, then the Taylor series.
double Sine(double turns) {
  double y = turns - Floor(turns);
  if (y >= 0.5) y -= 1.0;
  if (y > 0.25) y = 0.5 - y;
  if (y < -0.25) y = -0.5 - y;
  double z = 2.0 * PI * y, z2 = z * z, term = z, sum = z;
  for (int k = 1; k < SINE_TERMS; k++) {
    term = -term * z2 / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

double Cosine(double turns) { return Sine(turns + 0.25); }

// e^x: halved (exactly) until small, the series, then squared back.
double Exp(double x) {
  int halvings = 0;
  while (x > EXP_REDUCED || x < -EXP_REDUCED) {
    x *= 0.5;
    halvings++;
  }
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < EXP_TERMS; k++) {
    term = term * x / k;
    sum += term;
  }
  while (halvings-- > 0) sum *= sum;
  return sum;
}

double Abs(double x) { return x < 0 ? -x : x; }

// White noise in [−1, 1) from a 32-bit xorshift generator with a fixed seed.
struct Noise {
  uint32_t state;
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(static_cast<int32_t>(state)) / 2147483648.0;
  }
};

// A two-pole filter (the usual biquad forms), for shaping noise.
enum class Pass { Low, Band, High };

struct Filter {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  Filter(Pass pass, double cutoff, double rate, double q) {
    double w = cutoff / rate, c = Cosine(w), alpha = Sine(w) / (2.0 * q), a0 = 1.0 + alpha;
    if (pass == Pass::Low) {
      b0 = b2 = (1.0 - c) / 2.0 / a0;
      b1 = (1.0 - c) / a0;
    } else if (pass == Pass::High) {
      b0 = b2 = (1.0 + c) / 2.0 / a0;
      b1 = -(1.0 + c) / a0;
    } else {
      b0 = alpha / a0;
      b1 = 0.0;
      b2 = -alpha / a0;
    }
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
  }
  double operator()(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// ---- Samples

constexpr double C4_RATE = 8363.0;  // frames per second of a sample playing C-4 unchanged
constexpr int PEAK_16 = 30000;
constexpr int PEAK_8 = 120;
// Cycles of 2^k frames sound 1.9 cents flat of equal temperament at A = 440
// Hz: a finetune of 3 (one unit of the linear table) brings them in tune.
constexpr int8_t TUNING_FINETUNE = 3;
constexpr uint8_t LOOP_FORWARD_BITS = 1;
constexpr uint8_t LOOP_PINGPONG_BITS = 2;
constexpr uint8_t ENVELOPE_ON = 1, ENVELOPE_SUSTAIN = 2, ENVELOPE_LOOP = 4;
constexpr uint8_t VIBRATO_SINE = 0;

double Peak(const std::vector<double>& v) {
  double peak = 0;
  for (double x : v) peak = Abs(x) > peak ? Abs(x) : peak;
  return peak;
}

// The values scaled so that the largest magnitude is `peak`, rounded.
std::vector<int16_t> Quantized(const std::vector<double>& v, int peak) {
  double scale = peak / Peak(v);
  std::vector<int16_t> out;
  for (double x : v) out.push_back(static_cast<int16_t>(Floor(x * scale + 0.5)));
  return out;
}

XmSample MakeSample(const std::vector<double>& v, bool sixteenBit, uint8_t loop, uint32_t loopStart,
                    uint32_t loopLength, uint8_t volume, uint8_t pan, int8_t relativeNote, int8_t finetune,
                    const char* name) {
  XmSample s;
  s.values = Quantized(v, sixteenBit ? PEAK_16 : PEAK_8);
  s.sixteenBit = sixteenBit;
  s.loop = loop;
  s.loopStart = loopStart;
  s.loopLength = loopLength;
  s.volume = volume;
  s.pan = pan;
  s.relativeNote = relativeNote;
  s.finetune = finetune;
  s.name = name;
  return s;
}

// Relative note that makes a cycle of `frames` frames (a power of two from
// 32) sound the note it is played at.
int8_t RelativeNoteOfCycle(int frames) {
  int8_t note = 0;
  for (int f = 32; f < frames; f *= 2) note += 12;
  return note;
}

// One cycle of a sum of sine harmonics, amplitude a[k − 1] for harmonic k,
// in `frames` frames: for a forward loop.
std::vector<double> HarmonicCycle(const std::vector<double>& a, int frames) {
  std::vector<double> v(frames, 0.0);
  for (int n = 0; n < frames; n++)
    for (size_t k = 0; k < a.size(); k++) v[n] += a[k] * Sine(static_cast<double>((k + 1) * n) / frames);
  return v;
}

// Harmonic k of a cosine series at frame n of a half cycle of `half` frames.
struct CosineTable {
  int count, half;
  std::vector<double> terms;
  CosineTable(const std::vector<double>& a, int halfFrames)
      : count(static_cast<int>(a.size())), half(halfFrames), terms(a.size() * (halfFrames + 1)) {
    for (int k = 0; k < count; k++)
      for (int n = 0; n <= half; n++) Term(k, n) = a[k] * Cosine(static_cast<double>((k + 1) * n) / (2 * half));
  }
  double& Term(int k, int n) { return terms[k * (half + 1) + n]; }
  double Term(int k, int n) const { return terms[k * (half + 1) + n]; }
  // The series at frame n with harmonic k + 2 negated where bit k of signs is set.
  double Sum(uint32_t signs, int n) const {
    double x = Term(0, n);
    for (int k = 1; k < count; k++) x += (signs >> (k - 1) & 1) ? -Term(k, n) : Term(k, n);
    return x;
  }
};

// Half a cycle of a cosine series, frames 0..half − 1 of a cycle of 2 × half.
// A cosine series is symmetric about both ends of the half cycle, so a
// ping-pong loop over these frames plays the whole cycle. The signs of the
// harmonics are chosen (exhaustively, the first best) for the smallest peak.
std::vector<double> CosineHalfCycle(const std::vector<double>& a, int half) {
  CosineTable table(a, half);
  uint32_t best = 0;
  double bestPeak = 0;
  for (uint32_t signs = 0; signs < (1u << (table.count - 1)); signs++) {
    double peak = 0;
    for (int n = 0; n <= half && (signs == 0 || peak < bestPeak); n++) {
      double x = Abs(table.Sum(signs, n));
      peak = x > peak ? x : peak;
    }
    if (signs == 0 || peak < bestPeak) {
      best = signs;
      bestPeak = peak;
    }
  }
  std::vector<double> v;
  for (int n = 0; n < half; n++) v.push_back(table.Sum(best, n));
  return v;
}

// A raised-cosine fade from 1 (at or before `from`) to 0 (at or after `to`).
double Taper(int n, int from, int to) {
  if (n <= from) return 1.0;
  if (n >= to) return 0.0;
  return 0.5 + 0.5 * Cosine(0.5 * (n - from) / (to - from));
}

XmEnvelope Envelope(std::vector<std::pair<uint16_t, uint16_t>> points, uint8_t type, uint8_t sustain = 0,
                    uint8_t loopStart = 0, uint8_t loopEnd = 0) {
  XmEnvelope e;
  e.points = std::move(points);
  e.type = type;
  e.sustain = sustain;
  e.loopStart = loopStart;
  e.loopEnd = loopEnd;
  return e;
}

XmInstrument Named(const char* name, XmSample sample) {
  XmInstrument in;
  in.name = name;
  in.samples = {std::move(sample)};
  return in;
}

// ---- The kinds. Times in the envelopes are ticks: 10 ms at the song's 249 BPM.

// A soft, round kick: a sine falling from 156 Hz to 46 Hz, with a little of
// its second harmonic. Played at C-4 it runs at half the C-4 rate.
XmInstrument Kick() {
  const double rate = C4_RATE / 2;
  const int frames = 1880;  // 0.45 s
  std::vector<double> v;
  double phase = 0;
  for (int n = 0; n < frames; n++) {
    double t = n / rate;
    double attack = t < 0.0015 ? t / 0.0015 : 1.0;
    double amp = attack * Exp(-t / 0.2) * Taper(n, frames * 7 / 10, frames);
    v.push_back(amp * (Sine(phase) + 0.12 * Sine(2 * phase)));
    phase += (46.0 + 110.0 * Exp(-t / 0.035)) / rate;
  }
  return Named("soft kick", MakeSample(v, true, 0, 0, 0, 56, 128, -12, 0, "kick"));
}

// A brushed snare: a short tone and band-passed noise; the noise goes on in
// a ping-pong loop, and the volume envelope makes the decay.
XmInstrument Snap() {
  const double rate = C4_RATE * 2;
  const int attack = 1024, loop = 1536;
  Noise noise{0x5EED0001u};
  Filter band(Pass::Band, 2200, rate, 0.8);
  std::vector<double> v;
  for (int n = 0; n < attack + loop; n++) {
    double t = n / rate;
    double hiss = noise.Next();
    double body = band(hiss) + 0.3 * hiss;
    double transient = n < attack ? 1.0 + 0.6 * Exp(-t / 0.008) : 1.0;
    double tone = (0.8 * Sine(185 * t) * Exp(-t / 0.025) + 0.4 * Sine(330 * t) * Exp(-t / 0.015)) *
                  Taper(n, attack * 2 / 3, attack);
    v.push_back(transient * body + tone);
  }
  XmInstrument in =
      Named("brush snare", MakeSample(v, false, LOOP_PINGPONG_BITS, attack, loop, 40, 115, 12, 0, "snap"));
  in.volEnvelope = Envelope({{0, 64}, {4, 44}, {10, 22}, {22, 8}, {45, 0}}, ENVELOPE_ON);
  return in;
}

// A hi-hat: twice high-passed noise with a ring near 9 kHz, in a ping-pong
// loop; the envelope is an open hat, and a note cut closes it.
XmInstrument Hat() {
  const double rate = C4_RATE * 4;
  const int frames = 2048;
  Noise noise{0x5EED0002u};
  Filter high1(Pass::High, 6000, rate, 0.7), high2(Pass::High, 6000, rate, 0.7), ring(Pass::Band, 9000, rate, 1.2);
  std::vector<double> v;
  for (int n = 0; n < frames; n++) {
    double x = high2(high1(noise.Next()));
    v.push_back(x + 0.5 * ring(x));
  }
  XmInstrument in = Named("hat", MakeSample(v, false, LOOP_PINGPONG_BITS, 0, frames, 30, 155, 24, 0, "hat"));
  in.volEnvelope = Envelope({{0, 64}, {2, 34}, {5, 18}, {12, 8}, {30, 3}, {50, 0}}, ENVELOPE_ON);
  return in;
}

// Wind: band-passed noise in a long ping-pong loop, breathing in a looped
// volume envelope and drifting across in a looped panning envelope.
XmInstrument Air() {
  const double rate = C4_RATE;
  const int frames = 4096;
  Noise noise{0x5EED0003u};
  Filter band(Pass::Band, 700, rate, 0.6), low(Pass::Low, 1500, rate, 0.7);
  std::vector<double> v;
  for (int n = 0; n < frames; n++) v.push_back(low(band(noise.Next())));
  XmInstrument in = Named("air", MakeSample(v, false, LOOP_PINGPONG_BITS, 0, frames, 30, 128, 0, 0, "air"));
  in.volEnvelope = Envelope({{0, 0}, {80, 30}, {170, 44}, {260, 30}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 1, 3);
  in.panEnvelope = Envelope({{0, 32}, {150, 50}, {300, 14}, {450, 32}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 0, 3);
  in.fadeout = 150;
  return in;
}

// A warm bass: one cycle of a sine with a few low harmonics.
XmInstrument Bass() {
  const int frames = 64;
  std::vector<double> v = HarmonicCycle({1.0, 0.38, 0.16, 0.07, 0.035}, frames);
  XmInstrument in = Named("round bass", MakeSample(v, true, LOOP_FORWARD_BITS, 0, frames, 48, 128,
                                                   RelativeNoteOfCycle(frames), TUNING_FINETUNE, "bass"));
  in.volEnvelope = Envelope({{0, 52}, {2, 64}, {14, 50}, {40, 42}, {80, 36}}, ENVELOPE_ON | ENVELOPE_SUSTAIN, 3);
  in.fadeout = 700;
  return in;
}

// A string pad: a soft, low-passed saw as half a cosine cycle in a ping-pong
// loop. The three pads differ in tuning, side and slow vibrato, so that a
// chord on them sounds like an ensemble.
XmInstrument Pad(const char* name, int8_t detune, uint8_t pan, uint8_t vibDepth, uint8_t vibRate) {
  const int half = 128;
  std::vector<double> a;
  for (int k = 1; k <= 16; k++) a.push_back(1.0 / k / (1.0 + (k / 4.5) * (k / 4.5)));
  std::vector<double> v = CosineHalfCycle(a, half);
  XmInstrument in = Named(name, MakeSample(v, true, LOOP_PINGPONG_BITS, 0, half, 36, pan,
                                           RelativeNoteOfCycle(2 * half), static_cast<int8_t>(TUNING_FINETUNE + detune),
                                           name));
  in.volEnvelope = Envelope({{0, 10}, {25, 54}, {50, 64}, {90, 58}}, ENVELOPE_ON | ENVELOPE_SUSTAIN, 3);
  in.fadeout = 300;
  in.vibType = VIBRATO_SINE;
  in.vibSweep = 60;
  in.vibDepth = vibDepth;
  in.vibRate = vibRate;
  return in;
}

// The lead: a soft ocarina-like tone, with vibrato that grows in after the
// attack. The echo is the same voice, darker, for delayed copies.
XmInstrument Lead(const char* name, const std::vector<double>& harmonics, uint8_t volume, uint8_t pan) {
  const int frames = 64;
  std::vector<double> v = HarmonicCycle(harmonics, frames);
  XmInstrument in = Named(name, MakeSample(v, false, LOOP_FORWARD_BITS, 0, frames, volume, pan,
                                           RelativeNoteOfCycle(frames), TUNING_FINETUNE, name));
  in.volEnvelope = Envelope({{0, 24}, {3, 64}, {16, 52}, {60, 46}}, ENVELOPE_ON | ENVELOPE_SUSTAIN, 3);
  in.fadeout = 500;
  in.vibType = VIBRATO_SINE;
  in.vibSweep = 50;
  in.vibDepth = 6;
  in.vibRate = 11;
  return in;
}

// A glassy bell: inharmonic partials over the first 16 cycles, fading out
// before a one-cycle loop of the fundamental and its octave; the volume
// envelope rings it out.
XmInstrument Bell() {
  const int cycle = 32, attack = 16 * cycle;
  const double rate = C4_RATE;
  std::vector<double> v;
  for (int n = 0; n < attack + cycle; n++) {
    int held = n < attack ? n : attack;  // amplitudes stay as they are at the loop
    double t = held / rate, turns = static_cast<double>(n) / cycle;
    double octave = 0.35 * (0.4 + 0.6 * Exp(-t / 0.03));
    double glass = (0.25 * Sine(4.16 * turns) * Exp(-t / 0.025) + 0.10 * Sine(7.3 * turns) * Exp(-t / 0.012) +
                    0.05 * Sine(11.2 * turns) * Exp(-t / 0.005)) *
                   Taper(n, attack * 3 / 4, attack);
    double onset = n < 8 ? n / 8.0 : 1.0;
    v.push_back(onset * (Sine(turns) + octave * Sine(2 * turns + 0.125) + glass));
  }
  XmInstrument in = Named("glass bell", MakeSample(v, true, LOOP_FORWARD_BITS, attack, cycle, 40, 105,
                                                   RelativeNoteOfCycle(cycle), TUNING_FINETUNE, "bell"));
  in.volEnvelope = Envelope({{0, 64}, {5, 48}, {25, 30}, {80, 14}, {180, 4}, {260, 0}}, ENVELOPE_ON);
  in.fadeout = 800;
  return in;
}

// A chip pluck for arpeggios: a mellow triangle-like wave (odd harmonics
// falling with the square of their number, signs alternating).
XmInstrument Arp() {
  const int frames = 32;
  std::vector<double> a;
  for (int k = 1; k <= 9; k++) a.push_back(k % 2 == 0 ? 0.0 : (k % 4 == 1 ? 1.0 : -1.0) / (k * k));
  std::vector<double> v = HarmonicCycle(a, frames);
  XmInstrument in = Named("chip pluck", MakeSample(v, false, LOOP_FORWARD_BITS, 0, frames, 28, 159,
                                                   RelativeNoteOfCycle(frames), TUNING_FINETUNE, "arp"));
  in.volEnvelope = Envelope({{0, 64}, {3, 46}, {10, 30}, {24, 16}, {48, 6}, {80, 0}}, ENVELOPE_ON);
  in.fadeout = 400;
  return in;
}

XmInstrument PadA() { return Pad("pad_a", -4, 175, 3, 5); }
XmInstrument PadB() { return Pad("pad_b", 5, 79, 4, 6); }
XmInstrument PadC() { return Pad("pad_c", 0, 128, 3, 4); }
XmInstrument MainLead() { return Lead("lead", {1.0, 0.10, 0.24, 0.05, 0.09, 0.02, 0.04}, 44, 128); }
XmInstrument EchoLead() { return Lead("echo", {1.0, 0.06, 0.12, 0.02, 0.03}, 30, 55); }

}  // namespace

const std::vector<SynthKind>& SynthKinds() {
  static const std::vector<SynthKind> kinds = {
      {"kick", false, "soft round kick drum", Kick},
      {"snap", false, "brushed snare; an offset of 04 or more skips to its noise", Snap},
      {"hat", false, "hi-hat, open; a note cut closes it", Hat},
      {"bass", true, "warm sine bass", Bass},
      {"pad_a", true, "string pad, tuned low, to one side", PadA},
      {"pad_b", true, "string pad, tuned high, to the other side", PadB},
      {"pad_c", true, "string pad, centre", PadC},
      {"lead", true, "soft ocarina lead with delayed vibrato", MainLead},
      {"echo", true, "darker lead for echoes, to the side", EchoLead},
      {"bell", true, "glass bell", Bell},
      {"arp", true, "chip pluck for arpeggios", Arp},
      {"air", false, "wind noise, breathing and drifting", Air},
  };
  return kinds;
}

const SynthKind* FindSynthKind(const std::string& name) {
  for (const SynthKind& kind : SynthKinds())
    if (name == kind.name) return &kind;
  return nullptr;
}

XmInstrument SynthesizeInstrument(const std::string& name) {
  const SynthKind* kind = FindSynthKind(name);
  return kind != nullptr ? kind->make() : XmInstrument{};
}

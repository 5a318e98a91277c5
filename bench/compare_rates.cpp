// Our engine beside libopenmpt at output rates other than the device's:
// when each row starts over the first minute of each module, and the pitch
// of a held note, at 48,000 and 22,050 Hz (or the rates given).
//
// Row starts. Ours: MusicWatchTicks reports every tick with the frame it
// begins at; a tick 0 is a row start, exact to the frame. libopenmpt's: its
// current order and row are polled after every read of CHUNK frames (16 by
// default); a row first seen after the read of [k, k + CHUNK) began within
// it, and is taken to begin at its middle, k + (CHUNK - 1) / 2, so its time
// is known to ±(CHUNK - 1) / 2 frames (±7.5: ±0.16 ms at 48,000 Hz, ±0.34 ms
// at 22,050); --chunk 1 reads it exactly.
// Both songs repeat for ever. The two lists of rows are paired in order
// while they name the same order and row; the first row where they part
// (a different jump, say) ends the comparison, and is reported.
//
// Pitch. Songs made here with tools/makers/xm_writer.h: one channel holding
// one note of a looping 16-bit sine (64 frames a cycle, 16 cycles in the
// loop) for the whole pattern. Both players render 4 s; from 0.5 s on the
// frequency is measured twice: upward zero crossings (interpolated between
// frames) over the span, and the peak of a Hann-windowed DFT searched
// around the expected frequency, refined by a parabola.
//
// libopenmpt renders with its own defaults (a windowed-sinc interpolation
// and its volume ramping) unless --linear is given, which sets its
// interpolation filter to linear; only timing and pitch are compared, never
// the samples.
//
// Usage: compare_rates [--chunk N] [--rates R,R,...] [--linear] [module.xm ...]
// (no modules: every .xm under BENCH_MODULE_ROOT and the generated
// 32-channel song)
#include <brantwell/engine.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_modules.h"

namespace {

constexpr int32_t SECONDS = 60;
constexpr int32_t ENGINE_CALL = 1024;
constexpr double PI = 3.14159265358979323846;

struct Options {
  int32_t chunk = 16;
  std::vector<int32_t> rates = {48000, 22050};
  bool linear = false;
  std::vector<std::string> paths;
};

struct RowStart {
  int32_t order, row;
  double frame;  // from the start, at the song's rate
  double exact;  // seconds: the sum of 2.5 s / BPM over the ticks before it (ours only)
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Appends a row start unless it repeats the last one (a row held by a
// pattern delay counts once, as polling sees it).
void AddRow(std::vector<RowStart>& rows, int32_t order, int32_t row, double frame, double exact = 0.0) {
  if (!rows.empty() && rows.back().order == order && rows.back().row == row) return;
  rows.push_back({order, row, frame, exact});
}

// --- ours ---------------------------------------------------------------------

// The exact time of each tick follows the tempo as ours applies it: a
// tick's length is fixed before the tick plays, at the BPM the ticks before
// it left (so an Fxx sets the length from the tick after its row's first).
struct Watched {
  std::vector<RowStart> rows;
  int64_t limit;
  double exact;   // seconds at the start of the tick being told
  int32_t bpm;    // in force for the next tick's length
};

void WatchRow(void* user, const MusicPosition* at) {
  Watched* w = static_cast<Watched*>(user);
  if (at->tick == 0 && at->frame < w->limit)
    AddRow(w->rows, at->order, at->row, static_cast<double>(at->frame), w->exact);
  w->exact += 2.5 / w->bpm;
  w->bpm = at->bpm > 0 ? at->bpm : 1;
}

bool OurRows(const std::vector<uint8_t>& bytes, int32_t rate, std::vector<RowStart>* rows) {
  MusicFailure why;
  MusicSong* song = MusicOpen(bytes.data(), bytes.size(), MUSIC_FROM_MEMORY, rate, &why);
  if (song == nullptr) return false;
  MusicSetRepeat(song, -1);
  MusicFacts facts;
  MusicGetFacts(song, &facts);
  Watched watched{{}, static_cast<int64_t>(SECONDS) * rate, 0.0, facts.bpm > 0 ? facts.bpm : 125};
  MusicWatchTicks(song, WatchRow, &watched);
  std::vector<int16_t> buffer(2 * ENGINE_CALL);
  for (int64_t done = 0; done < watched.limit;) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(ENGINE_CALL, watched.limit - done));
    int32_t got = MusicRender(song, buffer.data(), n);
    if (got <= 0) break;
    done += got;
  }
  MusicClose(song);
  *rows = std::move(watched.rows);
  return true;
}

// --- libopenmpt ---------------------------------------------------------------

openmpt_module* OpenmptOpen(const std::vector<uint8_t>& bytes, bool linear) {
  int error = 0;
  const char* message = nullptr;
  openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                           nullptr, nullptr, nullptr, &error, &message, nullptr);
  if (message != nullptr) openmpt_free_string(message);
  if (mod == nullptr) return nullptr;
  openmpt_module_set_repeat_count(mod, -1);
  if (linear) openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  return mod;
}

bool TheirRows(const std::vector<uint8_t>& bytes, int32_t rate, const Options& o, std::vector<RowStart>* rows) {
  openmpt_module* mod = OpenmptOpen(bytes, o.linear);
  if (mod == nullptr) return false;
  std::vector<int16_t> buffer(2 * static_cast<size_t>(o.chunk));
  int64_t limit = static_cast<int64_t>(SECONDS) * rate;
  for (int64_t done = 0; done < limit;) {
    size_t got = openmpt_module_read_interleaved_stereo(mod, rate, static_cast<size_t>(o.chunk), buffer.data());
    if (got == 0) break;
    AddRow(*rows, openmpt_module_get_current_order(mod), openmpt_module_get_current_row(mod),
           static_cast<double>(done) + 0.5 * static_cast<double>(got - 1));
    done += static_cast<int64_t>(got);
  }
  openmpt_module_destroy(mod);
  return true;
}

// --- row timing ---------------------------------------------------------------

struct Timing {
  size_t ours = 0, theirs = 0, common = 0;
  double largest = 0, meanSigned = 0, meanAbsolute = 0, drift = 0;  // ms; ours − libopenmpt's
  double firstDifference = 0, lastDifference = 0;
  double oursFromExact = 0;                         // ms: the largest |ours − exact|
  double theirsFromExact = 0, theirsExactDrift = 0; // ms: the largest |libopenmpt − exact|, and its drift
  std::string parted;  // where the lists part, "" when one is a prefix of the other
};

Timing CompareRows(const std::vector<RowStart>& ours, const std::vector<RowStart>& theirs, int32_t rate) {
  Timing t;
  t.ours = ours.size();
  t.theirs = theirs.size();
  size_t n = std::min(ours.size(), theirs.size());
  double sum = 0, sumAbsolute = 0;
  for (size_t i = 0; i < n; i++) {
    if (ours[i].order != theirs[i].order || ours[i].row != theirs[i].row) {
      char text[160];
      std::snprintf(text, sizeof text, "row %zu: ours order %d row %d at %.1f s, libopenmpt order %d row %d at %.1f s", i,
                    ours[i].order, ours[i].row, ours[i].frame / rate, theirs[i].order, theirs[i].row,
                    theirs[i].frame / rate);
      t.parted = text;
      break;
    }
    double d = (ours[i].frame - theirs[i].frame) * 1000.0 / rate;
    double theirsOff = (theirs[i].frame / rate - ours[i].exact) * 1000.0;
    t.oursFromExact = std::max(t.oursFromExact, std::fabs(ours[i].frame / rate - ours[i].exact) * 1000.0);
    t.theirsFromExact = std::max(t.theirsFromExact, std::fabs(theirsOff));
    if (t.common == 0) {
      t.firstDifference = d;
      t.theirsExactDrift = -theirsOff;
    }
    if (i + 1 == n || ours[i + 1].order != theirs[i + 1].order || ours[i + 1].row != theirs[i + 1].row)
      t.theirsExactDrift += theirsOff;
    t.lastDifference = d;
    t.largest = std::max(t.largest, std::fabs(d));
    sum += d;
    sumAbsolute += std::fabs(d);
    t.common++;
  }
  if (t.common > 0) {
    t.meanSigned = sum / static_cast<double>(t.common);
    t.meanAbsolute = sumAbsolute / static_cast<double>(t.common);
    t.drift = t.lastDifference - t.firstDifference;
  }
  return t;
}

// --- pitch ----------------------------------------------------------------------

constexpr int32_t CYCLE_FRAMES = 64;
constexpr int32_t LOOP_CYCLES = 16;
constexpr double PITCH_SECONDS = 4.0;
constexpr double SKIP_SECONDS = 0.5;

struct Tone {
  const char* name;
  uint8_t note;      // 1..96; 49 is C-4, 8,363 Hz for the sample's rate
  int8_t finetune;   // 1/128 semitone
  bool linear;       // the frequency table
};

const Tone TONES[] = {
    {"C-5, linear table", 61, 0, true},
    {"C-6 +64/128, linear table", 73, 64, true},
    {"C-5, Amiga table", 61, 0, false},
    {"A-3 -32/128, Amiga table", 46, -32, false},
};

double ExpectedHz(const Tone& t) {
  return 8363.0 * std::pow(2.0, (t.note - 49 + t.finetune / 128.0) / 12.0) / CYCLE_FRAMES;
}

std::vector<uint8_t> ToneModule(const Tone& t) {
  XmModule m;
  m.name = "held note";
  m.channels = 1;
  m.flags = t.linear ? 1 : 0;
  m.speed = 31;
  m.bpm = 125;
  m.orders = {0};
  XmInstrument in;
  XmSample s;
  s.sixteenBit = true;
  s.values.resize(CYCLE_FRAMES * LOOP_CYCLES);
  for (size_t k = 0; k < s.values.size(); k++)
    s.values[k] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * PI * static_cast<double>(k) / CYCLE_FRAMES)));
  s.loop = 1;
  s.loopStart = 0;
  s.loopLength = static_cast<uint32_t>(s.values.size());
  s.finetune = t.finetune;
  in.samples.push_back(s);
  m.instruments.push_back(in);
  XmCell cell;
  cell.note = t.note;
  cell.instrument = 1;
  m.patterns.push_back(MakePattern(64, 1, {{0, cell}}));  // 64 rows of 31 ticks: 15.9 s, beyond the render
  return WriteXm(m);
}

// The left channel (the note is panned to the middle).
std::vector<double> OurTone(const std::vector<uint8_t>& bytes, int32_t rate) {
  MusicSong* song = MusicOpen(bytes.data(), bytes.size(), MUSIC_FROM_MEMORY, rate, nullptr);
  std::vector<double> left;
  if (song == nullptr) return left;
  int32_t frames = static_cast<int32_t>(PITCH_SECONDS * rate);
  std::vector<int16_t> buffer(2 * static_cast<size_t>(frames));
  int32_t got = MusicRender(song, buffer.data(), frames);
  MusicClose(song);
  for (int32_t k = 0; k < got; k++) left.push_back(buffer[2 * static_cast<size_t>(k)]);
  return left;
}

std::vector<double> TheirTone(const std::vector<uint8_t>& bytes, int32_t rate, bool linear) {
  openmpt_module* mod = OpenmptOpen(bytes, linear);
  std::vector<double> left;
  if (mod == nullptr) return left;
  size_t frames = static_cast<size_t>(PITCH_SECONDS * rate);
  std::vector<int16_t> buffer(2 * frames);
  size_t got = 0;
  while (got < frames) {
    size_t n = openmpt_module_read_interleaved_stereo(mod, rate, frames - got, buffer.data() + 2 * got);
    if (n == 0) break;
    got += n;
  }
  openmpt_module_destroy(mod);
  for (size_t k = 0; k < got; k++) left.push_back(buffer[2 * k]);
  return left;
}

// Upward zero crossings, each placed between its two frames by a straight line.
double ZeroCrossingHz(const std::vector<double>& x, int32_t rate) {
  size_t from = static_cast<size_t>(SKIP_SECONDS * rate);
  double first = -1, last = -1;
  int64_t count = 0;
  for (size_t k = from + 1; k < x.size(); k++) {
    if (x[k - 1] < 0.0 && x[k] >= 0.0) {
      double at = static_cast<double>(k - 1) + x[k - 1] / (x[k - 1] - x[k]);
      if (first < 0) first = at;
      last = at;
      count++;
    }
  }
  return count > 1 ? static_cast<double>(count - 1) * rate / (last - first) : 0.0;
}

double HannMagnitude(const std::vector<double>& x, size_t from, int32_t rate, double hz) {
  size_t n = x.size() - from;
  double re = 0, im = 0, w = 2.0 * PI * hz / rate;
  for (size_t k = 0; k < n; k++) {
    double window = 0.5 - 0.5 * std::cos(2.0 * PI * static_cast<double>(k) / static_cast<double>(n - 1));
    double v = x[from + k] * window;
    re += v * std::cos(w * static_cast<double>(k));
    im -= v * std::sin(w * static_cast<double>(k));
  }
  return std::sqrt(re * re + im * im);
}

// The DFT's peak within ±3 % of the expected frequency: a scan in steps of a
// tenth of a bin, then a parabola through the best step and its neighbours.
double DftPeakHz(const std::vector<double>& x, int32_t rate, double expected) {
  size_t from = static_cast<size_t>(SKIP_SECONDS * rate);
  if (x.size() <= from + 16) return 0.0;
  double bin = static_cast<double>(rate) / static_cast<double>(x.size() - from);
  double step = bin / 10.0;
  double low = expected * 0.97, high = expected * 1.03;
  double best = low, bestMagnitude = -1;
  for (double hz = low; hz <= high; hz += step) {
    double m = HannMagnitude(x, from, rate, hz);
    if (m > bestMagnitude) {
      bestMagnitude = m;
      best = hz;
    }
  }
  double a = HannMagnitude(x, from, rate, best - step), c = HannMagnitude(x, from, rate, best + step);
  double denominator = a - 2.0 * bestMagnitude + c;
  return denominator < 0.0 ? best + 0.5 * step * (a - c) / denominator : best;
}

// --- when a tempo change takes effect -------------------------------------------

// One channel at speed 6 and 125 BPM: F40 (64 BPM) on row 4, F03 (speed 3)
// on row 8, F7D (125 BPM) on row 12; a note on row 0.
std::vector<uint8_t> TempoModule() {
  XmModule m;
  m.name = "tempo changes";
  m.channels = 1;
  m.orders = {0};
  XmInstrument in;
  XmSample s;
  s.values.assign(256, 0);
  for (size_t k = 0; k < s.values.size(); k++) s.values[k] = static_cast<int16_t>(k % 32 < 16 ? 60 : -60);
  s.loop = 1;
  s.loopLength = 256;
  in.samples.push_back(s);
  m.instruments.push_back(in);
  XmCell note, slow, fast, back;
  note.note = 49;
  note.instrument = 1;
  slow.effect = fast.effect = back.effect = 0xF;
  slow.param = 0x40;
  fast.param = 0x03;
  back.param = 0x7D;
  m.patterns.push_back(MakePattern(64, 1, {{0, note}, {4, slow}, {8, fast}, {12, back}}));
  return WriteXm(m);
}

// Row starts of the first 16 rows in both, libopenmpt's read a frame at a
// time (exact), with the exact times of the two ways of applying an Fxx:
// from the tick after its row's first (as ours does) and from that tick on.
void TempoProbe(int32_t rate, const Options& o) {
  std::vector<uint8_t> bytes = TempoModule();
  Options exact = o;
  exact.chunk = 1;
  std::vector<RowStart> ours, theirs;
  if (!OurRows(bytes, rate, &ours) || !TheirRows(bytes, rate, exact, &theirs)) return;
  std::printf("%4s %10s %10s %11s %11s %10s   (rows of order 0 at %d Hz; frames, ms)\n", "row", "ours", "libopenmpt",
              "exact, next", "exact, same", "ours-lib", rate);
  double same = 0;  // exact seconds, the new tempo from its row's first tick
  int32_t bpm = 125, speed = 6;
  for (int32_t row = 0; row < 16 && static_cast<size_t>(row) < std::min(ours.size(), theirs.size()); row++) {
    std::printf("%4d %10.0f %10.0f %11.3f %11.3f %10.3f\n", row, ours[row].frame, theirs[row].frame,
                ours[row].exact * 1000.0, same * 1000.0, (ours[row].frame - theirs[row].frame) * 1000.0 / rate);
    if (row == 4) bpm = 64;
    if (row == 8) speed = 3;
    if (row == 12) bpm = 125;
    same += speed * 2.5 / bpm;
  }
  std::printf("\n");
}

// --- the run ----------------------------------------------------------------------

Options Parse(int argc, char** argv) {
  Options o;
  for (int a = 1; a < argc; a++) {
    std::string arg = argv[a];
    if (arg == "--chunk" && a + 1 < argc) {
      o.chunk = std::max(1, std::atoi(argv[++a]));
    } else if (arg == "--rates" && a + 1 < argc) {
      o.rates.clear();
      for (const char* p = argv[++a]; *p != '\0';) {
        char* end;
        long r = std::strtol(p, &end, 10);
        if (end == p) break;
        o.rates.push_back(static_cast<int32_t>(r));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (arg == "--linear") {
      o.linear = true;
    } else {
      o.paths.push_back(arg);
    }
  }
  return o;
}

struct Summary {
  std::vector<double> largest, meanAbsolute, drift, oursExact, theirsExact;
};

double MedianOf(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  std::string wide;
  if (o.paths.empty()) {
    o.paths = bench::ModulesUnder(BENCH_MODULE_ROOT);
    wide = bench::WriteModuleFile(bench::WideModule(), "compare_rates_32_channels.xm");
    if (!wide.empty()) o.paths.push_back(wide);
  }
  uint32_t version = openmpt_get_library_version();
  std::printf("Row starts over the first %d s, ours (MusicWatchTicks, exact) beside libopenmpt %u.%u.%u (polled after\n",
              SECONDS, version >> 24, (version >> 16) & 0xFF, version & 0xFFFF);
  std::printf("reads of %d frames, taken at the read's middle: +-%.1f frames). libopenmpt's interpolation: %s.\n", o.chunk,
              (o.chunk - 1) / 2.0, o.linear ? "linear" : "its default");
  std::printf("Differences are ours - libopenmpt's, in ms: the largest |d|, the mean d and mean |d|, the drift\n");
  std::printf("(d at the last common row - d at the first); rows: ours/libopenmpt's/common. o-exact, l-exact: the\n");
  std::printf("largest |difference| of each from the exact time (2.5 s / BPM a tick, as ours applies the tempo), in\n");
  std::printf("ms; l drift: libopenmpt's difference from it at the last common row - at the first.\n\n");
  int failures = 0;
  for (int32_t rate : o.rates) {
    std::printf("%-36s %6s %16s %8s %8s %8s %8s %9s %9s %9s\n", "module", "rate", "rows o/l/common", "max|d|",
                "mean d", "mean|d|", "drift", "o-exact", "l-exact", "l drift");
    Summary summary;
    for (const std::string& path : o.paths) {
      std::string name = path == wide ? "generated/32 channels" : bench::ShortName(path);
      std::vector<uint8_t> bytes = ReadFile(path);
      std::vector<RowStart> ours, theirs;
      if (!OurRows(bytes, rate, &ours) || !TheirRows(bytes, rate, o, &theirs)) {
        std::printf("%-36s %6d refused by %s\n", name.c_str(), rate, ours.empty() ? "ours" : "libopenmpt");
        failures++;
        continue;
      }
      Timing t = CompareRows(ours, theirs, rate);
      char counts[48];
      std::snprintf(counts, sizeof counts, "%zu/%zu/%zu", t.ours, t.theirs, t.common);
      std::printf("%-36s %6d %16s %8.3f %8.3f %8.3f %8.3f %9.4f %9.3f %9.3f\n", name.c_str(), rate, counts, t.largest,
                  t.meanSigned, t.meanAbsolute, t.drift, t.oursFromExact, t.theirsFromExact, t.theirsExactDrift);
      if (!t.parted.empty()) std::printf("    the rows part at %s\n", t.parted.c_str());
      summary.largest.push_back(t.largest);
      summary.meanAbsolute.push_back(t.meanAbsolute);
      summary.drift.push_back(std::fabs(t.drift));
      summary.oursExact.push_back(t.oursFromExact);
      summary.theirsExact.push_back(t.theirsFromExact);
    }
    if (!summary.largest.empty())
      std::printf("at %d Hz over %zu modules: median max|d| %.3f ms, worst %.3f ms; median mean|d| %.3f ms; median "
                  "|drift| %.3f ms, worst %.3f ms\n",
                  rate, summary.largest.size(), MedianOf(summary.largest),
                  *std::max_element(summary.largest.begin(), summary.largest.end()), MedianOf(summary.meanAbsolute),
                  MedianOf(summary.drift), *std::max_element(summary.drift.begin(), summary.drift.end()));
    if (!summary.oursExact.empty())
      std::printf("at %d Hz from the exact times: ours at most %.4f ms off (worst module), libopenmpt at most %.3f ms "
                  "(median over modules %.3f ms)\n\n",
                  rate, *std::max_element(summary.oursExact.begin(), summary.oursExact.end()),
                  *std::max_element(summary.theirsExact.begin(), summary.theirsExact.end()), MedianOf(summary.theirsExact));
  }
  if (!wide.empty()) std::filesystem::remove(wide);

  std::printf("When an Fxx tempo change takes effect: F40 on row 4, F03 on row 8, F7D on row 12 (speed 6, 125 BPM).\n");
  for (int32_t rate : o.rates) TempoProbe(rate, o);

  std::printf("Pitch of a held note (a looping sine of %d frames a cycle), the left channel from %.1f s to %.1f s;\n",
              CYCLE_FRAMES, SKIP_SECONDS, PITCH_SECONDS);
  std::printf("zc: upward zero crossings; dft: the Hann-windowed DFT's peak; Hz, and ours - libopenmpt's in cents.\n\n");
  std::printf("%-28s %6s %10s %10s %10s %10s %10s %8s\n", "note", "rate", "expected", "ours zc", "ours dft", "lib zc",
              "lib dft", "cents");
  for (int32_t rate : o.rates) {
    for (const Tone& tone : TONES) {
      std::vector<uint8_t> bytes = ToneModule(tone);
      double expected = ExpectedHz(tone);
      std::vector<double> ours = OurTone(bytes, rate), theirs = TheirTone(bytes, rate, o.linear);
      double oursZc = ZeroCrossingHz(ours, rate), theirsZc = ZeroCrossingHz(theirs, rate);
      double oursDft = DftPeakHz(ours, rate, expected), theirsDft = DftPeakHz(theirs, rate, expected);
      double cents = oursZc > 0 && theirsZc > 0 ? 1200.0 * std::log2(oursZc / theirsZc) : 0.0;
      std::printf("%-28s %6d %10.4f %10.4f %10.4f %10.4f %10.4f %8.3f\n", tone.name, rate, expected, oursZc, oursDft,
                  theirsZc, theirsDft, cents);
    }
  }
  return failures == 0 ? 0 : 1;
}

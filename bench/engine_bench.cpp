// The engine interface (include/brantwell/engine.h) measured on the bench's
// modules: its rendering speed beside the device path's RenderBlock, calls
// of 64 frames beside calls of 1,024, the cost of a seek beside rendering
// the same stretch, and the memory an open song holds beside MusicStart's.
//
// Times are process CPU time. The cases being compared take turns on every
// module and every repeat (their order rotating), and the median of each is
// kept; the ratios are of those medians, measured side by side in one run.
// Every rendered sample goes into a checksum folded outside the timed
// stretches, and the engine's bytes are checked against the device path's.
//
// The memory figures count the bytes the player asks malloc for (LocalAlloc
// on Linux is malloc): the program is linked with malloc and free wrapped
// (-Wl,--wrap), so the figures are exact requests, without malloc's own
// overhead, and count only the player's calls (the C++ library's
// allocations go to malloc directly, unwrapped). mallinfo2's bytes in use
// are given beside them, which count everything the process holds.
//
// Usage: engine_bench [module.xm ...]  (no arguments: every .xm under
// BENCH_MODULE_ROOT, and the generated 32-channel song on lines of its own)
//        engine_bench --seek-only module.xm ...: one seek to 5:00 on each,
// and nothing else, for a profiler.
#include <brantwell/engine.h>
#include <brantwell/player.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_modules.h"
#include "platform/testing/system_watch.h"
#include "player/engine_song.h"
#include "player/output_stream.h"
#include "player/play_state.h"
#include "player/song_load.h"
#include "player/song_sources.h"
#include "sequencer/sequencer.h"

// --- the player's heap, counted ----------------------------------------------

extern "C" void* __real_malloc(size_t bytes);
extern "C" void __real_free(void* block);

namespace {

struct HeapCount {
  std::mutex lock;
  std::unordered_map<void*, size_t> blocks;  // live blocks and their requested sizes
  int64_t live = 0;
  int64_t peak = 0;
  int64_t calls = 0;
};

HeapCount& Heap() {
  static HeapCount* heap = new HeapCount;  // never destroyed: frees may come after main
  return *heap;
}

}  // namespace

extern "C" void* __wrap_malloc(size_t bytes) {
  void* block = __real_malloc(bytes);
  if (block != nullptr) {
    HeapCount& h = Heap();
    std::lock_guard<std::mutex> hold(h.lock);
    h.blocks[block] = bytes;
    h.live += static_cast<int64_t>(bytes);
    h.calls++;
    if (h.live > h.peak) h.peak = h.live;
  }
  return block;
}

extern "C" void __wrap_free(void* block) {
  if (block != nullptr) {
    HeapCount& h = Heap();
    std::lock_guard<std::mutex> hold(h.lock);
    auto it = h.blocks.find(block);
    if (it != h.blocks.end()) {
      h.live -= static_cast<int64_t>(it->second);
      h.blocks.erase(it);
    }
  }
  __real_free(block);
}

namespace {

int64_t LiveBytes() {
  HeapCount& h = Heap();
  std::lock_guard<std::mutex> hold(h.lock);
  return h.live;
}

// Starts a peak measurement from the bytes live now.
void ResetPeak() {
  HeapCount& h = Heap();
  std::lock_guard<std::mutex> hold(h.lock);
  h.peak = h.live;
}

int64_t PeakBytes() {
  HeapCount& h = Heap();
  std::lock_guard<std::mutex> hold(h.lock);
  return h.peak;
}

int64_t ProcessHeapBytes() {
  struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// --- timing -------------------------------------------------------------------

constexpr int32_t RATE = MUSIC_RATE_DEVICE;
constexpr int32_t MUSIC_SECONDS = 60;
constexpr int32_t REPEATS = 21;
// Whole blocks covering the minute, as render_bench renders; the engine is
// asked for as many frames.
constexpr int32_t BLOCKS = (MUSIC_SECONDS * RATE + BLOCK_FRAMES - 1) / BLOCK_FRAMES;
constexpr int64_t FRAMES = static_cast<int64_t>(BLOCKS) * BLOCK_FRAMES;
constexpr double RENDERED_SECONDS = static_cast<double>(FRAMES) / RATE;
constexpr int32_t LONG_CALL = 1024;
constexpr int32_t SHORT_CALL = 64;
// The engine's buffer: about the ring's two seconds, whole calls of both sizes.
constexpr int32_t BUFFER_FRAMES = 86 * LONG_CALL;
static_assert(BUFFER_FRAMES % SHORT_CALL == 0, "whole calls of both sizes");

constexpr int64_t FIVE_MINUTES = 5 * 60 * static_cast<int64_t>(RATE);
constexpr int64_t FOUR_MINUTES = 4 * 60 * static_cast<int64_t>(RATE);
constexpr int32_t CHECK_FRAMES = 4096;  // compared after each seek

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr uint64_t FNV_START = 0xCBF29CE484222325ull;

// FNV-1a on 16-bit words: the same for the same samples however they are cut.
uint64_t Fold(uint64_t hash, const int16_t* samples, int64_t count) {
  for (int64_t k = 0; k < count; k++) {
    hash ^= static_cast<uint16_t>(samples[k]);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  if (n == 0) return 0.0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct Run {
  double cpu = -1.0;
  uint64_t hash = FNV_START;
};

// The device path as render_bench drives it: RenderBlock into the ring, a
// ring's worth timed, then folded.
Run DeviceRender(SongRecord* song) {
  PrepareReplay(song);
  output.renderSong = song;
  output.nextBlock = 0;
  Run run;
  run.cpu = 0.0;
  for (int32_t b = 0; b < BLOCKS; b += RING_BLOCKS) {
    int32_t count = std::min(RING_BLOCKS, BLOCKS - b);
    double start = CpuSeconds();
    for (int32_t k = 0; k < count; k++) RenderBlock();
    run.cpu += CpuSeconds() - start;
    run.hash = Fold(run.hash, output.ring, static_cast<int64_t>(count) * BLOCK_SAMPLES);
  }
  return run;
}

MusicSong* OpenForever(const std::string& path) {
  MusicSong* m = MusicOpen(path.c_str(), 0, MUSIC_FROM_FILE, RATE, nullptr);
  if (m != nullptr) MusicSetRepeat(m, -1);
  return m;
}

std::vector<int16_t>& EngineBuffer() {
  static std::vector<int16_t> buffer(2 * static_cast<size_t>(BUFFER_FRAMES));
  return buffer;
}

// The same frames through MusicRender in calls of `call` frames, from a
// freshly opened song (the open is not timed), a buffer's worth timed, then
// folded.
Run EngineRender(const std::string& path, int32_t call) {
  MusicSong* m = OpenForever(path);
  if (m == nullptr) return {};
  std::vector<int16_t>& buffer = EngineBuffer();
  Run run;
  run.cpu = 0.0;
  for (int64_t done = 0; done < FRAMES;) {
    int32_t fill = static_cast<int32_t>(std::min<int64_t>(BUFFER_FRAMES, FRAMES - done));
    int32_t got = 0;
    double start = CpuSeconds();
    for (int32_t at = 0; at < fill; at += call) got += MusicRender(m, buffer.data() + 2 * at, std::min(call, fill - at));
    run.cpu += CpuSeconds() - start;
    run.hash = Fold(run.hash, buffer.data(), 2 * static_cast<int64_t>(fill));
    done += fill;
    if (got < fill) {  // cannot happen on a song set to repeat for ever
      run.cpu = -1.0;
      break;
    }
  }
  MusicClose(m);
  return run;
}

// Median of the ratios a[r] / b[r] of the runs of one repeat, which ran
// side by side.
double PairedRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (size_t r = 0; r < a.size() && r < b.size(); r++) ratios.push_back(a[r] / b[r]);
  return Median(ratios);
}

struct RenderFigures {
  std::string name;
  double device = 0, long_ = 0, short_ = 0;  // median CPU seconds
  double longOverDevice = 0, shortOverLong = 0;  // medians of the repeats' ratios
  bool same = false;                          // the engine's bytes are the device path's
  double speed(double cpu) const { return RENDERED_SECONDS / cpu; }
};

bool MeasureRender(const std::string& path, const std::string& name, RenderFigures* f) {
  SetupSource(0, MUSIC_FROM_FILE);
  SongRecord* song = LoadSong(path.c_str());
  if (song == nullptr) return false;
  std::vector<double> device, longCalls, shortCalls;
  uint64_t deviceHash = 0, longHash = 0, shortHash = 0;
  bool ok = true;
  for (int32_t r = 0; r < REPEATS && ok; r++) {
    for (int32_t k = 0; k < 3; k++) {
      switch ((r + k) % 3) {
        case 0: {
          Run run = DeviceRender(song);
          device.push_back(run.cpu);
          deviceHash = run.hash;
          break;
        }
        case 1: {
          Run run = EngineRender(path, LONG_CALL);
          ok = ok && run.cpu >= 0.0;
          longCalls.push_back(run.cpu);
          longHash = run.hash;
          break;
        }
        default: {
          Run run = EngineRender(path, SHORT_CALL);
          ok = ok && run.cpu >= 0.0;
          shortCalls.push_back(run.cpu);
          shortHash = run.hash;
        }
      }
    }
  }
  ReleaseSong(song);
  if (!ok) return false;
  *f = {name,
        Median(device),
        Median(longCalls),
        Median(shortCalls),
        PairedRatio(longCalls, device),
        PairedRatio(shortCalls, longCalls),
        deviceHash == longHash && longHash == shortHash};
  return true;
}

// --- seeking --------------------------------------------------------------------

struct SeekFigures {
  std::string name;
  double render = 0, forward = 0, back = 0;  // median CPU seconds
  double ticks = 0;  // the sequencer alone over the five minutes
  double forwardOverRender = 0, backOverRender = 0;  // medians of the repeats' ratios
  bool exact = false;  // the frames after each seek are those of a render from the start
};

// Five minutes in calls of 1,024 frames from a freshly opened song.
double RenderFiveMinutes(const std::string& path) {
  MusicSong* m = OpenForever(path);
  if (m == nullptr) return -1.0;
  std::vector<int16_t>& buffer = EngineBuffer();
  int64_t got = 0;
  double start = CpuSeconds();
  for (int64_t done = 0; done < FIVE_MINUTES;) {
    int32_t fill = static_cast<int32_t>(std::min<int64_t>(BUFFER_FRAMES, FIVE_MINUTES - done));
    for (int32_t at = 0; at < fill; at += LONG_CALL)
      got += MusicRender(m, buffer.data() + 2 * at, std::min(LONG_CALL, fill - at));
    done += fill;
  }
  double spent = CpuSeconds() - start;
  MusicClose(m);
  return got == FIVE_MINUTES ? spent : -1.0;
}

// A seek to five minutes from a freshly opened song, then back to four.
void SeekFiveThenFour(const std::string& path, double* forward, double* back) {
  MusicSong* m = OpenForever(path);
  *forward = *back = -1.0;
  if (m == nullptr) return;
  double start = CpuSeconds();
  int64_t reached = MusicSeekFrame(m, FIVE_MINUTES);
  double middle = CpuSeconds();
  int64_t returned = MusicSeekFrame(m, FOUR_MINUTES);
  double end = CpuSeconds();
  MusicClose(m);
  if (reached == FIVE_MINUTES) *forward = middle - start;
  if (returned == FOUR_MINUTES) *back = end - middle;
}

uint64_t HashNext(MusicSong* m, int32_t frames) {
  std::vector<int16_t> buffer(2 * static_cast<size_t>(frames));
  int32_t got = MusicRender(m, buffer.data(), frames);
  return Fold(FNV_START, buffer.data(), 2 * static_cast<int64_t>(got));
}

// Untimed: the frames at four and at five minutes from a render from the
// start, beside those after a seek to five minutes and one back to four.
bool SeeksAreExact(const std::string& path) {
  MusicSong* m = OpenForever(path);
  if (m == nullptr) return false;
  std::vector<int16_t>& buffer = EngineBuffer();
  auto skip = [&](int64_t frames) {
    while (frames > 0) {
      int32_t n = static_cast<int32_t>(std::min<int64_t>(BUFFER_FRAMES, frames));
      MusicRender(m, buffer.data(), n);
      frames -= n;
    }
  };
  skip(FOUR_MINUTES);
  uint64_t atFour = HashNext(m, CHECK_FRAMES);
  skip(FIVE_MINUTES - FOUR_MINUTES - CHECK_FRAMES);
  uint64_t atFive = HashNext(m, CHECK_FRAMES);
  MusicClose(m);
  m = OpenForever(path);
  MusicSeekFrame(m, FIVE_MINUTES);
  bool exact = HashNext(m, CHECK_FRAMES) == atFive;
  MusicSeekFrame(m, FOUR_MINUTES);
  exact = exact && HashNext(m, CHECK_FRAMES) == atFour;
  MusicClose(m);
  return exact;
}

// The floor under any seek that plays the song's ticks: the sequencer alone
// (every tick's effects and the voices' settings, no voice moved on) over
// five minutes, as a seek of the engine steps it; from a freshly loaded song.
double TicksAlone(const std::string& path) {
  SetupSource(0, MUSIC_FROM_FILE);
  SongRecord* song = LoadSong(path.c_str());
  if (song == nullptr) return -1.0;
  song->outputRate = RATE;
  PrepareReplay(song);
  double start = CpuSeconds();
  for (int64_t frame = 0; frame < FIVE_MINUTES;) {
    frame += NextTickFrames(song);
    AdvanceTick(song);
  }
  double spent = CpuSeconds() - start;
  ReleaseSong(song);
  return spent;
}

bool MeasureSeek(const std::string& path, const std::string& name, SeekFigures* f) {
  std::vector<double> render, forward, back, ticks;
  for (int32_t r = 0; r < REPEATS; r++) {
    ticks.push_back(TicksAlone(path));
    for (int32_t k = 0; k < 2; k++) {
      if ((r + k) % 2 == 0) {
        double spent = RenderFiveMinutes(path);
        if (spent < 0.0) return false;
        render.push_back(spent);
      } else {
        double ahead, behind;
        SeekFiveThenFour(path, &ahead, &behind);
        if (ahead < 0.0 || behind < 0.0) return false;
        forward.push_back(ahead);
        back.push_back(behind);
      }
    }
  }
  *f = {name,         Median(render),
        Median(forward), Median(back),
        Median(ticks),   PairedRatio(forward, render),
        PairedRatio(back, render), SeeksAreExact(path)};
  return true;
}

// --- memory ---------------------------------------------------------------------

struct MemoryFigures {
  std::string name;
  int64_t song = 0;         // LoadSong's records alone
  int64_t open = 0;         // held by an open song
  int64_t openPeak = 0;     // the most live during MusicOpen
  int64_t openProcess = 0;  // mallinfo2's bytes in use, the same way
  int64_t start = 0;        // held by MusicStart while it plays
  int64_t startProcess = 0;
  bool givenBack = false;   // nothing left after MusicClose and MusicStop
};

bool MeasureMemory(const std::string& path, const std::string& name, MemoryFigures* f) {
  f->name = name;
  int64_t before = LiveBytes();
  SetupSource(0, MUSIC_FROM_FILE);
  SongRecord* song = LoadSong(path.c_str());
  if (song == nullptr) return false;
  f->song = LiveBytes() - before;
  ReleaseSong(song);

  before = LiveBytes();
  int64_t processBefore = ProcessHeapBytes();
  ResetPeak();
  MusicSong* m = MusicOpen(path.c_str(), 0, MUSIC_FROM_FILE, RATE, nullptr);
  if (m == nullptr) return false;
  f->open = LiveBytes() - before;
  f->openPeak = PeakBytes() - before;
  f->openProcess = ProcessHeapBytes() - processBefore;
  MusicClose(m);
  bool back = LiveBytes() == before;

  TestWaveSettings still;
  still.bytesPerQuery = 0;  // the position never moves: the streaming thread renders nothing more
  UseTestWaveDevice(still);
  before = LiveBytes();
  processBefore = ProcessHeapBytes();
  if (!MusicStart(path.c_str(), 0, MUSIC_FROM_FILE)) {
    UseSystemWaveDevice();
    return false;
  }
  f->start = LiveBytes() - before;
  f->startProcess = ProcessHeapBytes() - processBefore;
  MusicStop();
  UseSystemWaveDevice();
  f->givenBack = back && LiveBytes() == before;
  return true;
}

// --- report -----------------------------------------------------------------------

void PrintRenderLine(const RenderFigures& f) {
  std::printf("%-44s %9.0fx %9.0fx %9.0fx %9.3f %9.3f %5s\n", f.name.c_str(), f.speed(f.device), f.speed(f.long_),
              f.speed(f.short_), f.longOverDevice, f.shortOverLong, f.same ? "yes" : "NO");
}

void PrintRenderSummary(const std::vector<RenderFigures>& all) {
  std::vector<double> device, longs, shorts, longRatios, shortRatios;
  const RenderFigures* worstLong = &all.front();
  const RenderFigures* worstShort = &all.front();
  bool same = true;
  for (const RenderFigures& f : all) {
    device.push_back(f.speed(f.device));
    longs.push_back(f.speed(f.long_));
    shorts.push_back(f.speed(f.short_));
    longRatios.push_back(f.longOverDevice);
    shortRatios.push_back(f.shortOverLong);
    if (f.longOverDevice > worstLong->longOverDevice) worstLong = &f;
    if (f.shortOverLong > worstShort->shortOverLong) worstShort = &f;
    same = same && f.same;
  }
  std::printf("\n%zu modules measured\n", all.size());
  std::printf("median RenderBlock            %10.1fx real time\n", Median(device));
  std::printf("median engine, 1,024 a call   %10.1fx real time\n", Median(longs));
  std::printf("median engine, 64 a call      %10.1fx real time\n", Median(shorts));
  std::printf("ratio of medians RenderBlock/engine(1,024) %.3f (engine time / RenderBlock time; goal <= 1.05)\n",
              Median(device) / Median(longs));
  std::printf("median of the modules' ratios engine(1,024)/RenderBlock time %.3f, worst %s %.3f\n", Median(longRatios),
              worstLong->name.c_str(), worstLong->longOverDevice);
  std::printf("ratio of medians engine(1,024)/engine(64) %.3f (64-frame time / 1,024-frame time)\n",
              Median(longs) / Median(shorts));
  std::printf("median of the modules' ratios engine(64)/engine(1,024) time %.3f, worst %s %.3f\n", Median(shortRatios),
              worstShort->name.c_str(), worstShort->shortOverLong);
  std::printf("engine bytes identical to RenderBlock's on every module: %s\n", same ? "yes" : "NO");
}

void PrintSeekLine(const SeekFigures& f) {
  std::printf("%-44s %9.2f ms %9.3f ms %9.3f ms %9.3f ms %8.4f %8.4f %8.4f %5s\n", f.name.c_str(), f.render * 1e3,
              f.forward * 1e3, f.back * 1e3, f.ticks * 1e3, f.forwardOverRender, f.backOverRender,
              f.ticks / f.render, f.exact ? "yes" : "NO");
}

void PrintSeekSummary(const std::vector<SeekFigures>& all) {
  std::vector<double> render, forward, back, ticks, forwardRatios, backRatios;
  const SeekFigures* worst = &all.front();
  bool exact = true;
  for (const SeekFigures& f : all) {
    render.push_back(f.render);
    forward.push_back(f.forward);
    back.push_back(f.back);
    ticks.push_back(f.ticks);
    forwardRatios.push_back(f.forwardOverRender);
    backRatios.push_back(f.backOverRender);
    if (f.forwardOverRender > worst->forwardOverRender) worst = &f;
    exact = exact && f.exact;
  }
  std::printf("\nmedian render of 5 min %.2f ms, seek to 5:00 %.3f ms, back to 4:00 %.3f ms\n", Median(render) * 1e3,
              Median(forward) * 1e3, Median(back) * 1e3);
  std::printf("ratio of medians seek(5:00)/render(5 min) %.4f (goal <= 0.1)\n", Median(forward) / Median(render));
  std::printf("median of the modules' ratios seek(5:00)/render(5 min) %.4f, worst %s %.4f\n", Median(forwardRatios),
              worst->name.c_str(), worst->forwardOverRender);
  std::printf("ratio of medians seek(5:00 back to 4:00)/render(5 min) %.4f; median of the modules' ratios %.4f\n",
              Median(back) / Median(render), Median(backRatios));
  std::printf("ratio of medians sequencer alone(5 min)/render(5 min) %.4f; seek(5:00)/sequencer alone %.2f\n",
              Median(ticks) / Median(render), Median(forward) / Median(ticks));
  std::printf("seeks exact (the frames a render from the start gives there) on every module: %s\n",
              exact ? "yes" : "NO");
}

void PrintMemoryLine(const MemoryFigures& f) {
  std::printf("%-44s %10lld %10lld %10lld %10lld %10lld %10lld %7.3f %5s\n", f.name.c_str(),
              static_cast<long long>(f.song), static_cast<long long>(f.open), static_cast<long long>(f.openPeak),
              static_cast<long long>(f.start), static_cast<long long>(f.openProcess),
              static_cast<long long>(f.startProcess), static_cast<double>(f.open) / static_cast<double>(f.start),
              f.givenBack ? "yes" : "NO");
}

void PrintMemorySummary(const std::vector<MemoryFigures>& all) {
  std::vector<double> open, start, ratios, extra;
  for (const MemoryFigures& f : all) {
    open.push_back(static_cast<double>(f.open));
    start.push_back(static_cast<double>(f.start));
    ratios.push_back(static_cast<double>(f.open) / static_cast<double>(f.start));
    extra.push_back(static_cast<double>(f.open - f.song));
  }
  std::printf("\nmedian bytes held: MusicOpen %.0f, MusicStart %.0f; ratio of medians open/start %.3f\n", Median(open),
              Median(start), Median(open) / Median(start));
  std::printf("median of the modules' ratios open/start %.3f\n", Median(ratios));
  std::printf("MusicOpen beside the song's records: %.0f bytes (median; sizeof(MusicSong) %zu)\n", Median(extra),
              sizeof(MusicSong));
  std::printf("MusicStart beside the song's records: ring %u + mix buffer %u bytes\n", RING_BYTES, MIX_BUFFER_BYTES);
}

}  // namespace

// For a profiler: one seek to 5:00 on each module named, nothing else.
int SeekOnly(int argc, char** argv) {
  for (int a = 2; a < argc; a++) {
    MusicSong* m = OpenForever(argv[a]);
    if (m == nullptr) return 1;
    std::printf("%s: seek to %lld\n", argv[a], static_cast<long long>(MusicSeekFrame(m, FIVE_MINUTES)));
    MusicClose(m);
  }
  return 0;
}

// Measures each module and prints its line (or that it was refused), then
// the summary of those measured, then the generated wide module's line
// apart from the medians; the figures of the modules measured.
template <class Figures>
std::vector<Figures> MeasureEach(const std::vector<std::string>& paths, const std::string& wide,
                                 const std::string& wideName,
                                 bool (*measure)(const std::string&, const std::string&, Figures*),
                                 void (*printLine)(const Figures&), void (*printSummary)(const std::vector<Figures>&)) {
  std::vector<Figures> all;
  for (const std::string& path : paths) {
    Figures f;
    if (measure(path, bench::ShortName(path), &f)) {
      printLine(f);
      all.push_back(f);
    } else {
      std::printf("%-44s refused\n", bench::ShortName(path).c_str());
    }
    std::fflush(stdout);
  }
  if (!all.empty()) printSummary(all);
  Figures wideFigures;
  if (!wide.empty() && measure(wide, wideName, &wideFigures)) printLine(wideFigures);
  std::fflush(stdout);
  return all;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--seek-only") return SeekOnly(argc, argv);
  std::vector<std::string> paths(argv + 1, argv + argc);
  bool installed = paths.empty();
  if (installed) paths = bench::ModulesUnder(BENCH_MODULE_ROOT);
  if (paths.empty()) {
    std::fprintf(stderr, "engine_bench: no modules given and no .xm under %s\n", BENCH_MODULE_ROOT);
    return 1;
  }
  std::string wide = installed ? bench::WriteModuleFile(bench::WideModule(), "engine_bench_32_channels.xm") : "";
  const std::string wideName = "generated/32 channels (not in the medians)";

  // Memory first, before the timing's buffers exist.
  std::printf("Engine memory: bytes the player asks malloc for and holds (LocalAlloc), at 44,100 Hz.\n");
  std::printf("song: LoadSong's records; open: MusicOpen; peak: the most live during MusicOpen; start: MusicStart\n");
  std::printf("on a device that opens at once, while it plays; *-heap: mallinfo2's bytes in use, the same way.\n\n");
  std::printf("%-44s %10s %10s %10s %10s %10s %10s %7s %5s\n", "module", "song", "open", "peak", "start", "open-heap",
              "start-heap", "o/s", "freed");
  std::vector<MemoryFigures> memory =
      MeasureEach(paths, wide, wideName, MeasureMemory, PrintMemoryLine, PrintMemorySummary);

  if (!TakeOutputBuffers()) {
    std::fprintf(stderr, "engine_bench: no memory for the output buffers\n");
    return 1;
  }
  std::printf("\nEngine rendering: %.3f s of 44,100 Hz 16-bit stereo a module, median of %d, CPU time; songs set to\n",
              RENDERED_SECONDS, REPEATS);
  std::printf("repeat for ever. x real time; e1024/dev: engine time in calls of 1,024 frames / RenderBlock's time;\n");
  std::printf("e64/e1024: calls of 64 / calls of 1,024 (each the median of the repeats' ratios); same: the engine's\n");
  std::printf("bytes are RenderBlock's.\n\n");
  std::printf("%-44s %10s %10s %10s %9s %9s %5s\n", "module", "RenderBlock", "eng 1024", "eng 64", "e1024/dev",
              "e64/e1024", "same");
  std::vector<RenderFigures> renders =
      MeasureEach(paths, wide, wideName, MeasureRender, PrintRenderLine, PrintRenderSummary);
  ReleaseOutputBuffers();

  std::printf("\nEngine seek: MusicSeekFrame to 5:00 (13,230,000 frames) on a freshly opened song set to repeat for\n");
  std::printf("ever, then back to 4:00, beside MusicRender of those five minutes in calls of 1,024; median of %d,\n",
              REPEATS);
  std::printf("CPU time (ratios: the median of the repeats' ratios); ticks alone: the sequencer without the voices\n");
  std::printf("over the five minutes (a seek's floor);\n");
  std::printf("exact: the frames after both seeks are a render's from the start.\n\n");
  std::printf("%-44s %12s %12s %12s %12s %8s %8s %8s %5s\n", "module", "render 5 min", "seek 5:00", "back to 4:00",
              "ticks alone", "fwd/rend", "back/rend", "tick/rend", "exact");
  std::vector<SeekFigures> seeks =
      MeasureEach(paths, wide, wideName, MeasureSeek, PrintSeekLine, PrintSeekSummary);
  if (!wide.empty()) std::filesystem::remove(wide);
  return renders.empty() || seeks.empty() || memory.empty() ? 1 : 0;
}

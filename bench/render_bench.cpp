// Rendering speed of our player beside libxmp: each module is rendered for
// the same minute of 44,100 Hz 16-bit stereo by both, loading excluded, and
// timed in process CPU time. The two players take turns on every module and
// every repeat so that both meet the same machine state; the fastest of the
// repeats is kept. Every block each player produced goes into a checksum,
// folded outside the timed stretches: a ring's worth of blocks (2 s) is
// rendered, then folded, so that only the rendering is timed.
//
// Besides the installed modules, a module generated here with 32 channels
// sounding at once (the most the player has) is measured on its own line.
// Last, MusicStart is timed on every module with the test device, which
// opens at once: loading, the buffers and the two-second pre-render.
//
// Usage: render_bench [module.xm ...]  (no arguments: every .xm found under
// BENCH_MODULE_ROOT)
//        render_bench --voice-frames [module.xm ...]: renders each module
// (the generated 32-channel one for "wide") once for the same minute on the
// active path and prints the voice-frames mixed: at each call of MixVoices,
// the voices sounding at its start times its frames, and how many of those
// had gains other than 0. bench/mix_instructions.sh runs it under callgrind
// for the instructions per voice-frame.
#include <xmp.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/testing/system_watch.h"
#include "player/output_stream.h"
#include "player/play_state.h"
#include "player/player_control.h"
#include "player/song_load.h"
#include "player/song_sources.h"
#include "song/song_records.h"
#include "bench/bench_modules.h"
#include "tools/makers/xm_writer.h"
#include "mixer/mix_voice.h"
#include "sequencer/play_record.h"

namespace {

constexpr int32_t SAMPLE_RATE = 44100;
constexpr int32_t MUSIC_SECONDS = 60;
constexpr int32_t REPEATS = 3;
constexpr int32_t STARTS = 9;  // MusicStart timings per module
// Whole blocks covering at least MUSIC_SECONDS; libxmp renders as many frames.
constexpr int32_t BLOCKS = (MUSIC_SECONDS * SAMPLE_RATE + BLOCK_FRAMES - 1) / BLOCK_FRAMES;
constexpr int32_t BLOCK_BYTES = BLOCK_SAMPLES * static_cast<int32_t>(sizeof(int16_t));
constexpr double RENDERED_SECONDS = static_cast<double>(BLOCKS) * BLOCK_FRAMES / SAMPLE_RATE;

struct Run {
  double cpuSeconds;
  uint64_t checksum;
  uint64_t bytes;
};

struct Tally {
  uint64_t bytes = 0;
  uint64_t checksum = 0;
};

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Folds one block of samples into the running checksum (FNV-1a on 16-bit words).
uint64_t FoldBlock(uint64_t hash, const int16_t* samples, int32_t count) {
  for (int32_t k = 0; k < count; k++) {
    hash ^= static_cast<uint16_t>(samples[k]);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// --- our player -------------------------------------------------------------

SongRecord* OurLoad(const std::string& path) {
  SetupSource(0, MUSIC_FROM_FILE);
  return LoadSong(path.c_str());
}

// Renders into the output buffers, which the caller has taken, a ring at a
// time: from slot 0 on, then folded.
Run OurRender(SongRecord* song) {
  PrepareReplay(song);
  output.renderSong = song;
  output.nextBlock = 0;
  uint64_t hash = 0xCBF29CE484222325ull;
  double spent = 0.0;
  for (int32_t b = 0; b < BLOCKS; b += RING_BLOCKS) {
    int32_t count = std::min(RING_BLOCKS, BLOCKS - b);
    double start = CpuSeconds();
    for (int32_t k = 0; k < count; k++) RenderBlock();
    spent += CpuSeconds() - start;
    hash = FoldBlock(hash, output.ring, count * BLOCK_SAMPLES);
  }
  return {spent, hash, static_cast<uint64_t>(BLOCKS) * BLOCK_BYTES};
}

// --- libxmp -----------------------------------------------------------------

xmp_context XmpLoad(const std::string& path) {
  xmp_context context = xmp_create_context();
  if (context == nullptr) return nullptr;
  if (xmp_load_module(context, path.c_str()) != 0) {
    xmp_free_context(context);
    return nullptr;
  }
  return context;
}

void XmpRelease(xmp_context context) {
  xmp_release_module(context);
  xmp_free_context(context);
}

// Renders in slices of one of our blocks, so both players are asked for the
// same frames in the same steps, a ring's worth into `ring`, then folded.
// Loop 0: the module plays on past its end.
Run XmpRender(xmp_context context, std::vector<int16_t>& ring) {
  if (xmp_start_player(context, SAMPLE_RATE, 0) != 0) return {-1.0, 0, 0};
  uint64_t hash = 0xCBF29CE484222325ull;
  double spent = 0.0;
  for (int32_t b = 0; b < BLOCKS; b += RING_BLOCKS) {
    int32_t count = std::min(RING_BLOCKS, BLOCKS - b);
    double start = CpuSeconds();
    for (int32_t k = 0; k < count; k++)
      xmp_play_buffer(context, ring.data() + static_cast<size_t>(k) * BLOCK_SAMPLES, BLOCK_BYTES, 0);
    spent += CpuSeconds() - start;
    hash = FoldBlock(hash, ring.data(), count * BLOCK_SAMPLES);
  }
  xmp_end_player(context);
  return {spent, hash, static_cast<uint64_t>(BLOCKS) * BLOCK_BYTES};
}

// --- measuring --------------------------------------------------------------

struct Speeds {
  std::string name;
  double ours;   // × real time
  double theirs; // × real time
  double ratio() const { return ours / theirs; }
};

void Keep(Run run, double& fastest, Tally& tally) {
  tally.bytes += run.bytes;
  tally.checksum += run.checksum;
  if (run.cpuSeconds >= 0.0 && run.cpuSeconds < fastest) fastest = run.cpuSeconds;
}

// Both players, taking turns, REPEATS times each; the fastest of each.
Speeds MeasureModule(SongRecord* song, xmp_context context, Tally& ours, Tally& theirs) {
  static std::vector<int16_t> ring(static_cast<size_t>(RING_BLOCKS) * BLOCK_SAMPLES);
  double fastestOurs = 1e300;
  double fastestTheirs = 1e300;
  for (int32_t r = 0; r < REPEATS; r++) {
    Keep(OurRender(song), fastestOurs, ours);
    Keep(XmpRender(context, ring), fastestTheirs, theirs);
  }
  return {"", RENDERED_SECONDS / fastestOurs, RENDERED_SECONDS / fastestTheirs};
}

// --- the 32-channel module --------------------------------------------------

using bench::WideModule;  // the song engine_bench and compare_rates play too

// Writes the module to a file of its own for both players; the path, empty
// when it cannot be written.
std::string WriteWideModule() {
  std::vector<uint8_t> bytes = WriteXm(WideModule());
  std::filesystem::path path = std::filesystem::temp_directory_path() / "render_bench_32_channels.xm";
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file.good() ? path.string() : std::string();
}

// --- MusicStart -------------------------------------------------------------

double WallMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// The median of STARTS timings of MusicStart on the test device, which
// opens at once and whose position never moves, so the streaming thread has
// nothing to render; -1 when the module does not start.
double MusicStartMilliseconds(const std::string& path) {
  TestWaveSettings quiet;
  quiet.bytesPerQuery = 0;
  UseTestWaveDevice(quiet);
  std::vector<double> times;
  for (int32_t r = 0; r < STARTS; r++) {
    double begin = WallMilliseconds();
    int32_t started = MusicStart(path.c_str(), 0, MUSIC_FROM_FILE);
    double spent = WallMilliseconds() - begin;
    MusicStop();
    if (!started) return -1.0;
    times.push_back(spent);
  }
  UseSystemWaveDevice();
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::vector<std::string> ModulePaths(int argc, char** argv) {
  std::vector<std::string> paths(argv + 1, argv + argc);
  if (!paths.empty()) return paths;
  std::error_code error;
  namespace fs = std::filesystem;
  for (fs::recursive_directory_iterator it(BENCH_MODULE_ROOT, error), end; !error && it != end; it.increment(error)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (it->is_regular_file(error) && ext == ".xm") paths.push_back(it->path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string ShortName(const std::string& path) {
  std::filesystem::path p(path);
  return (p.parent_path().filename() / p.filename()).string();
}

// --- report -----------------------------------------------------------------

void PrintHeader() {
  std::printf("Each module: %.3f s of 44,100 Hz 16-bit stereo, fastest of %d, CPU time.\n", RENDERED_SECONDS, REPEATS);
  std::printf("Figures are x real time (music seconds per CPU second); ratio > 1: ours faster.\n\n");
  std::printf("%-44s %12s %12s %10s\n", "module", "ours", "libxmp", "ours/xmp");
}

// Measures one module with both players; false when either refuses it.
bool BenchOne(const std::string& path, const std::string& name, Tally& ours, Tally& theirs, Speeds* speeds) {
  SongRecord* song = OurLoad(path);
  xmp_context context = XmpLoad(path);
  bool measured = song != nullptr && context != nullptr;
  if (measured) {
    *speeds = MeasureModule(song, context, ours, theirs);
    speeds->name = name;
    std::printf("%-44s %11.1fx %11.1fx %10.2f\n", name.c_str(), speeds->ours, speeds->theirs, speeds->ratio());
  } else {
    std::printf("%-44s skipped (ours %s, libxmp %s)\n", name.c_str(), song ? "loaded" : "refused",
                context ? "loaded" : "refused");
  }
  if (song != nullptr) ReleaseSong(song);
  if (context != nullptr) XmpRelease(context);
  std::fflush(stdout);
  return measured;
}

void PrintSummary(const std::vector<Speeds>& all, const Tally& ours, const Tally& theirs) {
  std::vector<double> oursSpeeds, theirSpeeds;
  const Speeds* worst = &all.front();
  for (const Speeds& s : all) {
    oursSpeeds.push_back(s.ours);
    theirSpeeds.push_back(s.theirs);
    if (s.ratio() < worst->ratio()) worst = &s;
  }
  double mOurs = Median(oursSpeeds);
  double mTheirs = Median(theirSpeeds);
  std::printf("\n%zu modules measured\n", all.size());
  std::printf("median ours   %10.1fx real time\n", mOurs);
  std::printf("median libxmp %10.1fx real time\n", mTheirs);
  std::printf("ratio of medians ours/libxmp %.2f\n", mOurs / mTheirs);
  std::printf("worst module: %s, ratio %.2f\n", worst->name.c_str(), worst->ratio());
  std::printf("rendered: ours %llu bytes (checksum %016llx), libxmp %llu bytes (checksum %016llx)\n",
              static_cast<unsigned long long>(ours.bytes), static_cast<unsigned long long>(ours.checksum),
              static_cast<unsigned long long>(theirs.bytes), static_cast<unsigned long long>(theirs.checksum));
}

// The generated module's line, outside the medians and the checksums above.
void BenchWideModule() {
  std::string path = WriteWideModule();
  if (path.empty()) {
    std::printf("\n32 channels: the generated module cannot be written\n");
    return;
  }
  Tally ours, theirs;
  Speeds speeds;
  std::printf("\n");
  BenchOne(path, "generated/32 channels (not in the medians)", ours, theirs, &speeds);
  std::filesystem::remove(path);
}

void BenchMusicStart(const std::vector<std::string>& paths) {
  std::printf("\nMusicStart on a device that opens at once (load, buffers, 2 s pre-render), median of %d:\n",
              STARTS);
  std::vector<double> medians;
  for (const std::string& path : paths) {
    double ms = MusicStartMilliseconds(path);
    if (ms < 0.0) continue;
    medians.push_back(ms);
    std::printf("%-44s %9.2f ms\n", ShortName(path).c_str(), ms);
  }
  if (!medians.empty()) std::printf("median MusicStart %.2f ms over %zu modules\n", Median(medians), medians.size());
}

}  // namespace

// --- voice-frames -----------------------------------------------------------

struct VoiceFrames {
  uint64_t all = 0, heard = 0;
  int32_t lastFrame = 0;  // frame of the block the current call began at
  int32_t sounding = 0, audible = 0;
};
VoiceFrames counted;
const SongRecord* countedSong;

void CountVoices() {
  counted.sounding = counted.audible = 0;
  for (const MixVoice& v : countedSong->play->voices.voices) {
    if (v.sample == nullptr) continue;
    counted.sounding++;
    if (v.gainLeft != 0 || v.gainRight != 0 || v.curGainLeft != 0 || v.curGainRight != 0) counted.audible++;
  }
}

void CloseCall(int32_t frame) {
  counted.all += static_cast<uint64_t>(counted.sounding) * static_cast<uint64_t>(frame - counted.lastFrame);
  counted.heard += static_cast<uint64_t>(counted.audible) * static_cast<uint64_t>(frame - counted.lastFrame);
  counted.lastFrame = frame;
}

// A tick begins at `frame`: the call before it ends there.
void CountAtTick(const SongRecord* /*song*/, int32_t frame) {
  CloseCall(frame);
  CountVoices();
}

int CountVoiceFrames(int argc, char** argv) {
  if (!TakeOutputBuffers()) return 1;
  for (int a = 2; a < argc; a++) {
    std::string path = argv[a];
    bool wide = path == "wide";
    if (wide) path = WriteWideModule();
    SongRecord* song = OurLoad(path);
    if (song == nullptr) {
      std::printf("%s refused\n", argv[a]);
      continue;
    }
    PreparePlay(song);
    output.renderSong = song;
    countedSong = song;
    counted = VoiceFrames{};
    tickObserver = CountAtTick;
    for (int32_t b = 0; b < BLOCKS; b++) {
      counted.lastFrame = 0;
      CountVoices();
      RenderBlock();
      CloseCall(BLOCK_FRAMES);
    }
    tickObserver = nullptr;
    std::printf("%s voice-frames %llu heard %llu\n", wide ? "generated/32-channels" : ShortName(path).c_str(),
                static_cast<unsigned long long>(counted.all), static_cast<unsigned long long>(counted.heard));
    ReleaseSong(song);
    if (wide) std::filesystem::remove(path);
  }
  ReleaseOutputBuffers();
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--voice-frames") return CountVoiceFrames(argc, argv);
  std::vector<std::string> paths = ModulePaths(argc, argv);
  if (paths.empty()) {
    std::fprintf(stderr, "render_bench: no modules given and no .xm under %s\n", BENCH_MODULE_ROOT);
    return 1;
  }
  if (!TakeOutputBuffers()) {
    std::fprintf(stderr, "render_bench: no memory for the output buffers\n");
    return 1;
  }
  PrintHeader();
  Tally ours, theirs;
  std::vector<Speeds> all;
  for (const std::string& path : paths) {
    Speeds speeds;
    if (BenchOne(path, ShortName(path), ours, theirs, &speeds)) all.push_back(speeds);
  }
  if (!all.empty()) PrintSummary(all, ours, theirs);
  BenchWideModule();
  ReleaseOutputBuffers();  // MusicStart takes buffers of its own
  BenchMusicStart(paths);
  return all.empty() ? 1 : 0;
}

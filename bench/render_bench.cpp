// Rendering speed of our player beside libxmp: each module is rendered for
// the same minute of 44,100 Hz 16-bit stereo by both, loading excluded, and
// timed in process CPU time. The two players take turns on every module and
// every repeat so that both meet the same machine state; the fastest of the
// repeats is kept. A checksum of every block each player produced is kept so
// that the rendering cannot be dropped as unused work.
//
// Usage: render_bench [module.xm ...]  (no arguments: every .xm found under
// BENCH_MODULE_ROOT)
#include <xmp.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "player/output_stream.h"
#include "player/play_state.h"
#include "player/song_load.h"
#include "player/song_sources.h"
#include "song/song_records.h"

namespace {

constexpr int32_t SAMPLE_RATE = 44100;
constexpr int32_t MUSIC_SECONDS = 60;
constexpr int32_t REPEATS = 3;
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
  SetupSource(0, SOURCE_FILE);
  return LoadSong(path.c_str());
}

// Renders into the output buffers, which the caller has taken.
Run OurRender(SongRecord* song) {
  PreparePlay(song);
  output.nextBlock = 0;
  uint64_t hash = 0xCBF29CE484222325ull;
  double start = CpuSeconds();
  for (int32_t b = 0; b < BLOCKS; b++) {
    int32_t slot = output.nextBlock;
    RenderBlock();
    hash = FoldBlock(hash, output.ring + static_cast<size_t>(slot) * BLOCK_SAMPLES, BLOCK_SAMPLES);
  }
  double spent = CpuSeconds() - start;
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
// same frames in the same steps. Loop 0: the module plays on past its end.
Run XmpRender(xmp_context context, std::vector<int16_t>& block) {
  if (xmp_start_player(context, SAMPLE_RATE, 0) != 0) return {-1.0, 0, 0};
  uint64_t hash = 0xCBF29CE484222325ull;
  double start = CpuSeconds();
  for (int32_t b = 0; b < BLOCKS; b++) {
    xmp_play_buffer(context, block.data(), BLOCK_BYTES, 0);
    hash = FoldBlock(hash, block.data(), BLOCK_SAMPLES);
  }
  double spent = CpuSeconds() - start;
  xmp_end_player(context);
  return {spent, hash, static_cast<uint64_t>(BLOCKS) * BLOCK_BYTES};
}

// --- measuring --------------------------------------------------------------

struct Speeds {
  double ours;   // × real time
  double theirs; // × real time
};

void Keep(Run run, double& fastest, Tally& tally) {
  tally.bytes += run.bytes;
  tally.checksum += run.checksum;
  if (run.cpuSeconds >= 0.0 && run.cpuSeconds < fastest) fastest = run.cpuSeconds;
}

// Both players, taking turns, REPEATS times each; the fastest of each.
Speeds MeasureModule(SongRecord* song, xmp_context context, Tally& ours, Tally& theirs) {
  static std::vector<int16_t> block(BLOCK_SAMPLES);
  double fastestOurs = 1e300;
  double fastestTheirs = 1e300;
  for (int32_t r = 0; r < REPEATS; r++) {
    Keep(OurRender(song), fastestOurs, ours);
    Keep(XmpRender(context, block), fastestTheirs, theirs);
  }
  return {RENDERED_SECONDS / fastestOurs, RENDERED_SECONDS / fastestTheirs};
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

bool BenchOne(const std::string& path, Tally& ours, Tally& theirs, std::vector<Speeds>& all) {
  SongRecord* song = OurLoad(path);
  xmp_context context = XmpLoad(path);
  bool measured = song != nullptr && context != nullptr;
  if (measured) {
    Speeds s = MeasureModule(song, context, ours, theirs);
    all.push_back(s);
    std::printf("%-44s %11.1fx %11.1fx %10.2f\n", ShortName(path).c_str(), s.ours, s.theirs, s.ours / s.theirs);
  } else {
    std::printf("%-44s skipped (ours %s, libxmp %s)\n", ShortName(path).c_str(),
                song ? "loaded" : "refused", context ? "loaded" : "refused");
  }
  if (song != nullptr) ReleaseSong(song);
  if (context != nullptr) XmpRelease(context);
  std::fflush(stdout);
  return measured;
}

void PrintSummary(const std::vector<Speeds>& all, const Tally& ours, const Tally& theirs) {
  std::vector<double> oursSpeeds, theirSpeeds;
  for (const Speeds& s : all) {
    oursSpeeds.push_back(s.ours);
    theirSpeeds.push_back(s.theirs);
  }
  double mOurs = Median(oursSpeeds);
  double mTheirs = Median(theirSpeeds);
  std::printf("\n%zu modules measured\n", all.size());
  std::printf("median ours   %10.1fx real time\n", mOurs);
  std::printf("median libxmp %10.1fx real time\n", mTheirs);
  std::printf("ratio of medians ours/libxmp %.2f\n", mOurs / mTheirs);
  std::printf("rendered: ours %llu bytes (checksum %016llx), libxmp %llu bytes (checksum %016llx)\n",
              static_cast<unsigned long long>(ours.bytes), static_cast<unsigned long long>(ours.checksum),
              static_cast<unsigned long long>(theirs.bytes), static_cast<unsigned long long>(theirs.checksum));
}

}  // namespace

int main(int argc, char** argv) {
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
  for (const std::string& path : paths) BenchOne(path, ours, theirs, all);
  ReleaseOutputBuffers();
  if (all.empty()) return 1;
  PrintSummary(all, ours, theirs);
  return 0;
}

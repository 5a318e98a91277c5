// capture_compare CAPTURE.raw RENDER.wav: checks that a recording of what a
// sound device played is the offline render of the same song, byte for byte,
// for as long as the music was captured. The recording may begin before the
// music or, when the recorder was slow to start, a little into it, and goes
// on after the music stopped: its first sound is found in the render, and
// from there on every byte must match until the recording holds only silence.
// With --skip-start S the first S seconds of recorded sound are passed over,
// for a device known to lose frames as it starts. With --from-first-sound the
// recording must begin with the render's first sound (the music was heard
// from its start), and with --at-least S at least S seconds must match.
// With --allow-gaps N the recording may lose its way up to N times, where
// the sound path between the player and the recorder paused (a feed that
// ran dry for a moment, the recorder missing frames): after such a gap the
// recording must go on with the render a little further on, never earlier
// and never more than MOST_GAP_FRAMES on, so that nothing the player could
// do wrong (a slot played twice or out of turn) passes for one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/test_support.h"

namespace {

constexpr size_t WAV_HEADER_BYTES = 44;
constexpr size_t FRAME_BYTES = 4;
constexpr double FRAMES_PER_SECOND = 44100.0;
constexpr size_t MINIMUM_FRAMES = 3 * 44100;  // the test plays longer than this
constexpr size_t KEY_BYTES = 1024;            // the stretch of the recording looked up in the render
constexpr size_t MOST_GAP_FRAMES = 44100 / 2; // a gap skips or fills at most half a second

size_t FirstSound(const std::vector<uint8_t>& bytes, size_t from) {
  for (size_t i = from; i + FRAME_BYTES <= bytes.size(); i += FRAME_BYTES)
    for (size_t k = 0; k < FRAME_BYTES; k++)
      if (bytes[i + k] != 0) return i;
  return bytes.size();
}

// Where the KEY_BYTES of the capture from c are found in the render, from
// `from` on and before `before`; the render's size when nowhere there.
size_t FindInRender(const std::vector<uint8_t>& render, const std::vector<uint8_t>& capture, size_t c, size_t from,
                    size_t before) {
  if (c + KEY_BYTES > capture.size()) return render.size();
  for (size_t at = from; at + KEY_BYTES <= render.size() && at < before; at += FRAME_BYTES)
    if (std::memcmp(&render[at], &capture[c], KEY_BYTES) == 0) return at;
  return render.size();
}

// Whole frames from capture c and render r on that are equal.
size_t EqualFrames(const std::vector<uint8_t>& capture, size_t c, const std::vector<uint8_t>& render, size_t r) {
  size_t matched = 0;
  while (c + matched < capture.size() && r + matched < render.size() && capture[c + matched] == render[r + matched])
    matched++;
  return matched / FRAME_BYTES;
}

}  // namespace

int main(int argc, char** argv) {
  double skipSeconds = 0, leastSeconds = 0, gapsAllowed = 0;
  bool fromFirstSound = false;
  for (; argc > 3 && argv[1][0] == '-'; argv++, argc--) {
    if (std::strcmp(argv[1], "--from-first-sound") == 0) {
      fromFirstSound = true;
      continue;
    }
    double* value = std::strcmp(argv[1], "--skip-start") == 0   ? &skipSeconds
                    : std::strcmp(argv[1], "--at-least") == 0   ? &leastSeconds
                    : std::strcmp(argv[1], "--allow-gaps") == 0 ? &gapsAllowed
                                                                : nullptr;
    if (value == nullptr) break;
    *value = std::atof(argv[2]);
    argv++, argc--;
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: capture_compare [--skip-start S] [--from-first-sound] [--at-least S] [--allow-gaps N] "
                 "CAPTURE.raw RENDER.wav\n");
    return 2;
  }
  std::vector<uint8_t> capture = ReadWholeFile(argv[1]);
  std::vector<uint8_t> render = ReadWholeFile(argv[2]);
  size_t c = FirstSound(capture, 0) + static_cast<size_t>(skipSeconds * FRAMES_PER_SECOND) * FRAME_BYTES;
  size_t r = FindInRender(render, capture, c, WAV_HEADER_BYTES, render.size());
  if (r == render.size()) {
    std::fprintf(stderr, "capture_compare: the recorded sound is nowhere in the render\n");
    return 1;
  }
  const size_t first = r;
  size_t frames = 0;
  int32_t gaps = 0;
  for (;;) {
    size_t equal = EqualFrames(capture, c, render, r);
    frames += equal;
    c += equal * FRAME_BYTES;
    r += equal * FRAME_BYTES;
    if (c + FRAME_BYTES > capture.size()) break;
    // The music stopped: only silence after the frame that differs (the
    // last frame heard may be cut short).
    if (FirstSound(capture, c + FRAME_BYTES) == capture.size()) break;
    size_t resumes = FirstSound(capture, c);  // past a gap's silence
    size_t found = resumes - c <= MOST_GAP_FRAMES * FRAME_BYTES
                       ? FindInRender(render, capture, resumes, r, r + MOST_GAP_FRAMES * FRAME_BYTES)
                       : render.size();
    if (gaps >= gapsAllowed || found == render.size()) {
      std::fprintf(stderr, "capture_compare: the capture differs at %.3f s into the music while sound goes on\n",
                   frames / FRAMES_PER_SECOND);
      return 1;
    }
    gaps++;
    std::printf("capture_compare: a gap after %.3f s of music: %zu frames of silence, %zu frames of the render missed\n",
                frames / FRAMES_PER_SECOND, (resumes - c) / FRAME_BYTES, (found - r) / FRAME_BYTES);
    c = resumes;
    r = found;
  }
  std::printf("capture_compare: %.2f s of the capture equal the render from %.3f s on, %d gaps\n",
              frames / FRAMES_PER_SECOND, (first - WAV_HEADER_BYTES) / FRAME_BYTES / FRAMES_PER_SECOND, gaps);
  if (fromFirstSound && first != FirstSound(render, WAV_HEADER_BYTES)) {
    std::fprintf(stderr, "capture_compare: the music was not heard from its first frame\n");
    return 1;
  }
  if (frames < MINIMUM_FRAMES || frames < leastSeconds * FRAMES_PER_SECOND) {
    std::fprintf(stderr, "capture_compare: only %zu frames match\n", frames);
    return 1;
  }
  return 0;
}

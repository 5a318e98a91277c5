// The engine's rendering: the song block by block into its own block, and
// from there into the caller's buffers in any sizes, as 16-bit PCM or floats,
// with the gain and the stereo separation applied on the way.
#include <cstring>

#include "base/float_numbers.h"
#include "mixer/mix_voice.h"
#include "player/engine_song.h"
#include "player/convert_area.h"
#include "player/play_state.h"
#include "sequencer/play_record.h"
#include "sequencer/sequencer.h"

namespace {

constexpr float FULL_SCALE_INVERSE = FloatBits(0x38000000u);  // 2^-15: 16-bit full scale is 1.0
constexpr float HALF = 0.5f;
constexpr int32_t STEREO_AS_IS = 100;

TickMark MarkOf(const SongRecord* song, int32_t frame, int32_t tickPlayed, int32_t pass) {
  int32_t order = song->orderPosition;
  int32_t pattern = order >= 0 && order < ORDER_TABLE_SIZE ? song->orderTable[order] : -1;
  int32_t speed = song->speed > 0 ? song->speed : 0;  // a header's speed beyond 32,767 plays as 0 does
  return {frame, order, pattern, song->row, tickPlayed, speed, static_cast<int32_t>(song->bpm), pass};
}

void TellTick(const MusicSong* m, const TickMark& mark, int64_t blockStart) {
  MusicPosition at{mark.order, mark.pattern, mark.row, mark.tick, mark.speed, mark.bpm, mark.pass, 0, 0,
                   blockStart + mark.frame};
  m->tickWatch(m->tickWatchUser, &at);
}

// At a tick border: false when the song ends here, before the tick.
bool PassGoesOn(MusicSong* m) {
  if (!TickEndsPass(&m->watch, m->song)) return true;
  m->passes++;
  if (m->repeat >= 0 && m->passes > m->repeat) return false;
  StartNextPass(&m->watch, m->song);
  return true;
}

}  // namespace

uint64_t VoicesOfChannels(uint32_t channels) {
  return static_cast<uint64_t>(channels) | static_cast<uint64_t>(channels) << TWIN_DISTANCE;
}

void RewindEngineSong(MusicSong* m) {
  SongRecord* song = m->song;
  PrepareReplay(song);
  StartPassWatch(&m->watch);
  m->passes = 0;
  m->ended = false;
  m->nextBlockStart = 0;
  EngineBlock* b = &m->block;
  b->frames = b->read = b->markCount = 0;
  b->start = 0;
  b->before = MarkOf(song, 0, 0, 0);
  // A song that never comes back to a played row ends where its measured
  // pass was cut, as many times over as it is to play.
  m->endFrame = m->facts.endless && m->repeat >= 0 ? m->facts.passFrames * (static_cast<int64_t>(m->repeat) + 1) : -1;
  if (m->jumpOrder >= 0) {  // as a jump there at the start would
    song->nextOrder = m->jumpOrder;
    song->nextRow = m->jumpRow;
  }
}

void RenderEngineBlock(MusicSong* m, bool audible) {
  EngineBlock* b = &m->block;
  SongRecord* song = m->song;
  if (b->markCount > 0) b->before = b->marks[b->markCount - 1];
  b->markCount = 0;
  b->start = m->nextBlockStart;
  b->read = b->frames = 0;
  if (m->ended) return;
  float* area = audible ? b->mix : nullptr;
  if (audible) std::memset(b->mix, 0, sizeof b->mix);
  int32_t done = 0;
  uint32_t left = song->samplesLeftInTick;
  while (done < BLOCK_FRAMES) {
    if (left == 0) {  // a tick begins here; its length is fixed before it plays
      if (!PassGoesOn(m)) {
        m->ended = true;
        break;
      }
      int32_t tickPlayed = song->tick;
      left = NextTickFrames(song);
      AdvanceTick(song);
      b->marks[b->markCount] = MarkOf(song, done, tickPlayed, m->passes);
      if (m->tickWatch != nullptr) TellTick(m, b->marks[b->markCount], b->start);
      b->markCount++;
    }
    int32_t chunk = left <= static_cast<uint32_t>(BLOCK_FRAMES - done) ? static_cast<int32_t>(left) : BLOCK_FRAMES - done;
    if (m->endFrame >= 0 && b->start + done + chunk >= m->endFrame) {  // the cut of a song that never ends
      chunk = static_cast<int32_t>(m->endFrame - b->start - done);
      m->ended = true;
    }
    MixVoicesQuiet(&song->play->voices, area != nullptr ? area + 2 * done : nullptr, chunk, m->quietVoices);
    done += chunk;
    left -= static_cast<uint32_t>(chunk);
    if (m->ended) break;
  }
  song->samplesLeftInTick = left;
  b->frames = done;
  m->nextBlockStart = b->start + done;
}

namespace {

// The block's frames as the caller hears them: the stereo separation (mid
// and side, the side scaled), then the gain, in single precision.
void ApplyControls(const MusicSong* m, const float* from, float* to, int32_t frames) {
  float side = m->stereoFactor;
  for (int32_t k = 0; k < frames; k++) {
    float left = from[2 * k], right = from[2 * k + 1];
    if (m->stereo != STEREO_AS_IS) {
      float mid = (left + right) * HALF;
      float wide = (left - right) * HALF * side;
      left = mid + wide;
      right = mid - wide;
    }
    to[2 * k] = left * m->gain;
    to[2 * k + 1] = right * m->gain;
  }
}

// Delivers frames of the block from its read point on into out at frame
// `at`, as 16-bit samples or floats.
void Deliver(const MusicSong* m, int32_t frames, void* out, int32_t at, bool asFloat) {
  const float* from = m->block.mix + 2 * m->block.read;
  float controlled[BLOCK_SAMPLES];
  if (m->gain != 1.0f || m->stereo != STEREO_AS_IS) {
    ApplyControls(m, from, controlled, frames);
    from = controlled;
  }
  if (asFloat) {
    float* to = static_cast<float*>(out) + 2 * at;
    for (int32_t k = 0; k < 2 * frames; k++) to[k] = from[k] * FULL_SCALE_INVERSE;
  } else {
    ConvertArea(from, static_cast<int16_t*>(out) + 2 * at, 2 * frames);
  }
}

int32_t RenderInto(MusicSong* m, void* out, int32_t count, bool asFloat) {
  if (m == nullptr || out == nullptr || count <= 0) return 0;
  int32_t written = 0;
  EngineBlock* b = &m->block;
  while (written < count) {
    if (b->read == b->frames) {
      RenderEngineBlock(m, true);
      if (b->frames == 0) break;  // the song has ended
    }
    int32_t n = count - written < b->frames - b->read ? count - written : b->frames - b->read;
    Deliver(m, n, out, written, asFloat);
    b->read += n;
    written += n;
  }
  return written;
}

}  // namespace

int32_t MusicRender(MusicSong* song, int16_t* frames, int32_t count) { return RenderInto(song, frames, count, false); }

int32_t MusicRenderFloat(MusicSong* song, float* frames, int32_t count) { return RenderInto(song, frames, count, true); }

int32_t MusicEnded(const MusicSong* song) {
  return song != nullptr && song->ended && song->block.read == song->block.frames ? 1 : 0;
}

void MusicSetRepeat(MusicSong* song, int32_t count) {
  if (song == nullptr) return;
  song->repeat = count < 0 ? -1 : count;
  MusicPosition now = EnginePositionNow(song);
  int64_t cut = song->facts.endless && song->repeat >= 0 ? song->facts.passFrames * (song->repeat + int64_t{1}) : -1;
  if ((song->repeat >= 0 && now.pass > song->repeat) || (cut >= 0 && now.frame >= cut)) {  // past the new end: it ends here
    song->ended = true;
    song->block.frames = song->block.read;
    song->nextBlockStart = now.frame;
    return;
  }
  // What is rendered ahead (an end, or passes beyond the new count) may now
  // be wrong: played again from the start to here, as a render with the new
  // count from the start would be, blocks and all.
  bool aheadDiffers = song->ended || (song->repeat >= 0 && song->passes > song->repeat) || song->endFrame != cut;
  if (!aheadDiffers) return;
  RewindEngineSong(song);
  MusicSeekFrame(song, now.frame);
}

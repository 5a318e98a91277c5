#include "player/tool_access.h"

#include "mixer/mix_voice.h"
#include "platform/platform.h"
#include "player/output_stream.h"
#include "player/play_state.h"
#include "player/player_control.h"
#include "player/song_load.h"
#include "player/song_sources.h"
#include "sequencer/play_record.h"
#include "sequencer/sequencer.h"
#include "sequencer/track_channel.h"

const int32_t TOOL_BLOCK_FRAMES = BLOCK_FRAMES;

SongRecord* ToolLoadSong(const void* source, uintptr_t value, uint32_t flags) {
  loadFailure.reason = LOAD_NOT_RUN;  // stays so when no record could be taken to load into
  SetupSource(value, flags);
  return LoadSong(source);
}

const LoadFailure* ToolLoadFailure() { return &loadFailure; }

const LoadShortfall* ToolLoadShortfall() { return &loadShortfall; }

void ToolPrepareSong(SongRecord* song) { PrepareReplay(song); }

// As RenderBlock plays a tick: its length is fixed before it plays.
uint32_t ToolPlayTick(SongRecord* song) {
  uint32_t length = song->samplesPerTick != 0 ? song->samplesPerTick : 1;
  AdvanceTick(song);
  return length;
}

namespace {
ToolTickWatch tickWatch;

void RelayTick(const SongRecord* song, int32_t frameInBlock) {
  tickWatch(song, static_cast<int64_t>(output.blocksRendered) * BLOCK_FRAMES + frameInBlock);
}
}  // namespace

void ToolWatchTicks(ToolTickWatch watch) {
  tickWatch = watch;
  tickObserver = watch != nullptr ? RelayTick : nullptr;
}

bool ToolRenderStart(SongRecord* song) {
  PrepareReplay(song);
  output.renderSong = song;
  return TakeOutputBuffers();
}

const int16_t* ToolRenderBlock() {
  int32_t slot = output.nextBlock;
  RenderBlock();
  return output.ring + static_cast<size_t>(slot) * BLOCK_SAMPLES;
}

void ToolRenderEnd() { ReleaseOutputBuffers(); }

const SongRecord* ToolPlayingSong() { return currentSong; }

static bool Sounds(const MixVoice* voice) {
  return voice->sample != nullptr && (voice->curGainLeft != 0 || voice->curGainRight != 0 || voice->gainLeft != 0 ||
                                      voice->gainRight != 0);
}

int32_t ToolSoundingChannels(const SongRecord* song) {
  int32_t sounding = 0;
  for (int32_t c = 0; c < song->channelCount && c < MAX_CHANNELS; c++) {
    const MixVoice* voice = song->play->channels[c].voice;
    if (voice != nullptr && (Sounds(voice) || Sounds(&song->play->voices.voices[TwinOf(voice->index)]))) sounding++;
  }
  return sounding;
}

// The device counts bytes in 32 bits from 0 at every start: a count below
// the last one wrapped when the last one was near the top (the tools ask
// several times a second), else the device started anew.
static constexpr uint32_t WRAP_SLACK_BYTES = 10 * RING_BYTES;

bool ToolPause(bool paused) {
  if (output.device == nullptr) return false;
  return (paused ? waveOutPause(output.device) : waveOutRestart(output.device)) == MMSYSERR_NOERROR;
}

bool ToolHeardFrames(uint64_t* frames) {
  static uint64_t total;
  static uint32_t last;
  if (output.device == nullptr) return false;
  MMTIME time;
  time.wType = TIME_BYTES;
  time.u.cb = 0;
  if (waveOutGetPosition(output.device, &time, sizeof(MMTIME)) != MMSYSERR_NOERROR || time.wType != TIME_BYTES)
    return false;
  uint32_t now = time.u.cb;
  if (now < last && last < UINT32_MAX - WRAP_SLACK_BYTES) total = now;
  else total += now - last;  // modulo 2^32: across a wrap too
  last = now;
  *frames = total / OUTPUT_FRAME_BYTES;
  return true;
}

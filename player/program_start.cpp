// The program's MusicStart: the song loaded into a record of its own and
// rendered block by block straight into the ring, looping for ever. The
// program needs no more, and this is the smallest way there (the library's
// MusicStart, in device_song.cpp, plays through the engine to offer the
// device's controls; the bytes are the same).
#include <brantwell/player.h>

#include "platform/platform.h"
#include "player/load_code.h"
#include "player/output_stream.h"
#include "player/play_state.h"
#include "player/player_control.h"
#include "player/song_load.h"
#include "player/song_sources.h"

namespace {

int32_t LoadFailed() {
  startFailure.load = loadFailure;
  return Failed(PublicLoadCode(&startFailure.load));
}

}  // namespace

int32_t MusicStart(const void* sourceArgument, uintptr_t value, uint32_t flags) {
  int32_t stopped = MusicStop();
  ClearStartFailure();
  if (sourceArgument == nullptr) return stopped;
  SetupSource(value, flags);
  MMRESULT opened = waveOutOpen(&output.device, WAVE_MAPPER, &OUTPUT_FORMAT, 0, 0, CALLBACK_NULL);
  if (opened != MMSYSERR_NOERROR) return DeviceFailed(opened);
  loadFailure.reason = LOAD_NOT_RUN;  // stays so when no song record could be taken to load into
  currentSong = LoadSong(sourceArgument);
  if (currentSong == nullptr) {
    StopOutput();  // only the device is open
    return LoadFailed();
  }
  PreparePlay(currentSong);
  output.renderSong = currentSong;
  return StartStreaming();
}

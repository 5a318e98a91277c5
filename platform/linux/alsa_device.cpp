// The real wave-out device on Linux: ALSA's default PCM, fed in real time by
// a thread of the device's own, which reports as the position what has been
// heard (written minus ALSA's delay).
#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/wave_device.h"

namespace {

constexpr uint32_t ALSA_LATENCY_US = 100000;   // the device's own buffer
constexpr uint32_t ALSA_PERIOD_FRAMES = 1024;  // frames handed to ALSA at a time
constexpr int ALSA_WAIT_MS = 5;                // longest wait before looking for a stop again

// Hands frames to ALSA, waiting at most a moment at a time so that a stop is
// seen soon even when the device stalls. Frames the device refuses for good
// are let go at the pace they would have played, so that the position keeps
// step with the buffer's read point. The frames handed over.
snd_pcm_uframes_t WriteToAlsa(WaveOutDevice* d, const uint8_t* frames, snd_pcm_uframes_t count) {
  snd_pcm_uframes_t done = 0;
  while (done < count && d->playing.load()) {
    snd_pcm_sframes_t n = snd_pcm_writei(d->pcm, frames + done * DEVICE_FRAME_BYTES, count - done);
    if (n == -EAGAIN) {
      snd_pcm_wait(d->pcm, ALSA_WAIT_MS);
      continue;
    }
    if (n < 0) n = snd_pcm_recover(d->pcm, static_cast<int>(n), 1);
    if (n < 0) {
      Sleep(static_cast<DWORD>((count - done) * 1000 / DEVICE_RATE));
      return count;
    }
    done += static_cast<snd_pcm_uframes_t>(n);
  }
  return done;
}

void PlayThroughAlsa(WaveOutDevice* d) {
  std::vector<uint8_t> chunk(ALSA_PERIOD_FRAMES * DEVICE_FRAME_BYTES);
  uint64_t written = 0, heard = 0;
  while (d->playing.load()) {
    uint32_t have = 0;
    {
      std::lock_guard<std::mutex> hold(d->lock);
      while (have < chunk.size()) {
        const uint8_t* from = nullptr;
        uint32_t run = TakeBytes(d, static_cast<uint32_t>(chunk.size()) - have, &from);
        if (run == 0) break;
        std::memcpy(chunk.data() + have, from, run);
        have += run;
      }
    }
    if (have == 0) {
      Sleep(ALSA_WAIT_MS);  // nothing left to play: the buffer's last pass is over
      continue;
    }
    written += WriteToAlsa(d, chunk.data(), have / DEVICE_FRAME_BYTES);
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(d->pcm, &delay) < 0 || delay < 0) delay = 0;
    uint64_t now = written > static_cast<uint64_t>(delay) ? written - static_cast<uint64_t>(delay) : 0;
    if (now > heard) heard = now;  // what has been heard never shrinks, whatever the delay estimate does
    std::lock_guard<std::mutex> hold(d->lock);
    d->position = static_cast<uint32_t>(heard * DEVICE_FRAME_BYTES);
  }
}

// ALSA reports its troubles on stderr; the player reports nothing, a device
// that can't be opened being told by waveOutOpen's result alone.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Ends the device's playing thread, if it has one.
void EndPlayer(WaveOutDevice* d) {
  d->playing.store(false);
  if (d->player.joinable()) d->player.join();
}

}  // namespace

bool AlsaOpen(WaveOutDevice* d) {
  snd_lib_error_set_handler(QuietAlsa);
  if (snd_pcm_open(&d->pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  if (snd_pcm_set_params(d->pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, DEVICE_RATE, 1,
                         ALSA_LATENCY_US) < 0) {
    snd_pcm_close(d->pcm);
    return false;
  }
  return true;
}

void AlsaStart(WaveOutDevice* d) {
  EndPlayer(d);  // the thread of a buffer that has finished playing
  d->playing.store(true);
  d->player = std::thread(PlayThroughAlsa, d);
}

void AlsaStop(WaveOutDevice* d) {
  if (!d->player.joinable()) return;
  EndPlayer(d);
  snd_pcm_drop(d->pcm);
  snd_pcm_prepare(d->pcm);
}

void AlsaClose(WaveOutDevice* d) {
  EndPlayer(d);
  snd_pcm_close(d->pcm);
}

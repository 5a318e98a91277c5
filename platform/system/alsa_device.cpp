// The real wave-out device on Linux: ALSA's default PCM, fed by a thread of
// the device's own, which reports as the position what has been heard
// (handed to ALSA minus ALSA's delay).
//
// The player loops a buffer of about 2 s and refills what has been heard.
// What ALSA holds has left that buffer for good, so a change the player
// makes there (a volume, a seek) is heard only after it: ALSA holds
// ALSA_BUFFER_US of sound, and the thread takes from the buffer only what
// ALSA has room for, waking about once per period (a quarter of that) to
// top it up, and telling the player's waiter each time. A stall of this
// thread shorter than ALSA's buffer is not heard, and a stall of the player
// shorter than the rest of its ring is not either.
#include <cstdarg>
extern "C" {  // the thread-local error handler's declaration lies outside the header's own extern "C"
#include <alsa/error.h>
}
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/system/system_hooks.h"
#include "platform/system/wave_device.h"

namespace {

constexpr uint32_t ALSA_BUFFER_US = 80000;         // a change in the player's ring is heard this much later
constexpr int ALSA_WAIT_MS = 250;                  // longest wait before looking at the PCM again
constexpr int IDLE_WAIT_MS = 20;                   // the buffer's last pass is over: look again after
constexpr int PROGRESS_WAIT_MS = 50;               // the longest a waiter for the thread's progress waits
constexpr int MAX_PCM_DESCRIPTORS = 16;
constexpr uint64_t NS_PER_SECOND = 1000000000ull;

uint64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * NS_PER_SECOND + static_cast<uint64_t>(now.tv_nsec);
}

// ALSA reports its troubles on stderr; the player reports nothing, a device
// that can't be opened being told by waveOutOpen's result alone. It keeps
// ALSA quiet with a handler of the calling thread's own, set around its
// calls and put back after them: the process-wide handler stays the host
// program's (where the host set one, ALSA tells it, as before).
void QuietAlsa(const char*, int, const char*, int, const char*, va_list) {}

struct QuietHere {
  snd_local_error_handler_t before = snd_lib_error_set_local(QuietAlsa);
  ~QuietHere() { snd_lib_error_set_local(before); }
};

int SystemOpen(snd_pcm_t** pcm, uint32_t bufferUs) {
  QuietHere quiet;
  int opened = snd_pcm_open(pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (opened < 0) return opened;
  int set = snd_pcm_set_params(*pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, OUTPUT_CHANNELS, OUTPUT_RATE, 1, bufferUs);
  if (set < 0) snd_pcm_close(*pcm);
  return set;
}

long SystemWrite(snd_pcm_t* pcm, const void* frames, unsigned long count) { return snd_pcm_writei(pcm, frames, count); }

// The error a PCM in a state that needs recovery stands for.
int StateError(snd_pcm_t* pcm) {
  switch (snd_pcm_state(pcm)) {
    case SND_PCM_STATE_XRUN: return -EPIPE;
    case SND_PCM_STATE_SUSPENDED: return -ESTRPIPE;
    case SND_PCM_STATE_DISCONNECTED: return -ENODEV;
    default: return 1;  // nothing to recover: try writing
  }
}

int SystemWait(snd_pcm_t* pcm, int stopSignal, int timeoutMs) {
  pollfd fds[MAX_PCM_DESCRIPTORS + 1];
  int n = snd_pcm_poll_descriptors_count(pcm);
  if (n <= 0 || n > MAX_PCM_DESCRIPTORS) return -EINVAL;
  if (snd_pcm_poll_descriptors(pcm, fds, static_cast<unsigned>(n)) != n) return -EINVAL;
  fds[n] = pollfd{stopSignal, POLLIN, 0};
  int ready = poll(fds, static_cast<nfds_t>(n + 1), timeoutMs);
  if (ready < 0) return errno == EINTR ? 1 : -errno;
  if (fds[n].revents != 0) return 0;
  if (ready == 0) return 1;
  unsigned short events = 0;
  int got = snd_pcm_poll_descriptors_revents(pcm, fds, static_cast<unsigned>(n), &events);
  if (got < 0) return got;
  return (events & (POLLERR | POLLNVAL)) ? StateError(pcm) : 1;
}

int SystemRecover(snd_pcm_t* pcm, int error) { return snd_pcm_recover(pcm, error, 1); }

long SystemAvail(snd_pcm_t* pcm) { return snd_pcm_avail_update(pcm); }

long SystemDelay(snd_pcm_t* pcm) {
  QuietHere quiet;  // also called from the host's thread (a pause)
  snd_pcm_sframes_t delay = 0;
  int got = snd_pcm_delay(pcm, &delay);
  return got < 0 ? got : delay;
}

void SystemDrop(snd_pcm_t* pcm) {
  QuietHere quiet;
  snd_pcm_drop(pcm);
  snd_pcm_prepare(pcm);
}

void SystemClose(snd_pcm_t* pcm) {
  QuietHere quiet;
  snd_pcm_close(pcm);
}

// Waits on the stop signal alone; true when a stop was asked for.
bool StopWithin(WaveOutDevice* d, int ms) {
  pollfd stop{d->stopSignal, POLLIN, 0};
  return poll(&stop, 1, ms) > 0 || !d->playing.load();
}

// Tells the device what ALSA was given and has heard of it.
void LookAtDelay(WaveOutDevice* d, uint64_t written) {
  long delay = d->alsa->delay(d->pcm);
  if (delay < 0) delay = 0;  // unknown: count what was given as heard
  uint64_t now = written > static_cast<uint64_t>(delay) ? written - static_cast<uint64_t>(delay) : 0;
  {
    std::lock_guard<std::mutex> hold(d->lock);
    d->written = written;
    if (now > d->heard) d->heard = now;  // what has been heard never shrinks, whatever the estimate does
    d->heardAtNs = NowNs();
    d->progress++;
  }
  d->progressed.notify_all();
}

// A PCM that refuses the frames for good: they are let go at the pace they
// would have played, so that the position keeps step with the buffer's read
// point. False when a stop came meanwhile.
bool LetGo(WaveOutDevice* d, uint32_t frames, uint64_t* written) {
  bool stopped = StopWithin(d, static_cast<int>(static_cast<uint64_t>(frames) * 1000 / OUTPUT_RATE));
  *written += frames;
  return !stopped;
}

// Hands the frames to ALSA, waiting for room without ever waiting past a
// stop. Errors of a write or a wait are recovered from; frames the PCM
// refuses even then are let go. Counts them in *written; false when a stop
// came first.
bool WriteToAlsa(WaveOutDevice* d, const uint8_t* frames, uint32_t count, uint64_t* written) {
  uint32_t done = 0;
  while (done < count) {
    if (!d->playing.load()) return false;
    long n = d->alsa->write(d->pcm, frames + static_cast<size_t>(done) * OUTPUT_FRAME_BYTES, count - done);
    if (n == -EAGAIN || n == 0) {  // no room now
      int waited = d->alsa->wait(d->pcm, d->stopSignal, ALSA_WAIT_MS);
      if (waited == 0) return false;
      if (waited > 0) continue;
      n = waited;
    }
    if (n < 0 && d->alsa->recover(d->pcm, static_cast<int>(n)) < 0) return LetGo(d, count - done, written);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
      *written += static_cast<uint64_t>(n);
    }
  }
  return true;
}

// The bytes to take from the looping buffer next: as much as ALSA has room
// for, up to a chunk; a chunk when ALSA cannot say (the write then recovers
// the PCM); 0 when a stop came while waiting for room.
uint32_t RoomInAlsa(WaveOutDevice* d) {
  for (;;) {
    long room = d->alsa->avail(d->pcm);
    if (room < 0 || static_cast<unsigned long>(room) >= ALSA_CHUNK_BYTES / OUTPUT_FRAME_BYTES) return ALSA_CHUNK_BYTES;
    if (room > 0) return static_cast<uint32_t>(room) * OUTPUT_FRAME_BYTES;
    int waited = d->alsa->wait(d->pcm, d->stopSignal, ALSA_WAIT_MS);
    if (waited == 0 || !d->playing.load()) return 0;
    if (waited < 0 && d->alsa->recover(d->pcm, waited) < 0) return ALSA_CHUNK_BYTES;  // the write lets it go
  }
}

// Takes up to `want` bytes of the looping buffer; the bytes taken.
uint32_t TakeChunk(WaveOutDevice* d, uint32_t want) {
  std::lock_guard<std::mutex> hold(d->lock);
  uint32_t have = 0;
  while (have < want) {
    const uint8_t* from = nullptr;
    uint32_t run = TakeBytes(d, want - have, &from);
    if (run == 0) break;
    std::memcpy(d->chunk + have, from, run);
    have += run;
  }
  d->taken += have / OUTPUT_FRAME_BYTES;
  return have;
}

void PlayThroughAlsa(WaveOutDevice* d) {
  snd_lib_error_set_local(QuietAlsa);  // this thread's own, for every ALSA call it makes
  uint64_t written = 0;
  while (d->playing.load()) {
    uint32_t want = RoomInAlsa(d);
    if (want == 0) break;
    uint32_t have = TakeChunk(d, want);
    if (have == 0) {
      if (StopWithin(d, IDLE_WAIT_MS)) break;  // nothing left to play: the buffer's last pass is over
      continue;
    }
    if (!WriteToAlsa(d, d->chunk, have / OUTPUT_FRAME_BYTES, &written)) break;
    LookAtDelay(d, written);
  }
  std::lock_guard<std::mutex> hold(d->lock);
  d->written = written;  // also what a stop broke off, for a pause to count
}

// Ends the device's playing thread, if it has one.
void EndPlayer(WaveOutDevice* d) {
  d->playing.store(false);
  if (d->stopSignal >= 0) {
    uint64_t one = 1;
    if (write(d->stopSignal, &one, sizeof one) < 0) {
    }  // the flag alone ends the thread within ALSA_WAIT_MS
  }
  if (d->player.joinable()) d->player.join();
  if (d->stopSignal >= 0) close(d->stopSignal);
  d->stopSignal = -1;
}

MMRESULT AlsaOpen(WaveOutDevice* d) { return AlsaOpenWith(d, &SYSTEM_ALSA_CALLS); }

// Starts the thread from the buffer's cursor, counting anew what it hands
// to ALSA and what is heard of it; false when the thread cannot be started
// (the system refuses one: std::thread throws, which must not leave the
// player, and the threads' hook refuses it too, as it does CreateThread).
bool StartPlayer(WaveOutDevice* d) {
  {
    std::lock_guard<std::mutex> hold(d->lock);
    d->written = d->heard = d->reported = d->taken = 0;
    d->heardAtNs = NowNs();
  }
  if (!ThreadMayStart()) return false;
  d->stopSignal = eventfd(0, EFD_CLOEXEC);
  d->playing.store(true);
  try {
    d->player = std::thread(PlayThroughAlsa, d);
  } catch (...) {
    d->playing.store(false);
    if (d->stopSignal >= 0) close(d->stopSignal);
    d->stopSignal = -1;
    return false;
  }
  return true;
}

bool AlsaStart(WaveOutDevice* d) {
  EndPlayer(d);  // the thread of a buffer that has finished playing
  {
    std::lock_guard<std::mutex> hold(d->lock);
    d->heardBefore = 0;
  }
  return StartPlayer(d);
}

void AlsaStop(WaveOutDevice* d) {
  if (d->player.joinable()) {
    EndPlayer(d);
    d->alsa->drop(d->pcm);
  }
  std::lock_guard<std::mutex> hold(d->lock);
  d->written = d->heard = d->reported = d->heardBefore = 0;
}

// Ends the thread and drops what ALSA holds, unheard; the buffer's cursor
// goes back over what was taken and not heard, so that play goes on from
// what was heard last.
void AlsaPause(WaveOutDevice* d) {
  if (!d->player.joinable()) return;
  EndPlayer(d);
  long delay = d->alsa->delay(d->pcm);
  d->alsa->drop(d->pcm);
  std::lock_guard<std::mutex> hold(d->lock);
  uint64_t unheardWritten = delay > 0 && static_cast<uint64_t>(delay) < d->written ? static_cast<uint64_t>(delay) : 0;
  uint64_t heard = d->written - unheardWritten;
  uint64_t back = d->taken - heard;  // also what was taken and never written
  if (d->bufferBytes != 0) {
    uint64_t backBytes = back * OUTPUT_FRAME_BYTES % d->bufferBytes;
    d->cursor = static_cast<uint32_t>((d->cursor + d->bufferBytes - backBytes) % d->bufferBytes);
  }
  d->heardBefore += heard;
  d->written = d->heard = d->reported = d->taken = 0;
}

bool AlsaRestart(WaveOutDevice* d) {
  bool playing;
  {
    std::lock_guard<std::mutex> hold(d->lock);
    playing = d->header != nullptr;
  }
  return !playing || StartPlayer(d);
}

void AlsaClose(WaveOutDevice* d) {
  EndPlayer(d);
  d->alsa->close(d->pcm);
}

// The bytes heard so far: the frames heard at the player thread's last look,
// moved on by the time since, never beyond what ALSA was given.
bool AlsaPosition(WaveOutDevice* d, uint32_t* bytes, bool* inMs) {
  uint64_t since = d->heard == 0 ? 0 : (NowNs() - d->heardAtNs) * OUTPUT_RATE / NS_PER_SECOND;
  uint64_t heard = d->heard + since;
  if (heard > d->written) heard = d->written;
  if (heard > d->reported) d->reported = heard;  // an estimate ahead of ALSA's next look is not taken back
  *bytes = static_cast<uint32_t>((d->heardBefore + d->reported) * OUTPUT_FRAME_BYTES);
  *inMs = false;
  return true;
}

// The player's waiter: until the thread has handed ALSA more, or at most
// PROGRESS_WAIT_MS (the thread stalled, or the device is paused).
void AlsaWait(WaveOutDevice* d, std::unique_lock<std::mutex>& hold) {
  d->progressed.wait_for(hold, std::chrono::milliseconds(PROGRESS_WAIT_MS),
                         [d] { return d->wakeAsked || d->progress != d->progressSeen; });
}

}  // namespace

const AlsaCalls SYSTEM_ALSA_CALLS = {SystemOpen, SystemWrite, SystemWait,  SystemRecover,
                                     SystemDelay, SystemAvail, SystemDrop, SystemClose};
const WaveDeviceOps ALSA_DEVICE = {AlsaOpen, AlsaStart, AlsaStop, AlsaPause, AlsaRestart, AlsaPosition, AlsaClose, AlsaWait};

MMRESULT AlsaOpenWith(WaveOutDevice* d, const AlsaCalls* calls) {
  d->alsa = calls;
  d->stopSignal = -1;
  d->startPosition = 0;
  int opened = calls->open(&d->pcm, ALSA_BUFFER_US);
  if (opened == -EBUSY) return MMSYSERR_ALLOCATED;
  return opened < 0 ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
}

/* sdl_play MODULE.xm: plays a module once through on the default sound
 * device through SDL2's audio callback, the engine rendering exactly the
 * frames SDL asks for at the rate the device gives; Ctrl+C stops it early.
 *
 * Thread rules: SDL calls the callback on an audio thread of its own, and
 * the engine takes the calls on one song from one thread at a time. So once
 * the device plays, every other call on the song (here MusicEnded and
 * MusicGetPosition; a seek, a mute or a gain alike) is made between
 * SDL_LockAudioDevice and SDL_UnlockAudioDevice, which keep the callback
 * out. The device opens paused: the callback first runs after
 * SDL_PauseAudioDevice(device, 0), so the song, opened at the device's rate
 * before that, needs no lock until then, and is closed only after
 * SDL_CloseAudioDevice has ended the callbacks for good. */
#include <stdio.h>

#define SDL_MAIN_HANDLED /* main stays the program's own, on Windows too */
#include <SDL.h>
#include <brantwell/engine.h>

enum {
  FRAME_BYTES = 2 * sizeof(int16_t), /* stereo 16-bit */
  BUFFER_FRAMES = 1024,              /* about 23 ms a callback */
  QUIET_CALLS_AFTER_END = 3,         /* the last sound has left SDL's buffers */
  POLL_MS = 50
};

struct Playback {
  MusicSong* song;
  int quietCalls; /* callbacks since the song's end, which fill silence */
};

static void SDLCALL FillBuffer(void* user, Uint8* stream, int bytes) {
  struct Playback* playback = user;
  int32_t wanted = bytes / FRAME_BYTES;
  int32_t got = MusicRender(playback->song, (int16_t*)stream, wanted);
  if (got < wanted) SDL_memset(stream + got * FRAME_BYTES, 0, (size_t)(wanted - got) * FRAME_BYTES);
  if (got == 0) playback->quietCalls++;
}

/* Waits until the song has been played to its end (or Ctrl+C), saying each
 * order as it begins. */
static void PlayToTheEnd(SDL_AudioDeviceID device, struct Playback* playback, int32_t rate) {
  int32_t order = -1;
  for (;;) {
    SDL_Event event;
    MusicPosition at;
    int done;
    while (SDL_PollEvent(&event))
      if (event.type == SDL_QUIT) return;
    SDL_LockAudioDevice(device);
    done = MusicEnded(playback->song) && playback->quietCalls >= QUIET_CALLS_AFTER_END;
    MusicGetPosition(playback->song, &at);
    SDL_UnlockAudioDevice(device);
    if (done) return;
    if (at.order != order) {
      order = at.order;
      printf("order %d (pattern %d), %.1f s\n", (int)at.order, (int)at.pattern, (double)at.frame / rate);
      fflush(stdout);
    }
    SDL_Delay(POLL_MS);
  }
}

int main(int argc, char** argv) {
  struct Playback playback = {NULL, 0};
  SDL_AudioSpec want, have;
  SDL_AudioDeviceID device;
  MusicFailure why;
  MusicFacts facts;
  if (argc != 2) {
    fputs("usage: sdl_play MODULE.xm\n", stderr);
    return 2;
  }
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
    fprintf(stderr, "sdl_play: %s\n", SDL_GetError());
    return 1;
  }
  /* The song's own rate if the device takes it, else the device's. */
  SDL_zero(want);
  want.freq = MUSIC_RATE_DEVICE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = BUFFER_FRAMES;
  want.callback = FillBuffer;
  want.userdata = &playback;
  device = SDL_OpenAudioDevice(NULL, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    fprintf(stderr, "sdl_play: no sound device: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  playback.song = MusicOpen(argv[1], 0, MUSIC_FROM_FILE, have.freq, &why);
  if (playback.song == NULL) {
    fprintf(stderr, "sdl_play: %s: cannot play it: %s\n", argv[1], why.text);
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 1;
  }
  MusicGetFacts(playback.song, &facts);
  printf("Playing \"%s\" at %d Hz, %.1f s once through. Ctrl+C stops.\n", facts.title, have.freq,
         (double)facts.passFrames / facts.rate);
  fflush(stdout);
  SDL_PauseAudioDevice(device, 0);
  PlayToTheEnd(device, &playback, facts.rate);
  SDL_CloseAudioDevice(device);
  MusicClose(playback.song);
  SDL_Quit();
  return 0;
}

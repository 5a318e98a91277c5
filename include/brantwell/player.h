/* Brantwell's XM module player: the whole interface a program needs.
 *
 * Plays one XM module at a time, from a resource, a memory image or a file,
 * through the system's default sound device (wave-out on Windows, ALSA's
 * default PCM on Linux) at 44,100 Hz, 16-bit stereo, on a thread of its own,
 * going back to the song's restart position at its end, until it is stopped:
 *
 *     #include <brantwell/player.h>
 *
 *     const char* why;
 *     if (!MusicStart("song.xm", 0, MUSIC_FROM_FILE)) {
 *       MusicLastFailure(&why);
 *       printf("cannot play it: %s\n", why);
 *     }
 *     getchar();
 *     MusicStop();
 *
 * Link with the library: find_package(Brantwell) and Brantwell::player in
 * CMake, or `pkg-config --cflags --libs brantwell`. The calls are made from
 * one thread of the program, never from two at once. Usable from C and C++.
 * The device's controls for the song MusicStart plays (pause, volume, once
 * through, where it is as heard, a switch that keeps the old song on a
 * refusal) are in brantwell/engine.h.
 *
 * Threads. MusicStart starts one thread of the player's own, which renders
 * the song into a ring of two seconds the device loops over, keeping ahead
 * of what the device has played (on Windows it looks every 2 ms; on Linux
 * it wakes when the device has played on). On Linux the device adds one
 * thread that hands the ring to ALSA (and ALSA's plugins, PulseAudio's say,
 * may start their own). MusicStop asks the player's threads to end and
 * waits for them (a few milliseconds); no call of the program's ever runs
 * on them, and nothing of the player runs after MusicStop returns.
 *
 * Memory. MusicStart allocates the song (its patterns and samples as 16-bit
 * frames, about twice the module's size, with its channels and voices),
 * the device's ring (353,600 bytes) and one mix area (7,088 bytes), and on
 * Linux the device's record (about 18 KB); while the music plays nothing
 * more is allocated. MusicStop gives all of it back.
 *
 * Exiting without MusicStop. The player's threads go on until the process
 * ends: through the program's clean-up (its atexit handlers and static
 * destructors) they render into the player's own records, which nothing
 * there destroys; then the system ends them and closes the device, and the
 * sound stops where it is (perhaps mid-block, with a click). Nothing is
 * written to any file. Call MusicStop first for a clean end, and always
 * before unloading a shared library that holds the player.
 */
#ifndef BRANTWELL_PLAYER_H
#define BRANTWELL_PLAYER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The kind of source, in the low byte of MusicStart's flags, with
 * MUSIC_ONCE beside it (the other bits are ignored). */
enum {
  /* source: the resource's name, or its number as MAKEINTRESOURCE(n) makes
   * it; value: the module instance (HMODULE) holding it, 0 (or
   * GetModuleHandle(0)) for the program's own. The resource's type is
   * RCDATA (10). On Linux the resources are those of the resource script
   * that brantwell_add_resources (in the CMake package) embeds in the
   * program. */
  MUSIC_FROM_RESOURCE = 0,
  /* source: the module's bytes; value: how many there are. The bytes are
   * read before MusicStart returns and may be freed afterwards. */
  MUSIC_FROM_MEMORY = 1,
  /* source: the file's name; value: unused (0). */
  MUSIC_FROM_FILE = 2,
  /* Beside the kind: the song plays once through, then silence until
   * MusicStop (MusicHeard in brantwell/engine.h says when it has been heard
   * to its end). Without it the song goes back to its restart position at
   * its end, for ever. */
  MUSIC_ONCE = 0x100
};

/* Stops whatever plays (to keep the old song playing when the new one is
 * refused, use MusicPlay of brantwell/engine.h), then loads the module from
 * the source and starts playing it. Non-zero once it plays; 0 when the sound device can't be
 * opened, the module is refused (not an XM module the player accepts) or
 * memory runs out, with nothing left allocated or open; also 0 when the
 * playing thread can't be started, and then the device repeats the song's
 * first two seconds until MusicStop. A null source only stops, and the
 * result is then MusicStop's. */
int32_t MusicStart(const void* source, uintptr_t value, uint32_t flags);

/* Stops the music, closes the device and frees the song. Non-zero when a
 * song was playing. */
int32_t MusicStop(void);

/* Why the last MusicStart returned 0: one of the codes below, and when text
 * is not null, *text set to a short English line saying it, e.g. "pattern 3
 * is cut short" (valid until the next call of MusicStart or of this
 * function). MUSIC_OK and "" when it played, only stopped, or nothing was
 * started yet. */
enum {
  MUSIC_OK = 0,
  MUSIC_NO_DEVICE = 1,      /* no sound device can be opened */
  MUSIC_DEVICE_BUSY = 2,    /* the sound device is in use by another program */
  MUSIC_NOT_XM = 3,         /* the source is not an XM module */
  MUSIC_CUT_SHORT = 4,      /* the module ends early; the text says in which part */
  MUSIC_TOO_LARGE = 5,      /* the module holds more than the player does; the text says what */
  MUSIC_OUT_OF_MEMORY = 6,  /* the text says for what */
  MUSIC_READ_FAILED = 7,    /* the source could not be read whole */
  MUSIC_NO_THREAD = 8,      /* the playing thread could not be started */
  MUSIC_NOT_FOUND = 9       /* the file cannot be opened, or there is no such resource */
};
int32_t MusicLastFailure(const char** text);

#ifdef __cplusplus
}
#endif

#endif

/* Brantwell's XM module player as an engine: songs opened without a sound
 * device and rendered into the caller's own buffers, at any rate from 8,000
 * to 192,000 frames a second, with their facts, where they are, an exact
 * seek and the controls a game or a player program needs.
 *
 *     #include <brantwell/engine.h>
 *
 *     MusicFailure why;
 *     MusicSong* song = MusicOpen("song.xm", 0, MUSIC_FROM_FILE, 48000, &why);
 *     if (song == NULL) {
 *       printf("cannot play it: %s\n", why.text);
 *       return 1;
 *     }
 *     int16_t frames[2 * 1024];
 *     int32_t got;
 *     while ((got = MusicRender(song, frames, 1024)) > 0)
 *       feed(frames, got);   // got stereo frames, left first
 *     MusicClose(song);
 *
 * The bytes are the player's own to the bit: at 44,100 Hz a song renders
 * exactly what MusicStart plays and what brantwell-render writes, on every
 * machine and build, whatever the sizes of the calls.
 *
 * Threads: calls on one song are made from one thread at a time (any
 * thread); different songs may be used on different threads at once, each
 * rendering exactly what it renders alone. MusicOpen may be called from
 * several threads at once (the loads take turns). Nothing here blocks
 * except MusicOpen's read of its source, and nothing allocates but
 * MusicOpen.
 *
 * Bad arguments are refused, never a crash: a null song makes every call do
 * nothing and return 0 (or fill its record with zeros); counts below 0 are
 * taken as 0; values outside their ranges are clamped as each call says.
 *
 * The calls come in groups, each in an object of its own in the library, so
 * that a program carries only the groups it calls.
 */
#ifndef BRANTWELL_ENGINE_H
#define BRANTWELL_ENGINE_H

#include <stdint.h>

#include <brantwell/player.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MusicSong MusicSong;

/* Output rates, in stereo frames a second. */
enum {
  MUSIC_RATE_LOWEST = 8000,
  MUSIC_RATE_DEVICE = 44100, /* MusicStart's rate, and 0's */
  MUSIC_RATE_HIGHEST = 192000
};

/* Why an open failed: one of MusicLastFailure's codes and its line, e.g.
 * "pattern 3 is cut short". */
typedef struct MusicFailure {
  int32_t code;
  char text[160];
} MusicFailure;

/* --- Opening and closing ------------------------------------------------ */

/* Loads the module from a source named as MusicStart names it (a resource,
 * a memory image or a file; the low byte of flags), to render at rate
 * frames a second (0 for 44,100; others are clamped to 8,000..192,000), and
 * measures one pass through the song. The song is at its start, set to play
 * once through (MusicSetRepeat). Null when the module is refused or memory
 * runs out, with nothing left allocated; *failure (when not null) then says
 * why, and is MUSIC_OK with "" on success.
 *
 * It allocates the song's records (its patterns and samples as 16-bit
 * frames, about twice the module's size), its channels, voices and one
 * block of mixing (about 70 KB in all beside the song), and while it
 * measures nothing more. A memory image is read before it returns and may
 * be freed then. Measuring costs the sequencer alone for one pass, a few
 * milliseconds for a five-minute song. */
MusicSong* MusicOpen(const void* source, uintptr_t value, uint32_t flags, int32_t rate, MusicFailure* failure);

/* Frees everything of the song. A null song is ignored. */
void MusicClose(MusicSong* song);

/* --- Rendering ----------------------------------------------------------- */

/* Renders up to count stereo frames into frames (2 × count values, left
 * first): 16-bit PCM, or floats with 1.0 at 16-bit full scale (the mix as it
 * is, not clipped: loud songs go beyond -1..1). Returns the frames written:
 * count, or fewer when the song ends (MusicEnded then says so, and later
 * calls return 0). The cost is the mixing of count frames: on one core of
 * the machine it was measured on, about 4 ns a frame for 8-channel songs and
 * 15 ns for a busy 32-channel one (6,000 and 1,500 times real time), the
 * same as MusicStart's own; calls of 64 frames cost about 1 % more a frame
 * than calls of 1,024. */
int32_t MusicRender(MusicSong* song, int16_t* frames, int32_t count);
int32_t MusicRenderFloat(MusicSong* song, float* frames, int32_t count);

/* Non-zero once the song has played as many times as MusicSetRepeat says. */
int32_t MusicEnded(const MusicSong* song);

/* How many times the song plays: 0 once through (the default), n for n
 * more times after the first, -1 (or any value below 0) for ever. The end
 * of a pass is where the song first comes back to a row it has played.
 * Taking effect at once: a song already past its new end ends there. */
void MusicSetRepeat(MusicSong* song, int32_t count);

/* --- Where the song is, and what it is ----------------------------------- */

/* Where the song is at the next frame to render: the tick that frame
 * belongs to. */
typedef struct MusicPosition {
  int32_t order;   /* order position, from 0 */
  int32_t pattern; /* the pattern at that order */
  int32_t row;     /* row of that pattern, from 0 */
  int32_t tick;    /* tick of that row, from 0 */
  int32_t speed;   /* ticks a row */
  int32_t bpm;
  int32_t pass;    /* passes through the song completed, 0 on the first */
  int32_t voices;  /* voices sounding, of at most 64 */
  int32_t channels; /* channels sounding: whose voice, or the one it fades out on, sounds */
  int64_t frame;   /* frames rendered since the start (a seek sets it) */
} MusicPosition;

/* Fills *position (zeros for a null song); non-zero when there was a song. */
int32_t MusicGetPosition(const MusicSong* song, MusicPosition* position);

/* The song's facts, as the file gives them and as the player measured one
 * pass through it. */
typedef struct MusicFacts {
  char title[21];      /* without trailing spaces */
  char tracker[21];
  int32_t version;     /* of the XM format, 0x0104 for 1.04 */
  int32_t channels;    /* played (at most 32) */
  int32_t patterns;
  int32_t instruments;
  int32_t samples;     /* in all the instruments */
  int32_t orders;      /* the song's length in orders as the player takes it:
                          0 to 256 */
  int32_t restart;     /* the order play goes back to at the end, as stored */
  int32_t linear;      /* 1: linear frequency table; 0: Amiga periods */
  int32_t speed;       /* at the start */
  int32_t bpm;
  int32_t rate;        /* the song's output rate */
  int64_t passFrames;  /* one pass through the song, in frames of that rate */
  int64_t loopFrame;   /* where in the pass the second pass goes on from */
  int32_t loopOrder;   /* and its order and row */
  int32_t loopRow;
  int32_t endless;     /* 1 when the song never comes back to a row within
                          30 minutes: passFrames is then those 30 minutes */
  char warning[160];   /* what the file lacks while it loads, e.g. "1 sample
                          cut short, 7560 bytes missing"; "" when whole */
} MusicFacts;

int32_t MusicGetFacts(const MusicSong* song, MusicFacts* facts);

/* One instrument (from 1) and one of its samples (from 1), as loaded. */
typedef struct MusicSampleFacts {
  char name[23];
  int32_t frames;
  int32_t loop;       /* 0 none, 1 forward, 2 ping-pong */
  int32_t loopStart;  /* frames */
  int32_t loopEnd;
  int32_t bits;       /* as stored: 8 or 16 */
  int32_t volume;     /* as stored: 0..64 in files trackers write (more plays louder) */
  int32_t pan;        /* 0..255 */
  int32_t finetune;   /* -128..127, 1/128 semitone */
  int32_t relativeNote;
} MusicSampleFacts;

/* The instrument's name (22 characters at most), or null for a number
 * outside 1..instruments. */
const char* MusicInstrumentName(const MusicSong* song, int32_t instrument);
/* Samples of the instrument; 0 outside 1..instruments. */
int32_t MusicInstrumentSamples(const MusicSong* song, int32_t instrument);
/* Fills *facts; 0 (and zeros) for numbers outside the song. */
int32_t MusicGetSample(const MusicSong* song, int32_t instrument, int32_t sample, MusicSampleFacts* facts);

/* Called from inside the render calls for every tick the render reaches,
 * with the position at the tick's first frame (its tick is the tick's own
 * number); the render works up to a block of 884 frames ahead of what it
 * returns, so the frame may lie a little beyond the frames returned so far.
 * A null watch stops watching. The watch must not call the song's calls. */
typedef void (*MusicTickWatch)(void* user, const MusicPosition* position);
void MusicWatchTicks(MusicSong* song, MusicTickWatch watch, void* user);

/* --- Seeking --------------------------------------------------------------- */

/* Moves to frame `frame` of the song's time line (from the start, all passes
 * counted): rendering then gives exactly the bytes a render from the start
 * gives from that frame on, backwards as forwards. A frame beyond the song's
 * end (as MusicSetRepeat sets it) ends the song, and one beyond 24 hours
 * is taken as 24 hours. Returns the frame reached.
 * The cost is the sequencer's and the voices' bookkeeping from the start
 * (backwards) or from here (forwards), mixing nothing but the block it lands
 * in: about a fifth of rendering the same stretch (9 ms for five minutes of
 * an 8-channel song). */
int64_t MusicSeekFrame(MusicSong* song, int64_t frame);

/* The same at a time in seconds, to the frame at or before it. */
int64_t MusicSeekSeconds(MusicSong* song, double seconds);

/* Moves to the first frame of row `row` of order `order`, as the song
 * reaches it from its start, and returns that frame. A row the song never
 * plays from its start (within its end, or within 30 minutes for endless
 * songs) is played as a jump there from the start would: the song is put at
 * its start, then the position moves there, and the frame counter starts
 * again at 0, which it returns (a row reached from the start returns 0 only
 * when it is order 0, row 0, where every song begins). Returns -1, changing
 * nothing, for an order or row outside the song. */
int64_t MusicSeekOrder(MusicSong* song, int32_t order, int32_t row);

/* --- Controls -------------------------------------------------------------- */

/* Channels (from 0) whose bits are set in `muted` are not heard, from the
 * next block the render mixes (what is mixed ahead, at most 884 frames, is
 * heard as it was); a solo is every bit but the channel's. The voices go on
 * as before, silently, so unmuting brings each back exactly where it would
 * be. Costs nothing. */
void MusicMuteChannels(MusicSong* song, uint32_t muted);

/* A gain for the whole mix, as a factor (1.0 as the song is; 0 to 16,
 * clamped), and the stereo separation in percent: 0 mono, 100 the song's
 * own image, up to 200 wider. Applied to the mix in floats before its
 * conversion to 16 bits; at 1.0 and 100 (the defaults) the bytes are the
 * song's own and nothing is spent. Otherwise a few operations a frame. */
void MusicSetGain(MusicSong* song, float gain);
void MusicSetStereo(MusicSong* song, int32_t percent);

/* --- Playing a song on the sound device ----------------------------------- */

/* Plays the song on the default sound device, as MusicStart plays (at
 * 44,100 Hz: the song must be opened at that rate), from where the song is
 * and as its repeat count says, on a thread of its own; silence follows its
 * end until MusicStop. Stops whatever plays first. The song is the player's
 * from this call on, whatever it returns: MusicStop closes it (and so does
 * this call when it cannot play). Non-zero once it plays; 0, with
 * MusicLastFailure saying why, when the device cannot be opened, memory runs
 * out or the thread cannot start. It allocates the device ring (353,600
 * bytes) and renders its first two seconds before it returns. */
int32_t MusicStartSong(MusicSong* song);

/* The song the device plays, for any call of this header (a seek, a mute, a
 * gain): the streaming thread waits until MusicUnlockSong, which has what is
 * not heard yet rendered again (heard within 100 ms); keep the time
 * between the two short, since the device plays on from what is rendered
 * (two seconds). MusicHeard, MusicSetVolume and MusicPause work while it
 * is held; a second MusicLockSong gives the same song, and one
 * MusicUnlockSong gives it back. Null when no song of MusicStartSong plays.
 * Calls from one thread at a time. */
MusicSong* MusicLockSong(void);
void MusicUnlockSong(void);

/* Loads the module (as MusicStart names it) while whatever plays goes on,
 * and only once it has loaded stops that and plays the new one on the device
 * through MusicStartSong: on a refusal the old song keeps playing, without a
 * gap. Loops for ever, as MusicStart does, unless flags has MUSIC_ONCE: then
 * it plays once through, then silence (MusicHeard says when it has been
 * heard to its end). Non-zero once it plays; 0 with MusicLastFailure saying
 * why. The song can be reached with MusicLockSong. */
int32_t MusicPlay(const void* source, uintptr_t value, uint32_t flags);

/* Pauses the device where it is (non-zero) or lets it play on (0); for
 * MusicStart's songs too. Non-zero when the device did it. */
int32_t MusicPause(int32_t paused);

/* The volume of the song MusicStartSong or MusicPlay plays, 0 to 100 %
 * (clamped), reached over fadeMs milliseconds (0 at once) in steps of a
 * block (20 ms), heard within 100 ms of the call: what is not heard yet
 * is rendered again. At 100 % (the start) the bytes are the song's own.
 * Non-zero when such a song plays. */
int32_t MusicSetVolume(int32_t percent, int32_t fadeMs);

/* Where the song of MusicStartSong is as heard: the position of the block
 * the device plays (about 20 ms long) with the frame heard (where a device
 * runs ahead of the rendering, as a null device does, the position of the
 * last block rendered with the frame counted on by the device). Returns
 * MUSIC_HEARD_PLAYING, MUSIC_HEARD_TO_THE_END once the device has played
 * the song's last frame, or 0 (and zeros) when no such song plays. */
enum { MUSIC_HEARD_PLAYING = 1, MUSIC_HEARD_TO_THE_END = 2 };
int32_t MusicHeard(MusicPosition* heard);

#ifdef __cplusplus
}
#endif

#endif

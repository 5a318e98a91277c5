/* render_wav MODULE.xm OUT.wav [RATE]: renders a module once through into a
 * 16-bit stereo WAV file at RATE frames a second (44,100 when not given),
 * through the engine alone: no sound device, no thread. At 44,100 Hz the
 * file holds the bytes brantwell-render writes for the module. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <brantwell/engine.h>

enum {
  FRAMES_A_CALL = 4096,
  CHANNELS = 2,
  SAMPLE_BYTES = 2,
  FRAME_BYTES = CHANNELS * SAMPLE_BYTES,
  HEADER_BYTES = 44,
  EXIT_USAGE = 2
};

static void Put16(unsigned char* at, uint32_t value) {
  at[0] = (unsigned char)(value & 0xFF);
  at[1] = (unsigned char)(value >> 8 & 0xFF);
}

static void Put32(unsigned char* at, uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

/* The RIFF header of a PCM file of `frames` stereo 16-bit frames. */
static void WavHeader(unsigned char header[HEADER_BYTES], uint32_t rate, uint32_t frames) {
  uint32_t data = frames * FRAME_BYTES;
  memcpy(header, "RIFF", 4);
  Put32(header + 4, HEADER_BYTES - 8 + data);
  memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16); /* the fmt chunk's size */
  Put16(header + 20, 1);  /* PCM */
  Put16(header + 22, CHANNELS);
  Put32(header + 24, rate);
  Put32(header + 28, rate * FRAME_BYTES);
  Put16(header + 32, FRAME_BYTES);
  Put16(header + 34, 8 * SAMPLE_BYTES);
  memcpy(header + 36, "data", 4);
  Put32(header + 40, data);
}

/* Writes the frames little-endian, whatever the machine's byte order. */
static int WriteFrames(FILE* file, const int16_t* frames, int32_t count) {
  unsigned char bytes[FRAMES_A_CALL * FRAME_BYTES];
  int32_t i;
  for (i = 0; i < CHANNELS * count; i++) Put16(bytes + SAMPLE_BYTES * i, (uint16_t)frames[i]);
  return fwrite(bytes, FRAME_BYTES, (size_t)count, file) == (size_t)count;
}

/* Renders the song into the open file after a header of no length, then
 * writes the header again with the length: the frames written, or -1. */
static long Render(MusicSong* song, FILE* file, int64_t most) {
  unsigned char header[HEADER_BYTES];
  MusicFacts facts;
  int16_t frames[FRAMES_A_CALL * CHANNELS];
  int64_t written = 0;
  int32_t got;
  MusicGetFacts(song, &facts);
  WavHeader(header, (uint32_t)facts.rate, 0);
  if (fwrite(header, 1, HEADER_BYTES, file) != HEADER_BYTES) return -1;
  while (written < most) {
    int32_t ask = most - written < FRAMES_A_CALL ? (int32_t)(most - written) : FRAMES_A_CALL;
    got = MusicRender(song, frames, ask);
    if (got == 0) break; /* the song has ended */
    if (!WriteFrames(file, frames, got)) return -1;
    written += got;
  }
  WavHeader(header, (uint32_t)facts.rate, (uint32_t)written);
  if (fseek(file, 0, SEEK_SET) != 0 || fwrite(header, 1, HEADER_BYTES, file) != HEADER_BYTES) return -1;
  return (long)written;
}

int main(int argc, char** argv) {
  MusicFailure why;
  MusicSong* song;
  MusicFacts facts;
  FILE* file;
  long frames;
  char* end = NULL;
  long rate = argc == 4 ? strtol(argv[3], &end, 10) : 0;
  if (argc < 3 || argc > 4 || (end != NULL && (*end != '\0' || rate < MUSIC_RATE_LOWEST || rate > MUSIC_RATE_HIGHEST))) {
    fprintf(stderr, "usage: render_wav MODULE.xm OUT.wav [RATE]   (RATE from %d to %d, 44100 when not given)\n",
            MUSIC_RATE_LOWEST, MUSIC_RATE_HIGHEST);
    return EXIT_USAGE;
  }
  song = MusicOpen(argv[1], 0, MUSIC_FROM_FILE, (int32_t)rate, &why);
  if (song == NULL) {
    fprintf(stderr, "render_wav: %s: cannot play it: %s\n", argv[1], why.text);
    return 1;
  }
  file = fopen(argv[2], "wb");
  if (file == NULL) {
    fprintf(stderr, "render_wav: cannot write %s\n", argv[2]);
    MusicClose(song);
    return 1;
  }
  /* Once through (MusicOpen sets no repeat), and at most the pass the open
   * measured, which for a song that never comes back is its first 30 minutes. */
  MusicGetFacts(song, &facts);
  frames = Render(song, file, facts.passFrames);
  MusicClose(song);
  if (fclose(file) != 0 || frames < 0) {
    fprintf(stderr, "render_wav: cannot write %s\n", argv[2]);
    remove(argv[2]);
    return 1;
  }
  printf("%s: %ld frames at %ld Hz, %.1f s\n", argv[2], frames, (long)facts.rate, (double)frames / facts.rate);
  return 0;
}

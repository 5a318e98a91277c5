// MusicLastFailure: the text of why the last start failed. An object of its
// own, so that a program that never asks does not link the loader's
// refusal texts and the C library's formatting.
#include <brantwell/player.h>

#include <cinttypes>
#include <cstdio>

#include "player/output_stream.h"
#include "player/player_control.h"

namespace {

constexpr size_t FAILURE_TEXT_BYTES = 160;
char failureText[FAILURE_TEXT_BYTES];

void DescribeStartFailure(char* text, size_t size) {
  switch (startFailure.code) {
    case MUSIC_OK: text[0] = '\0'; break;
    case MUSIC_NO_DEVICE: std::snprintf(text, size, "no sound device can be opened"); break;
    case MUSIC_DEVICE_BUSY: std::snprintf(text, size, "the sound device is in use"); break;
    case MUSIC_NO_THREAD: std::snprintf(text, size, "the playing thread cannot be started"); break;
    case MUSIC_NOT_FOUND: std::snprintf(text, size, "the file cannot be opened, or there is no such resource"); break;
    default:
      if (startFailure.text != nullptr) std::snprintf(text, size, "%s", startFailure.text);
      else if (startFailure.load.reason != LOAD_NOT_RUN) DescribeLoadFailure(&startFailure.load, text, size);
      else if (startFailure.device)
        std::snprintf(text, size, "out of memory for the sound device");
      else
        std::snprintf(text, size, "out of memory for the output buffers (%" PRIu32 " bytes)",
                      RING_BYTES + MIX_BUFFER_BYTES);
      break;
  }
}

}  // namespace

int32_t MusicLastFailure(const char** text) {
  if (text != nullptr) {
    DescribeStartFailure(failureText, sizeof failureText);
    *text = failureText;
  }
  return startFailure.code;
}

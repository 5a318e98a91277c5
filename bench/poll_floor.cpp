// poll_floor: does nothing but what the stream thread's poll does when there
// is no block to render, Sleep(POLL_MS) over and over, until it is ended.
// tools/scripts/play-cpu runs it beside a playing song: the CPU it takes is what the
// poll alone costs on this machine, so that what the player adds to it can be
// told apart from what the system charges for each wake-up.
#include "platform/platform.h"
#include "player/output_stream.h"

int main() {
  while (true) Sleep(POLL_MS);
}

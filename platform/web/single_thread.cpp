// A page's WebAssembly runs on one thread (the page's, or its audio
// worklet's): the player's waits for another thread (MusicOpen's turn among
// loads) never find one busy, so there is nothing to wait for.
#include "platform/system/win_api.h"

void Sleep(DWORD) {}

// Putting a song's samples back as loaded, for a play that starts again on a
// song already played (the programs that load a song for each play never
// need it, and leave this object out).
#include <cstring>

#include "song/song_records.h"

void RestoreLoadedSamples(SongRecord* song) {
  std::memset(&song->blank, 0, sizeof song->blank);
  if (song->instruments == nullptr) return;
  for (int i = 0; i < song->instrumentCount; i++) {
    InstrumentRecord* instrument = &song->instruments[i];
    for (int slot = 0; slot < instrument->sampleCount && slot < MAX_INSTRUMENT_SAMPLES; slot++) {
      SampleRecord* sample = instrument->samples[slot];
      if (sample != nullptr && sample != &blankSample) sample->finetune = sample->fileFinetune;
    }
  }
}

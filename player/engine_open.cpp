// Opening and closing the engine's songs: the load (one at a time, since the
// loader and the sources keep their state in one place), the names, the
// facts, and one pass measured before the song plays.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "player/engine_song.h"
#include "player/load_code.h"
#include "player/module_names.h"
#include "player/song_load.h"
#include "player/song_sources.h"
#include "sequencer/play_record.h"
#include "song/load_failure.h"

namespace {

constexpr int32_t MIDDLE_LOOP = 1;
constexpr int32_t PINGPONG_LOOP = 2;
constexpr DWORD LOAD_TURN_MS = 1;

// The loads take turns: the loader, the current source and their failure
// records are one of each.
std::atomic<int32_t> loading;

void TakeLoadTurn() {
  while (loading.exchange(1, std::memory_order_acquire) != 0) Sleep(LOAD_TURN_MS);
}

void GiveLoadTurn() { loading.store(0, std::memory_order_release); }

void Fail(MusicFailure* failure, int32_t code, const LoadFailure* load) {
  if (failure == nullptr) return;
  failure->code = code;
  failure->text[0] = '\0';
  if (code == MUSIC_NOT_FOUND)
    std::snprintf(failure->text, sizeof failure->text, "the file cannot be opened, or there is no such resource");
  else if (load != nullptr)
    DescribeLoadFailure(load, failure->text, sizeof failure->text);
  else
    std::snprintf(failure->text, sizeof failure->text, "out of memory for the song's player (%u bytes)",
                  static_cast<unsigned>(sizeof(MusicSong)));
}

int32_t ClampedRate(int32_t rate) {
  if (rate == 0) return MUSIC_RATE_DEVICE;
  return rate < MUSIC_RATE_LOWEST ? MUSIC_RATE_LOWEST : rate > MUSIC_RATE_HIGHEST ? MUSIC_RATE_HIGHEST : rate;
}

int32_t SampleTotal(const SongRecord* song) {
  int32_t total = 0;
  for (int32_t i = 0; i < song->instrumentCount; i++) total += song->instruments[i].sampleCount;
  return total;
}

void DescribeSample(const SampleRecord* s, MusicSampleFacts* facts) {
  facts->bits = 8;  // as stored, which the names' reading tells where the file holds it
  facts->frames = static_cast<int32_t>(s->length);
  facts->loop = s->loopKind == LOOP_FORWARD ? MIDDLE_LOOP : s->loopKind == LOOP_PINGPONG ? PINGPONG_LOOP : 0;
  facts->loopStart = facts->loop != 0 ? static_cast<int32_t>(s->loopStart) : 0;
  facts->loopEnd = facts->loop != 0 ? static_cast<int32_t>(s->loopStart + s->loopLength) : 0;
  facts->volume = s->volume;
  facts->pan = static_cast<int32_t>(s->pan);
  facts->finetune = s->fileFinetune;
  facts->relativeNote = s->relativeNote;
}

// The song's facts from its records; the names are read from the source.
bool TakeFacts(MusicSong* m, int32_t rate) {
  const SongRecord* song = m->song;
  MusicFacts* f = &m->facts;
  f->channels = song->channelCount;
  f->patterns = song->patternSlotCount;
  f->instruments = song->instrumentCount;
  f->samples = SampleTotal(song);
  // The orders as the player takes them (a length beyond 32,767 reads as
  // below 0: no order of the song plays); the other numbers as the file
  // holds them, 16 bits without a sign.
  int32_t orders = song->songLength;
  f->orders = orders < 0 ? 0 : orders < ORDER_TABLE_SIZE ? orders : ORDER_TABLE_SIZE;
  f->restart = static_cast<uint16_t>(song->restartPosition);
  f->linear = (song->flags & SONG_LINEAR_FREQ) != 0;
  f->speed = static_cast<uint16_t>(song->defaultSpeed);
  f->bpm = static_cast<uint16_t>(song->defaultBpm);
  f->rate = rate;
  DescribeLoadShortfall(&loadShortfall, song->instrumentCount, f->warning, sizeof f->warning);
  m->instruments = static_cast<InstrumentFacts*>(LocalAlloc(LMEM_ZEROINIT, sizeof(InstrumentFacts) * (f->instruments + 1)));
  m->samples = static_cast<MusicSampleFacts*>(LocalAlloc(LMEM_ZEROINIT, sizeof(MusicSampleFacts) * (f->samples + 1)));
  if (m->instruments == nullptr || m->samples == nullptr) return false;
  int32_t next = 0;
  for (int32_t i = 0; i < song->instrumentCount; i++) {
    const InstrumentRecord& instrument = song->instruments[i];
    m->instruments[i].firstSample = next;
    m->instruments[i].samples = instrument.sampleCount;
    for (int32_t s = 0; s < instrument.sampleCount; s++) DescribeSample(instrument.samples[s], &m->samples[next + s]);
    next += instrument.sampleCount;
  }
  return true;
}

void Release(MusicSong* m) {
  if (m == nullptr) return;
  ReleaseSong(m->song);
  LocalFree(m->instruments);
  LocalFree(m->samples);
  LocalFree(m);
}

// Loads the song into m (the load's turn taken): false, said in failure,
// when it is refused or memory runs out.
bool Load(MusicSong* m, const void* source, uintptr_t value, uint32_t flags, int32_t rate, MusicFailure* failure) {
  SetupSource(value, flags);
  loadFailure.reason = LOAD_NOT_RUN;  // stays so when no record could be taken to load into
  m->song = LoadSong(source);
  if (m->song == nullptr) {
    LoadFailure why = loadFailure;
    int32_t code = PublicLoadCode(&why);
    Fail(failure, code, &why);
    return false;
  }
  if (!TakeFacts(m, rate)) {
    LoadFailure why{REFUSED_OUT_OF_MEMORY, QUANTITY_NONE, -1, 0, -1, sizeof(MusicSampleFacts) * m->facts.samples};
    Fail(failure, MUSIC_OUT_OF_MEMORY, &why);
    return false;
  }
  sourceOps.Open(source);  // the names, which the loader passed over
  ReadModuleNames(m->song, &m->facts, m->instruments, m->samples);
  sourceOps.Close();
  return true;
}

void Measure(MusicSong* m) {
  PassLength pass = MeasurePass(m->song, PASS_CAP_SECONDS * m->facts.rate, &m->watch);
  m->facts.passFrames = pass.frames;
  m->facts.loopFrame = pass.loopFrame;
  m->facts.loopOrder = pass.loopOrder;
  m->facts.loopRow = pass.loopRow;
  m->facts.endless = pass.capped;
}

}  // namespace

MusicSong* MusicOpen(const void* source, uintptr_t value, uint32_t flags, int32_t rate, MusicFailure* failure) {
  if (failure != nullptr) *failure = MusicFailure{MUSIC_OK, ""};
  MusicSong* m = static_cast<MusicSong*>(LocalAlloc(LMEM_ZEROINIT, sizeof(MusicSong)));
  if (m == nullptr) {
    Fail(failure, MUSIC_OUT_OF_MEMORY, nullptr);
    return nullptr;
  }
  if (source == nullptr) {
    Fail(failure, MUSIC_NOT_FOUND, nullptr);
    Release(m);
    return nullptr;
  }
  rate = ClampedRate(rate);
  TakeLoadTurn();
  bool loaded = Load(m, source, value, flags, rate, failure);
  GiveLoadTurn();
  if (!loaded) {
    Release(m);
    return nullptr;
  }
  m->song->outputRate = static_cast<uint32_t>(rate);
  m->jumpOrder = -1;
  m->gain = 1.0f;
  m->stereo = 100;
  m->stereoFactor = 1.0f;
  Measure(m);
  RewindEngineSong(m);
  return m;
}

void MusicClose(MusicSong* song) { Release(song); }

// The names of a module the loader has just accepted, read through the
// current source (opened again after the load): the song's own record holds
// none of them.
#pragma once

#include "player/engine_song.h"

// Fills the facts' title, tracker and version, each instrument's name and
// each sample's name and stored width (samples[instruments[i].firstSample +
// s]), as far as the module holds them; what it lacks stays empty.
void ReadModuleNames(const SongRecord* song, MusicFacts* facts, InstrumentFacts* instruments,
                     MusicSampleFacts* samples);

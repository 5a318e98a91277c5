// The state a song starts playing from.
#pragma once

#include "song/song_records.h"

// BPM a song plays at when its header gives none (0 or less).
constexpr int32_t FALLBACK_BPM = 125;

// Zeroes all channels and voices of the play, numbers the voices, gives
// each a step of one frame, puts channel j on voice j for j below
// `channels`, and sets the ramps' length for the output rate.
void ResetChannelsAndVoices(PlayRecord* play, int channels, uint32_t outputRate);

// Zeroes the song's channels and voices (channel j on voice j for every
// channel of the song), sets the song's play position to order 0, row 0,
// tick 0, its speed, global volume (and its slide's memory) and tick length.
void PreparePlay(SongRecord* song);

// PreparePlay for a song that may have played before: its samples go back
// as loaded first (RestoreLoadedSamples), so that the play sounds as the
// first one did. A play of a freshly loaded song needs only PreparePlay.
void PrepareReplay(SongRecord* song);

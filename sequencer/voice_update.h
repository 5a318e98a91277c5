// The hand-over from a channel to its voices: the sequencer's one way of
// changing what the mixer plays.
#pragma once

#include "sequencer/track_channel.h"

// Carries the channel's pending changes (its update flags) into its voice:
// a note start (moving to the twin while the voice still sounds), target
// gains from volume and pan, the step from the period, a rewind. sample is
// the sample the sequencer found for the channel on this tick.
void VoiceUpdate(TrackChannel* channel, const SampleRecord* sample, const SongRecord* song);

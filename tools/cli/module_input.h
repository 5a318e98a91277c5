// The module a tool is given: a file, or with "-" standard input, read whole
// into memory for the player's memory source, as a FIFO or any other file
// that is not a regular one is (its bytes come only once); and the song opened from it
// with the engine, with the one-line reason when it can't be: the file
// cannot be opened or read, or the loader refuses what it holds.
#pragma once

#include <brantwell/engine.h>

#include <cstdint>

struct ModuleInput {
  const char* shown;   // the name messages give it
  const void* source;  // as MusicStart takes it, with value and kind
  uintptr_t value;
  uint32_t kind;       // MUSIC_FROM_FILE or MUSIC_FROM_MEMORY
};

// Whether the argument names standard input.
bool IsStandardInput(const char* path);

// Makes the input ready (standard input is read once, whatever the number of
// "-": each is the same bytes); EXIT_DONE, or the exit code with the reason
// said on stderr (a directory is said to be one).
int OpenModuleInput(const char* tool, const char* path, ModuleInput* input);

// Opens the input as a song of the engine at rate frames a second (0 for
// 44,100) into *song; EXIT_DONE, or EXIT_REFUSED with "TOOL: NAME: REASON"
// said on stderr.
int OpenModuleSong(const char* tool, const ModuleInput& input, int32_t rate, MusicSong** song);

// Says what the file lacks, as the loader found it, when it lacks anything
// (instruments left blank, samples cut short): "TOOL: NAME: warning: ..." on
// stderr.
void WarnOfShortfall(const char* tool, const ModuleInput& input, const MusicFacts& facts);

// The module a tool is given: a file, or with "-" standard input, read whole
// into memory for the player's memory source. Loading it, with the one-line
// reason when it can't be: the file cannot be opened or read, or the loader
// refuses what it holds.
#pragma once

#include <cstdint>

#include "player/tool_access.h"

struct ModuleInput {
  const char* shown;   // the name messages give it
  const void* source;  // as MusicStart takes it, with value and kind
  uintptr_t value;
  uint32_t kind;       // MUSIC_FROM_FILE or MUSIC_FROM_MEMORY
};

// Whether the argument names standard input.
bool IsStandardInput(const char* path);

// Makes the input ready (standard input is read once, whatever the number of
// "-"); EXIT_DONE, or the exit code with the reason said on stderr.
int OpenModuleInput(const char* tool, const char* path, ModuleInput* input);

// Loads the input into *song; EXIT_DONE, or the exit code, said.
int LoadModuleInput(const char* tool, const ModuleInput& input, SongRecord** song);

// Both of the above for a file (or "-"): EXIT_DONE with *song, or the code, said.
int LoadModuleFile(const char* tool, const char* path, SongRecord** song);

// "TOOL: NAME: REASON" on stderr for the load just refused.
void ComplainRefused(const char* tool, const char* shown);

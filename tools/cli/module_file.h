// Loading a module file for a tool, with the one-line reason when it can't
// be: the file cannot be opened, or the loader refuses what it holds.
#pragma once

#include <cstdio>

#include "player/tool_access.h"
#include "tools/cli/exit_codes.h"

// The file opens and reads (a folder opens on some systems, but does not read).
inline bool ModuleFileOpens(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  bool reads = !(std::fgetc(file) == EOF && std::ferror(file));
  std::fclose(file);
  return reads;
}

// "TOOL: PATH: REASON" on stderr for the load just refused.
inline void ComplainRefused(const char* tool, const char* path) {
  const LoadFailure* failure = ToolLoadFailure();
  char reason[160];
  DescribeLoadFailure(failure, reason, sizeof reason);
  if (failure->reason == REFUSED_NONE || failure->reason == LOAD_NOT_RUN)
    std::snprintf(reason, sizeof reason, "out of memory");
  std::fprintf(stderr, "%s: %s: %s\n", tool, path, reason);
}

// Loads the module at path into *song; EXIT_DONE, or the exit code with the
// reason said on stderr.
inline int LoadModuleFile(const char* tool, const char* path, SongRecord** song) {
  *song = nullptr;
  if (!ModuleFileOpens(path)) {
    std::fprintf(stderr, "%s: %s: cannot open the file\n", tool, path);
    return EXIT_FILE;
  }
  *song = ToolLoadSong(path, 0, MUSIC_FROM_FILE);
  if (*song != nullptr) return EXIT_DONE;
  ComplainRefused(tool, path);
  return EXIT_REFUSED;
}

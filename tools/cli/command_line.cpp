#include "tools/cli/command_line.h"

#include <cstdio>
#include <cstring>

#ifndef BRANTWELL_VERSION
#error "the build passes the project's version as BRANTWELL_VERSION"
#endif

namespace {

bool Is(const char* argument, const char* name) { return std::strcmp(argument, name) == 0; }

}  // namespace

bool AnsweredHelpOrVersion(int argc, char** argv, const ToolText& tool) {
  for (int i = 1; i < argc; i++) {
    if (Is(argv[i], "--help") || Is(argv[i], "-h")) {
      std::printf("%s\n%s", tool.usage, tool.details);
      std::fflush(stdout);
      return true;
    }
    if (Is(argv[i], "--version")) {
      std::printf("%s %s\n", tool.name, BRANTWELL_VERSION);
      std::fflush(stdout);
      return true;
    }
  }
  return false;
}

bool IsOption(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

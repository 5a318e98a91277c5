// What the command-line tools do alike, as their peers do: --help (or -h)
// prints the usage and what the tool does to standard output, and --version
// prints the tool's name and the project's version; either then ends the
// tool with exit code 0, whatever else is on the command line. A wrong
// command line is each tool's own to find: it prints the usage to standard
// error and exits with code 2.
#pragma once

struct ToolText {
  const char* name;     // "brantwell-render"
  const char* usage;    // "usage: brantwell-render MODULE.xm -o OUT.wav ..."
  const char* details;  // what the tool does and what each option means
};

// True once the answer to --help or --version, the first of them on the
// command line, is printed; false when neither is asked for.
bool AnsweredHelpOrVersion(int argc, char** argv, const ToolText& tool);

// An argument in the form of an option: a dash and more ("-" alone is not).
bool IsOption(const char* argument);

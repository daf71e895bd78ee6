// Reading the command line into the run's settings.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/game_size.h"

namespace kvl::launcher {

// What the start-up keeps only while it runs; the rest goes into kvl::config() and the switches.
struct StartupOptions {
  std::string dataFolder;
  std::string playEdition;  // us, eur, us-pc or eur-pc
  std::string packsFolder;
  std::string languageName;  // canonical
  std::string languageRoot;
  std::vector<std::string> importPaths;
  bool verify = false;
  std::string gameAppTest;
  int startPreset = 10;
  ui::GameSize startSize;  // 0 x 0 unless --resolution names an exact size
  int shapeWidth = 16;
  int shapeHeight = 9;
  bool gameGiven = false;
  bool rendererGiven = false;
  bool resolutionGiven = false;
  bool shapeGiven = false;
};

// ParseCommandLine's answer when the run goes on.
constexpr int kGoOn = -1;

// Reads argv[1..] into `out`, kvl::config() and the run-wide switches. Answers kGoOn, or the exit
// code (0 after the usage text for -h and --help, 2 for a bad option). An option that wants a value
// and has none ends the process with exit code 2.
int ParseCommandLine(int argc, char** argv, StartupOptions& out);

// Reads the command line as ParseCommandLine does but keeps nothing of it, so that a refused one ends
// the run before anything (the log, the per-user folder) is made: kGoOn when it would be taken, else
// the exit code after the refusal's line and, for an unknown option or a missing value, the usage text.
int CheckCommandLine(int argc, char** argv);

// Whether an option takes the next argument as its value.
bool TakesValue(const char* option);

// The usage text: to standard output when it was asked for (--help), to standard error after a
// bad option.
void PrintUsage(std::FILE* to, const char* programName);

}  // namespace kvl::launcher

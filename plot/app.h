// Start-up shared by both programs: the command line (--script, --snapshots,
// --help, --version, then the program's own arguments) and the choice of
// front end.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "plot/platform.h"

namespace korb::plot {

struct AppInfo {
  std::string name;     // program name as typed
  std::string version;
  std::string usage;    // the usage text, without a final newline
  std::string about;    // one paragraph for --help
  int maxArguments = 0; // program arguments after the options
};

struct Options {
  std::string script;     // empty: windowed; "-": standard input
  std::string snapshots;  // folder for PNG pictures in scripted mode
  std::vector<std::string> arguments;
};

// Parses the command line. Returns an exit status when the program should
// end at once (--help, --version: 0; a bad option: 2, usage on `err`).
std::optional<int> parseOptions(const AppInfo& info, int argc, char** argv, Options& opts,
                                std::ostream& out, std::ostream& err);

// Runs the program with the front end the options ask for; returns the
// process exit status. A scripted run ends the process itself with that
// status once its output is written (see app.cpp).
int runApp(const Program& program, const Options& opts, int argc, char** argv);

}  // namespace korb::plot

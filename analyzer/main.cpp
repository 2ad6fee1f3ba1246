/*
 * Parses the command line, allocates one analyzer state object and hands it to the plot framework
 * through two callbacks, one for the initial settings and one for the session itself. Both
 * callbacks work on that same object, which main owns.
 */
#include <iostream>

#include "analyzer/analyzer.h"
#include "base/team.h"
#include "plot/app.h"

int main(int argc, char** argv) {
  using namespace korb;
  plot::AppInfo info{
      "korb-qel04", "0.1.0",
      "Usage: korb-qel04 [--script FILE] [--snapshots DIR] [pair-list-file]\n"
      "       korb-qel04 --help | --version",
      "korb-qel04: pair-correlation analyzer for MD snapshots, pair-distance histograms,\n"
      "Monte Carlo and MicroAVS position files. Without --script it opens its window;\n"
      "with --script FILE (- for standard input) it runs the session script headless,\n"
      "writing the main window's records to standard output; --snapshots DIR saves\n"
      "every graph window as a PNG file.",
      1};
  plot::Options opts;
  // A status here becomes the exit code, before any table is allocated.
  if (auto status = plot::parseOptions(info, argc, argv, opts, std::cout, std::cerr))
    return *status;

  korb::team::prepare(2);
  // The tables are large (atom positions, histograms): keep them off the stack.
  auto state = std::make_unique<analyzer::Analyzer>();
  // The callbacks hold state and opts by reference, so both must outlive runApp.
  plot::Program program{
      "korb-qel04",
      [&](plot::Platform& p) { return analyzer::initialSettings(p, *state); },
      [&](plot::Platform& p) { analyzer::mainProgram(p, *state, opts.arguments); },
  };
  return plot::runApp(program, opts, argc, argv);
}

/*
 * Parses the command line, builds the viewer state on the heap and hands both over to
 * plot::runApp, which receives the interactive session as a callback. When parseOptions yields a
 * status, main returns it at once, before the thread team is prepared or the large tables are
 * allocated.
 */
#include <iostream>

#include "base/team.h"
#include "plot/app.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  using namespace korb;
  plot::AppInfo info{
      "talvo2", "0.1.0",
      "Usage: talvo2 [--script FILE] [--snapshots DIR]\n"
      "       talvo2 --help | --version",
      "talvo2 (TALVO2): MD history viewer. Start it in a run's folder holding file05.dat,\n"
      "file07.dat and file09v.dat: it shows the run summary, then a text menu; each pass\n"
      "plots a group of quantities against time and offers to save it as history1.dat ..\n"
      "history9.dat. Without --script it opens its window; with --script FILE (- for\n"
      "standard input) it runs the session script headless, writing the main window's\n"
      "records to standard output; --snapshots DIR saves every graph window as a PNG file.",
      0};
  plot::Options opts;
  if (auto status = plot::parseOptions(info, argc, argv, opts, std::cout, std::cerr))
    return *status;

  // The history read, the statistics and the curves use a second thread.
  team::prepare(2);
  // The history tables hold a million records: keep them off the stack.
  auto viewer = std::make_unique<viewer::Viewer>();
  // The session callback captures viewer by reference, so the unique_ptr must outlive runApp; as a
  // local of main it does.
  plot::Program program{
      "talvo2",
      [](plot::Platform&) { return true; },
      [&](plot::Platform& p) { viewer::mainProgram(p, *viewer); },
  };
  return plot::runApp(program, opts, argc, argv);
}

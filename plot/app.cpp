#include "plot/app.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "plot/baked_fonts.h"
#include "plot/script/script_platform.h"

#if KORB_HAVE_GUI
#include "plot/qt/qt_platform.h"
#endif

namespace korb::plot {

std::optional<int> parseOptions(const AppInfo& info, int argc, char** argv, Options& opts,
                                std::ostream& out, std::ostream& err) {
  auto usage = [&](std::ostream& s) { s << info.usage << '\n'; };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      out << info.about << "\n\n";
      usage(out);
      return 0;
    }
    if (a == "--version") {
      out << info.name << ' ' << info.version << '\n';
      return 0;
    }
    if (a == "--script" || a == "--snapshots") {
      if (i + 1 >= argc) {
        err << info.name << ": " << a << " needs a value\n";
        usage(err);
        return 2;
      }
      (a == "--script" ? opts.script : opts.snapshots) = argv[++i];
      continue;
    }
    if (a.rfind("--", 0) == 0) {
      err << info.name << ": unknown option " << a << '\n';
      usage(err);
      return 2;
    }
    opts.arguments.push_back(a);
  }
  if (static_cast<int>(opts.arguments.size()) > info.maxArguments && info.maxArguments == 0) {
    err << info.name << ": takes no arguments\n";
    usage(err);
    return 2;
  }
  if (!opts.snapshots.empty() && opts.script.empty()) {
    err << info.name << ": --snapshots goes with --script\n";
    usage(err);
    return 2;
  }
  return std::nullopt;
}

namespace {

int runScripted(const Program& program, const Options& opts) {
  BakedGlyphs glyphs;

  if (!opts.snapshots.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opts.snapshots, ec);
    if (ec) {
      std::cerr << program.name << ": cannot create the folder " << opts.snapshots << ": "
                << ec.message() << '\n';
      return 2;
    }
  }
  std::ifstream file;
  std::istream* in = &std::cin;
  if (opts.script != "-") {
    // A directory opens like a file and reads as empty: the run would end
    // at once with status 0, as if every action had been done.
    std::error_code ec;
    const bool directory = std::filesystem::is_directory(opts.script, ec);
    if (!directory) file.open(opts.script);
    if (directory || !file) {
      std::cerr << program.name << ": cannot open the script " << opts.script << ": "
                << (directory ? "it is a directory" : std::strerror(errno)) << '\n';
      return 2;
    }
    in = &file;
  }
  ScriptPlatform platform(*in, std::cout, std::cerr, opts.snapshots, &glyphs);
  return platform.run(program);
}

#if !KORB_HAVE_GUI
// The running program's file (empty when the system does not say).
std::filesystem::path programPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self;
}

// The windowed program is the same program linked with Qt's widgets,
// installed beside this one with "-window" added to its name: this one
// becomes it (same arguments, same process), so that scripted runs never
// load Qt.
int becomeWindowed(const Program& program, char** argv) {
  const std::filesystem::path self = programPath();
  if (!self.empty()) {
    const std::string windowed = self.string() + "-window";
    std::cout.flush();
    execv(windowed.c_str(), argv);
    if (errno != ENOENT) {
      std::cerr << program.name << ": cannot start " << windowed << ": " << std::strerror(errno)
                << '\n';
      return 2;
    }
  }
  std::cerr << program.name << ": the windowed program "
            << (self.empty() ? program.name + "-window" : self.filename().string() + "-window")
            << " was not found beside " << (self.empty() ? program.name : self.string())
            << "; install both together, or use --script\n";
  return 2;
}
#endif

}  // namespace

int runApp(const Program& program, const Options& opts, int argc, char** argv) {
  if (!opts.script.empty()) {
    const int status = runScripted(program, opts);
    // Once its output is written, a scripted run ends here: the system
    // takes back what the program holds in one go, where the program's own
    // clean-up gave its tables back one by one (about 0.7 ms of a 25 ms
    // analysis). Its files are complete: every table is written and
    // renamed before the command that writes it returns. Under the
    // sanitizers the program ends normally, so that its leaks are checked.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#if !defined(__SANITIZE_ADDRESS__)
    _exit(status);
#endif
    return status;
  }
#if KORB_HAVE_GUI
  return runWindowed(program, argc, argv);
#else
  return becomeWindowed(program, argv);
#endif
}

}  // namespace korb::plot

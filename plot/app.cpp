#include "plot/app.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "plot/fonts/glyph_module.h"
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

// The running program's file (empty when the system does not say).
std::filesystem::path programPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self;
}

// The glyph source of scripted runs: the fonts come from Qt's font engine,
// in a module loaded on the first glyph asked for. Loading Qt costs more
// than a short analysis, and most sessions draw no text at all, so the
// programs do not link it. Everything runs on the main thread (the script
// platform has no other).
class ModuleGlyphs : public GlyphSource {
 public:
  ModuleGlyphs(const std::string& program, int argc, char** argv)
      : program_(program), argc_(argc), argv_(argv) {}
  ~ModuleGlyphs() override {
    // The source is the module's code: it goes before the module. The
    // module stays mapped (Qt does not expect to be unloaded).
    source_.reset();
  }
  FontMetrics metrics(int font) override { return source().metrics(font); }
  const Glyph& glyph(int font, char32_t ch) override { return source().glyph(font, ch); }

 private:
  GlyphSource& source() {
    if (!source_) source_.reset(open());
    return *source_;
  }
  // The module beside the program, else in ../lib from it. Without it no
  // text can be drawn: the run ends with status 2 and the reason.
  GlyphSource* open() {
    const std::filesystem::path folder = programPath().parent_path();
    std::string reasons;
    for (const std::filesystem::path& at : {folder / kGlyphModuleFile,
                                            folder / ".." / "lib" / kGlyphModuleFile}) {
      void* module = dlopen(at.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        reasons += std::string("\n  ") + dlerror();
        continue;
      }
      auto entry = reinterpret_cast<GlyphModuleEntry>(dlsym(module, kGlyphModuleEntry));
      if (entry) return entry(&argc_, argv_);
      reasons += "\n  " + at.string() + ": no " + kGlyphModuleEntry;
    }
    std::cerr << program_ << ": cannot load the fonts (" << kGlyphModuleFile
              << "), so no text can be drawn:" << reasons << '\n';
    std::exit(2);
  }
  std::string program_;
  int argc_;  // the application object in the module keeps a reference to it
  char** argv_;
  std::unique_ptr<GlyphSource> source_;
};

int runScripted(const Program& program, const Options& opts, int argc, char** argv) {
  // Fonts come from Qt's font engine; the offscreen platform needs no
  // window system.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    // Qt complains on standard error without one; batch runs often have none.
    std::string dir = "/tmp/runtime-" + std::to_string(getuid());
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    if (!ec) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ModuleGlyphs glyphs(program.name, argc, argv);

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
  std::cerr << program.name << ": built without the window front end; use --script\n";
  return 2;
}
#endif

}  // namespace

int runApp(const Program& program, const Options& opts, int argc, char** argv) {
  if (!opts.script.empty()) return runScripted(program, opts, argc, argv);
#if KORB_HAVE_GUI
  return runWindowed(program, argc, argv);
#else
  return becomeWindowed(program, argv);
#endif
}

}  // namespace korb::plot

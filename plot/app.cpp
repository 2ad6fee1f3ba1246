#include "plot/app.h"

#include <QGuiApplication>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "plot/fonts/qt_glyphs.h"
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

// The glyph source of scripted runs: Qt's application object and its font
// set-up cost a noticeable share of a short analysis, and most sessions
// draw no text at all, so both are made on the first glyph asked for.
// Everything runs on the main thread (the script platform has no other).
class LazyGlyphs : public GlyphSource {
 public:
  LazyGlyphs(int argc, char** argv) : argc_(argc), argv_(argv) {}
  ~LazyGlyphs() override {
    // The glyphs need the application for their whole life: go first.
    glyphs_.reset();
    app_.reset();
  }
  FontMetrics metrics(int font) override { return source().metrics(font); }
  const Glyph& glyph(int font, char32_t ch) override { return source().glyph(font, ch); }

 private:
  QtGlyphs& source() {
    if (!glyphs_) {
      if (!QGuiApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc_, argv_);
      glyphs_ = std::make_unique<QtGlyphs>();
    }
    return *glyphs_;
  }
  int argc_;  // QGuiApplication keeps a reference to it
  char** argv_;
  std::unique_ptr<QGuiApplication> app_;
  std::unique_ptr<QtGlyphs> glyphs_;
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
  LazyGlyphs glyphs(argc, argv);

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

}  // namespace

int runApp(const Program& program, const Options& opts, int argc, char** argv) {
  if (!opts.script.empty()) return runScripted(program, opts, argc, argv);
#if KORB_HAVE_GUI
  return runWindowed(program, argc, argv);
#else
  std::cerr << program.name << ": built without the window front end; use --script\n";
  return 2;
#endif
}

}  // namespace korb::plot

#include "rdf/program.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>

#include "rdf/fmt.h"
#include "rdf/local_pass.h"

namespace korb::rdf {

namespace {

// A progress line on standard error when it is a terminal: frames done,
// frames a second and the time left, from the end of the selection where
// --last gives it, else from the share of the files' bytes read.
class Progress {
 public:
  explicit Progress(const Options& o) : o_(o), on_(isatty(STDERR_FILENO) == 1) {}
  void frame(long long number, double fractionRead) {
    if (!on_) return;
    ++done_;
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // A few updates a second are enough to read.
    if (secs - shown_ < 0.2 && !(o_.last > 0 && number >= o_.last)) return;
    shown_ = secs;
    const double rate = secs > 0 ? done_ / secs : 0;
    std::string line = "korb-rdf: " + std::to_string(done_) +
                       (done_ == 1 ? " frame, " : " frames, ") + fmt("%.1f", rate) + " frames/s";
    if (o_.last > 0 && rate > 0) {
      const long long left = number >= o_.last ? 0 : (o_.last - number) / o_.every;
      line += ", " + fmt("%.0f", left / rate) + " s left";
    } else if (fractionRead > 0) {
      line += ", " + fmt("%.0f", secs * (1 - fractionRead) / fractionRead) + " s left";
    }
    std::fprintf(stderr, "\r%-70s", line.c_str());
    std::fflush(stderr);
  }
  ~Progress() {
    if (on_ && done_ > 0) std::fprintf(stderr, "\n");
  }

 private:
  const Options& o_;
  bool on_;
  long long done_ = 0;
  double shown_ = -1;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

int usageFailure(std::ostream& err, const std::string& why) {
  // The usage line and where the options are listed: the message stays the
  // first thing a user sees.
  const std::string usage = usageText();
  err << "korb-rdf: " << why << "\n"
      << usage.substr(0, usage.find('\n')) << "  (korb-rdf --help lists the options)\n";
  return 2;
}

int refused(std::ostream& err, const std::string& why) {
  err << "korb-rdf: " << why << "\n";
  return 1;
}

bool answerHelpOrVersion(const Options& o, std::ostream& out, const std::string& flavour) {
  if (o.help)
    out << aboutText() << "\n\n" << usageText() << "\n\n" << helpText() << "\n";
  else if (o.version)
    out << "korb-rdf " << kVersion << flavour << "\n";
  return o.help || o.version;
}

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = parseOptions(argc, argv);
  } catch (const UsageError& e) {
    return usageFailure(err, e.what());
  }
  if (answerHelpOrVersion(o, out)) return 0;
  // Where the files go is checked before the count, which may be long.
  if (std::string why; !checkDestinations(o, &why)) return refused(err, why);
  Computed c;
  std::optional<Structure> sq;
  std::optional<sq::Measured> measured;
  std::optional<LocalTables> local;
  try {
    // The measured curve is read before the count, so that a file that
    // cannot be used is said at once.
    if (!o.compareFile.empty()) {
      try {
        measured = sq::readMeasured(o.compareFile);
      } catch (const std::runtime_error& e) {
        throw InputError(std::string("--compare: ") + e.what());
      }
    }
    Trajectory t = Trajectory::ofFiles(o.files, o.format, o.open);
    Progress progress(o);
    // Local structure counts the same frames again: small ones are kept.
    const bool wantLocal = !o.angles.empty() || !o.cnDist.empty();
    KeptFrames kept;
    FrameKeeper keep;
    if (wantLocal) keep = [&](const traj::Frame& f, const FrameInfo& info) { kept.keep(f, info); };
    c = compute(
        t, o, [&](long long n, double read) { progress.frame(n, read); }, &err, keep);
    if (o.sq) sq = structure(c, o, measured ? &*measured : nullptr);
    if (wantLocal) local = localStructure(o, c, &kept);
  } catch (const UsageError& e) {
    return usageFailure(err, e.what());
  } catch (const traj::ReadError& e) {
    return refused(err, e.what());
  } catch (const InputError& e) {
    return refused(err, e.what());
  } catch (const std::bad_alloc&) {
    return refused(err, "out of memory");
  } catch (const std::runtime_error& e) {  // the temporary file of the counts
    return refused(err, e.what());
  } catch (const std::exception& e) {
    // Not a refusal foreseen; still the program's own end, not an abort.
    return refused(err, std::string("internal error: ") + e.what());
  }
  // Everything is computed before anything is written: a refused input
  // leaves no file behind.
  return writeResults(c, o, out, err, sq ? &*sq : nullptr, local ? &*local : nullptr);
}

}  // namespace korb::rdf

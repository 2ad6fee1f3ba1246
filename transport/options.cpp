/*
 * Turns korb-msd's command line into an MsdOptions, or throws MsdUsageError with a message for the
 * user. parseMsdOptions() walks the arguments once, offers each option with its value to the
 * trajectory reader's own option parser, and handles the rest itself through small strict number
 * parsers. Checks that involve several options, and defaults that depend on the machine, come
 * after the loop, so the order of options on the command line does not matter to them.
 */
#include "transport/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <thread>

#include "rdf/options.h"
#include "records/records.h"
#include "traj/options.h"

namespace korb::transport {

namespace {

// The whole text has to be one finite number: "5ps" stops before the end, an empty text fails to
// parse, 1e400 is out of range, and "inf" and "nan" parse but are turned away by isfinite.
double number(const std::string& opt, const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
    throw MsdUsageError(opt + " needs a number, not \"" + rec::shownText(text, 80) + "\"");
  return v;
}

// Like number(), without fractions: "2.5" stops at the point and is refused. A value too large for
// long long gets the same message as text that is no number; the lower bound is tested only on a
// parsed value.
long long whole(const std::string& opt, const std::string& text, long long least) {
  long long v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end)
    throw MsdUsageError(opt + " needs a whole number, not \"" + rec::shownText(text, 80) + "\"");
  if (v < least) throw MsdUsageError(opt + " must be at least " + std::to_string(least));
  return v;
}

// Reads "K=1,Cl=-1" as the pairs (K, 1) and (Cl, -1), in the order given and without merging
// repeated names. "=1" has no name and "K=" no number, so both are refused.
std::vector<std::pair<std::string, double>> namedNumbers(const std::string& opt,
                                                         const std::string& text) {
  std::vector<std::pair<std::string, double>> out;
  for (const std::string& item : rdf::splitAt(text, ',')) {
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0)
      throw MsdUsageError(opt + ": \"" + rec::shownText(item, 80) + "\" is not like K=1");
    out.emplace_back(item.substr(0, eq), number(opt, item.substr(eq + 1)));
  }
  return out;
}

}  // namespace

const char* msdUsage() {
  // Static, so the pointer handed out stays valid until the program ends. The usage line has to
  // remain first and end in a newline: runMsd() prints just that line after a usage error.
  static const std::string text =
      std::string("Usage: korb-msd [options] TRAJECTORY...\n") + traj::kInputOptionsHelp +
      "  --dt T                      fs per MD step (with the dump's time steps)\n"
      "  --frame-dt T                fs between frames (inputs without time steps)\n"
      "  --first N --last N --every N  frames used (1-based, inclusive)\n"
      "  --max-lag N                 longest lag, frames (default half the frames)\n"
      "  --blocks B                  blocks of consecutive frames for the errors (default 5)\n"
      "  --masses K=39.098,...       masses where the file has none (default: the element's)\n"
      "  --charges K=1,Cl=-1         charges where the file has no q column\n"
      "  --temperature T             K: with charges, the conductivity\n"
      "  --fit t1:t2                 fit window, ps (default: where the MSD is diffusive)\n"
      "  --units metal|real          velocities in A/ps (metal, the default) or A/fs (real)\n"
      "  --memory MB                 series held in memory (default 1024); beyond it they\n"
      "                              go through a scratch file (removed when done)\n"
      "  --scratch DIR               the scratch file's folder (default: TMPDIR or /tmp)\n"
      "  --threads T                 threads (default: the machine's cores)\n"
      "  -o DIR                      output folder (default .; created when missing)\n"
      "  --help, --version";
  return text.c_str();
}

MsdOptions parseMsdOptions(int argc, const char* const* argv) {
  MsdOptions o;
  o.open.molecules = true;  // the mass column
  o.open.dynamics = true;   // charges and image flags
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Returns at once, so --help works without a trajectory or a time step; a bad option standing
    // before it is still reported first.
    if (a == "--help") {
      o.help = true;
      return o;
    }
    if (a == "--version") {
      o.version = true;
      return o;
    }
    // A lone "-" is taken as a file name, not as an option.
    if (a.size() > 1 && a[0] == '-') {
      // Each name here takes a value. A new option needs an entry here and a branch below: without
      // the entry it is unknown, without the branch its value is dropped silently.
      static const char* const kValued[] = {"--format",  "--topology",    "--types",  "--box",
                                            "--dt",      "--frame-dt",    "--first",  "--last",
                                            "--every",   "--max-lag",     "--blocks", "--masses",
                                            "--charges", "--temperature", "--fit",    "--threads",
                                            "-o",        "--units",       "--memory", "--scratch"};
      bool known = false;
      for (const char* k : kValued) known = known || a == k;
      if (!known) throw MsdUsageError("unknown option " + rec::shownText(a, 80));
      if (i + 1 >= argc) throw MsdUsageError(a + " needs a value");
      // The next argument is the value whatever it looks like, so "--temperature -5" reaches the
      // range check as -5.
      const std::string v = argv[++i];
      bool input = false;
      try {
        input = traj::takeInputOption(a, v, o.format, o.open);
      } catch (const std::invalid_argument& e) {
        // Rethrown as a usage error because runMsd() catches only that type around the parsing.
        throw MsdUsageError(e.what());
      }
      if (input) continue;
      if (a == "--dt" || a == "--frame-dt" || a == "--temperature") {
        const double x = number(a, v);
        // 0 marks these options as not given, so it cannot be allowed as a value.
        if (!(x > 0)) throw MsdUsageError(a + " must be above 0");
        (a == "--dt" ? o.dt : a == "--frame-dt" ? o.frameDt : o.temperature) = x;
      } else if (a == "--first") {
        o.first = whole(a, v, 1);
      } else if (a == "--last") {
        o.last = whole(a, v, 1);
      } else if (a == "--every") {
        o.every = whole(a, v, 1);
      } else if (a == "--max-lag") {
        o.maxLag = whole(a, v, 1);
      } else if (a == "--blocks") {
        // Capped while still a long long, so the narrowing to int cannot overflow.
        o.blocks = static_cast<int>(std::min(whole(a, v, 1), 1000LL));
      } else if (a == "--threads") {
        o.threads = static_cast<int>(std::min(whole(a, v, 1), 256LL));
      } else if (a == "--masses" || a == "--charges") {
        auto list = namedNumbers(a, v);
        if (a == "--masses")
          for (const auto& [name, m] : list)
            if (!(m > 0)) throw MsdUsageError("--masses: " + name + ": a mass must be above 0");
        (a == "--masses" ? o.masses : o.charges) = std::move(list);
      } else if (a == "--fit") {
        const std::size_t colon = v.find(':');
        if (colon == std::string::npos) throw MsdUsageError("--fit takes t1:t2 (ps)");
        // Everything after the first colon is t2, so "1:2:3" fails as the number "2:3".
        const double t1 = number(a, v.substr(0, colon)), t2 = number(a, v.substr(colon + 1));
        if (!(t1 >= 0 && t2 > t1)) throw MsdUsageError("--fit needs 0 <= t1 < t2");
        o.fit = {t1, t2};
      } else if (a == "--units") {
        if (v != "metal" && v != "real") throw MsdUsageError("--units takes metal or real");
        o.realUnits = v == "real";
      } else if (a == "--memory") {
        // Megabytes of 1e6 bytes, as in the default of 1024e6.
        o.memory = static_cast<double>(whole(a, v, 1)) * 1e6;
      } else if (a == "--scratch") {
        if (v.empty()) throw MsdUsageError("--scratch needs a folder");
        o.scratch = v;
      } else if (a == "-o") {
        if (v.empty()) throw MsdUsageError("-o needs a folder");
        o.outDir = v;
      }
      continue;
    }
    o.files.push_back(a);
  }
  if (o.files.empty()) throw MsdUsageError("no trajectory file given");
  // The two tests are equal when both options are given or neither is; exactly one must set the
  // time scale.
  if ((o.dt > 0) == (o.frameDt > 0))
    throw MsdUsageError(
        "give the time between frames: --dt (fs a step) or --frame-dt (fs a frame)");
  // last = 0 means no upper limit, so it is left out of the comparison.
  if (o.last > 0 && o.last < o.first) throw MsdUsageError("--last lies before --first");
  if (o.scratch.empty()) {
    std::error_code ec;
    const auto tmp = std::filesystem::temp_directory_path(ec);
    o.scratch = ec ? "/tmp" : tmp.string();
  }
  // hardware_concurrency() may return 0 where the count is unknown; at least one thread is used.
  if (o.threads == 0)
    o.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return o;
}

}  // namespace korb::transport

/*
 * Turns the command line into one Options value, or throws UsageError with a message that names
 * the offending option or argument. parseOptions walks the arguments once, storing values as it
 * goes and refusing malformed ones through the small parsers number, whole and namesOf. Checks
 * that involve several options, such as a whole number of bins or an option that needs another
 * one, wait until the walk is over, so options may come in any order. The final steps derive the
 * bin count and the thread count from what was stored. The text functions supply the usage, about
 * and help wording and touch no shared state.
 */
#include "rdf/options.h"

#include <charconv>
#include <cmath>
#include <thread>

#include "records/records.h"
#include "traj/options.h"

namespace korb::rdf {

const char* usageText() {
  // The input options' help is spliced in at run time, so the text has to be a built string, not a
  // plain literal. It is static because the returned pointer refers to its buffer: a local string
  // would be gone once the function returned.
  static const std::string text =
      std::string("Usage: korb-rdf [options] TRAJECTORY...\n") + traj::kInputOptionsHelp +
      "  --rmax R                    largest distance, A (default 10)\n"
      "  --dr D                      bin width, A (default 0.05)\n"
      "  --first N --last N --every N  frames used (1-based, inclusive)\n"
      "  --pairs K-Cl,Cl-Cl          pairs (default: every unordered pair of species)\n"
      "  --blocks B                  blocks of consecutive frames for the errors (default 5)\n"
      "  --threads T                 counting threads (default: the machine's cores)\n"
      "  -o DIR                      output folder (default .; created when missing)\n"
      "  --file08 DIR2               also file08.dat, file07.dat, file05.dat for korb-qel04\n"
      "  --sq                        also the structure factors, sq.dat (every pair counted)\n"
      "  --qmax Q --dq D             q grid, 1/A (defaults 20 and 0.02)\n"
      "  --window none|lorch         window on g(r) - 1 (default none)\n"
      "  --radiation neutron|xray|both  weighted totals (default both)\n"
      "  --compare FILE              measured curve q S(q): sq_compare.dat and R-factor\n"
      "  --angles Cl-K-Cl,...        bond-angle distributions (K at the vertex): angles.dat\n"
      "  --dtheta D                  angle bin, degrees (default 1)\n"
      "  --sin-weighted              angles per unit solid angle (P / sin theta) instead\n"
      "  --cn-dist K-Cl,...          fraction of K atoms with n Cl neighbours: cn_dist.dat\n"
      "  --cut K-Cl=R,...            cut-offs, A (default: the pair's first-shell minimum)\n"
      "  --exclude-molecule          leave out pairs within one molecule (a dump's mol column)\n"
      "  --com                       molecules replaced by their centres of mass\n"
      "  --masses K=39.1,...         masses where the file has none (default: the element's)\n"
      "  --molecule-names 1=BMIM,... name molecules by their first atom's type\n"
      "  --help, --version";
  return text.c_str();
}

const char* aboutText() {
  return "korb-rdf: g(r), running coordination numbers and first shells averaged over the\n"
         "frames of a trajectory (LAMMPS text dumps, XYZ, series of snapshots), with block\n"
         "errors; writes rdf.dat and shell.dat, with --sq also the structure factors (sq.dat),\n"
         "with --angles and --cn-dist bond angles and coordination numbers (angles.dat,\n"
         "cn_dist.dat); molecules can be left out of the pairs or counted as centres of mass.";
}

const char* helpText() {
  return "Example: korb-rdf --types 1=K,2=Cl --rmax 12 -o out run.lammpstrj\n"
         "  out/rdf.dat: for each pair A-B, g(r); cn(r), the mean number of B atoms within r\n"
         "  of an A atom (the running coordination number; K-Cl is Cl around K); err and\n"
         "  cnerr, their errors from blocks of frames.\n"
         "  out/shell.dat: each pair's first peak, first minimum and cn there.";
}

namespace {

// An option's value as a message shows it (control bytes escaped, a long
// value cut).
std::string shown(const std::string& text) {
  return rec::shownText(text, 80);
}

// The whole text must be consumed, so "0.05A" is refused although it starts with a number, and so
// are an empty text and a leading blank or plus sign, which from_chars does not skip. It does read
// "inf" and "nan", hence the finite test; callers can then do range checks without meeting either.
double number(const std::string& opt, const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || !std::isfinite(v))
    throw UsageError(opt + " needs a number, not \"" + shown(text) + "\"");
  return v;
}

// Both limits are inclusive. `most` must stay below the largest long long, because most + 1 is
// used as the marker for a value too large to parse.
long long whole(const std::string& opt, const std::string& text, long long least, long long most) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // On overflow from_chars leaves v untouched at 0, which would wrongly be reported as below
  // `least`. Twenty nines in a row therefore become most + 1 and fall through to the "at most"
  // message, which prints the user's text and not the marker.
  if (ec == std::errc::result_out_of_range && p == end && !text.empty() && text[0] != '-')
    v = most + 1;  // said below as too large, not as no number
  else if (ec != std::errc() || p != end)
    throw UsageError(opt + " needs a whole number, not \"" + shown(text) + "\"");
  if (v < least)
    throw UsageError(opt + " must be at least " + std::to_string(least) + ", not " + text);
  if (v > most)
    throw UsageError(opt + " must be at most " + std::to_string(most) + ", not " + shown(text));
  return v;
}

// The comma-separated items of `text`, each `names` species joined by '-'
// (K-Cl, Cl-K-Cl), none named twice.
std::vector<std::string> namesOf(const std::string& opt, const std::string& text, int names,
                                 const char* like) {
  // An empty text still yields one empty item, so it is refused below and the result is never
  // empty.
  std::vector<std::string> items = splitAt(text, ',');
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::string& item = items[k];
    // One more part than there are dashes: "Cl-K-Cl" has two dashes and three parts. A dash at
    // either end or two in a row means a nameless species, so "K--Cl" is refused for that even
    // where three parts are wanted.
    int parts = 1;
    bool empty = item.empty() || item.front() == '-' || item.back() == '-';
    for (std::size_t c = 0; c < item.size(); ++c)
      if (item[c] == '-') {
        ++parts;
        empty = empty || (c + 1 < item.size() && item[c + 1] == '-');
      }
    if (parts != names || empty) throw UsageError(opt + ": \"" + shown(item) + "\" is not " + like);
    // Items are compared as text, so K-Cl and Cl-K count as different and may both be given.
    for (std::size_t l = 0; l < k; ++l)
      if (items[l] == item) throw UsageError(opt + ": \"" + shown(item) + "\" is named twice");
  }
  return items;
}

}  // namespace

// Empty pieces are kept: "a,,b" gives three items, "a," gives two and an empty text gives one.
// Callers rely on this to notice stray commas. After the last separator `next` is npos, and substr
// cuts the oversized length to what remains.
std::vector<std::string> splitAt(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = text.find(sep, at);
    out.push_back(text.substr(at, next - at));
    if (next == std::string::npos) return out;
    at = next + 1;
  }
}

// Throws UsageError at the first problem found. With --help or --version it returns at once,
// before the checks after the loop, so a missing trajectory file is no error then; the other
// fields hold only what was read so far.
Options parseOptions(int argc, const char* const* argv) {
  Options o;
  bool sawLast = false;
  std::vector<std::string> anglesOnly;  // options that mean something only with --angles
  std::vector<std::string> comOnly;     // ... only with --com
  bool cutOnly = false;
  std::vector<std::string> sqOnly;  // options that mean something only with --sq
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
      return o;
    }
    if (a == "--version") {
      o.version = true;
      return o;
    }
    // Everything after "--" is a file, even if it starts with a dash.
    if (a == "--") {
      for (++i; i < argc; ++i) o.files.push_back(argv[i]);
      break;
    }
    if (a == "--sq") {
      o.sq = true;
      continue;
    }
    if (a == "--com") {
      o.com = true;
      // Set here as well as by --exclude-molecule, since both work by molecule; o.open is the same
      // settings object that takeInputOption fills.
      o.open.molecules = true;
      continue;
    }
    if (a == "--exclude-molecule") {
      o.excludeMolecule = true;
      o.open.molecules = true;
      continue;
    }
    if (a == "--sin-weighted") {
      o.sinWeighted = true;
      anglesOnly.push_back(a);
      continue;
    }
    // A lone "-" is too short to be an option and is taken as a file name.
    if (a.size() > 1 && a[0] == '-') {
      // Every option that takes a value must be listed here, including those handled by
      // takeInputOption. A new one also needs a branch in the chain below, which has no final
      // else: an option listed without a branch would be accepted and its value dropped.
      static const char* const kValued[] = {
          "--format", "--topology", "--types",     "--box",     "--rmax",
          "--dr",     "--first",    "--last",      "--every",   "--pairs",
          "--blocks", "--threads",  "-o",          "--file08",  "--qmax",
          "--dq",     "--window",   "--radiation", "--compare", "--angles",
          "--dtheta", "--cn-dist",  "--cut",       "--masses",  "--molecule-names"};
      bool known = false;
      for (const char* k : kValued) known = known || a == k;
      if (!known) throw UsageError("unknown option " + shown(a));
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
      // The next argument is the value whatever it looks like, so negative numbers reach the range
      // checks, and in "--rmax --dr" the text "--dr" is what number() refuses.
      const std::string v = argv[++i];
      bool input = false;
      try {
        // True means the option was an input one and is finished; false leaves it to the chain
        // below.
        input = traj::takeInputOption(a, v, o.format, o.open);
      } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());  // the message names its option
      }
      if (input) continue;
      if (a == "--rmax") {
        o.rmax = number(a, v);
      } else if (a == "--dr") {
        o.dr = number(a, v);
      } else if (a == "--first") {
        o.first = whole(a, v, 1, kMostFrame);
      } else if (a == "--last") {
        o.last = whole(a, v, 1, kMostFrame);
        sawLast = true;
      } else if (a == "--every") {
        o.every = whole(a, v, 1, kMostFrame);
      } else if (a == "--pairs") {
        // A second --pairs replaces the first list, whereas --masses, --molecule-names and --cut
        // add to what earlier ones gave.
        o.pairs = splitAt(v, ',');
        for (const std::string& p : o.pairs) {
          // Exactly one dash with text on both sides: "K-Cl" passes, "-Cl", "K-" and "K-Cl-K" do
          // not.
          const std::size_t dash = p.find('-');
          if (dash == std::string::npos || dash == 0 || dash + 1 == p.size() ||
              p.find('-', dash + 1) != std::string::npos)
            throw UsageError("--pairs: \"" + shown(p) + "\" is not a pair like K-Cl");
        }
        // The same pair twice would only write its columns twice.
        for (std::size_t k = 0; k < o.pairs.size(); ++k)
          for (std::size_t l = 0; l < k; ++l)
            if (o.pairs[k] == o.pairs[l])
              throw UsageError("--pairs: \"" + shown(o.pairs[k]) + "\" is named twice");
      } else if (a == "--blocks") {
        o.blocks = static_cast<int>(whole(a, v, 1, kMostBlocks));
      } else if (a == "--threads") {
        // More threads than can help are taken as the most there are.
        o.threads = static_cast<int>(std::min(whole(a, v, 1, kMostFrame), kMostThreads));
      } else if (a == "-o") {
        if (v.empty()) throw UsageError("-o needs a folder");
        o.outDir = v;
      } else if (a == "--qmax" || a == "--dq") {
        (a == "--qmax" ? o.qmax : o.dq) = number(a, v);
        sqOnly.push_back(a);
      } else if (a == "--window") {
        if (v == "none")
          o.window = sq::Window::None;
        else if (v == "lorch")
          o.window = sq::Window::Lorch;
        else
          throw UsageError("--window takes none or lorch, not \"" + shown(v) + "\"");
        sqOnly.push_back(a);
      } else if (a == "--radiation") {
        if (v != "neutron" && v != "xray" && v != "both")
          throw UsageError("--radiation takes neutron, xray or both, not \"" + shown(v) + "\"");
        // Each flag is off only when the other radiation was named, so "both" turns on the two of
        // them.
        o.neutron = v != "xray";
        o.xray = v != "neutron";
        o.radiationAsked = true;
        sqOnly.push_back(a);
      } else if (a == "--compare") {
        if (v.empty()) throw UsageError("--compare needs a file");
        o.compareFile = v;
        sqOnly.push_back(a);
      } else if (a == "--file08") {
        if (v.empty()) throw UsageError("--file08 needs a folder");
        o.file08Dir = v;
      } else if (a == "--masses") {
        for (const std::string& item : splitAt(v, ',')) {
          // The item is split at its first equals sign. "K=" gets past the test below but leaves
          // number() an empty text, which it refuses.
          const std::size_t eq = item.find('=');
          if (eq == std::string::npos || eq == 0)
            throw UsageError("--masses: \"" + shown(item) + "\" is not like K=39.1");
          const double m = number(a, item.substr(eq + 1));
          if (!(m > 0)) throw UsageError("--masses: " + shown(item) + ": a mass must be above 0");
          o.masses.emplace_back(item.substr(0, eq), m);
        }
        comOnly.push_back(a);
      } else if (a == "--molecule-names") {
        for (const std::string& item : splitAt(v, ',')) {
          const std::size_t eq = item.find('=');
          long long type = 0;
          // The type number must fill everything before the equals sign, so "1a=BMIM" is refused.
          // Without an equals sign the range is empty and the test below reports it. A dash is
          // refused in the item because pairs and triplets are split at dashes, and a name holding
          // one could not be written there.
          const char* end = item.data() + (eq == std::string::npos ? 0 : eq);
          const auto r = std::from_chars(item.data(), end, type);
          if (eq == std::string::npos || eq + 1 == item.size() || r.ec != std::errc() ||
              r.ptr != end || type < 1 || item.find('-') != std::string::npos)
            throw UsageError("--molecule-names: \"" + shown(item) + "\" is not like 1=BMIM");
          o.moleculeNames.emplace_back(type, item.substr(eq + 1));
        }
        comOnly.push_back(a);
      } else if (a == "--angles") {
        o.angles = namesOf(a, v, 3, "a triplet like Cl-K-Cl");
      } else if (a == "--cn-dist") {
        o.cnDist = namesOf(a, v, 2, "a pair like K-Cl");
      } else if (a == "--dtheta") {
        o.dtheta = number(a, v);
        anglesOnly.push_back(a);
      } else if (a == "--cut") {
        for (const std::string& item : splitAt(v, ',')) {
          const std::size_t eq = item.find('=');
          // For "K-Cl=4.6" the pair is "K-Cl" and the cut-off 4.6. namesOf is called for its
          // checks: it throws by itself on a malformed pair.
          const std::string pair = item.substr(0, std::min(eq, item.size()));
          if (eq == std::string::npos || namesOf(a, pair, 2, "a pair like K-Cl").size() != 1)
            throw UsageError("--cut: \"" + shown(item) + "\" is not like K-Cl=4.6");
          const double r = number(a, item.substr(eq + 1));
          if (!(r > 0)) throw UsageError("--cut: " + shown(pair) + " needs a cut-off above 0");
          // o.cuts also holds the pairs of earlier --cut options, so a repeat is caught across
          // them too.
          for (const auto& [p, _] : o.cuts)
            if (p == pair) throw UsageError("--cut: \"" + shown(pair) + "\" is named twice");
          o.cuts.emplace_back(pair, r);
        }
        cutOnly = true;
      }
      continue;
    }
    o.files.push_back(a);
  }
  if (o.files.empty()) throw UsageError("no trajectory file given");
  // Has to come before the division below.
  if (!(o.dr > 0)) throw UsageError("--dr must be above 0");
  if (!(o.rmax > 0)) throw UsageError("--rmax must be above 0");
  const double bins = o.rmax / o.dr;
  const double whole_ = std::round(bins);
  // Rounding noise in the ratio is tolerated: 10 / 0.05 gives 200 bins, while 10 / 0.03 gives
  // 333.33 and is refused. The test is written negated so that an infinite ratio, whose difference
  // from itself is NaN, fails as well. A tiny ratio that rounds to 0 is caught by the second part.
  if (!(std::fabs(bins - whole_) <= 1e-9) || whole_ < 1)
    throw UsageError("--rmax " + std::to_string(o.rmax) +
                     " is not a whole number of bins of --dr " + std::to_string(o.dr) +
                     " (rmax / dr = " + std::to_string(bins) + ")");
  // Tested while still a double, since converting a value too large for int is undefined.
  if (whole_ > kMostBins)
    throw UsageError("--rmax / --dr gives " + std::to_string(static_cast<long long>(whole_)) +
                     " bins, more than the " + std::to_string(kMostBins) +
                     " this program takes (rmax / dr = " + std::to_string(bins) + ")");
  o.bins = static_cast<int>(whole_);
  // Names the first such option the user gave; defaults left alone never trigger this.
  if (!o.sq && !sqOnly.empty()) throw UsageError(sqOnly.front() + " needs --sq");
  if (o.angles.empty() && !anglesOnly.empty())
    throw UsageError(anglesOnly.front() + " needs --angles");
  if (cutOnly && o.angles.empty() && o.cnDist.empty())
    throw UsageError("--cut needs --angles or --cn-dist");
  // A step of 1 gives 180 bins; 7 gives 25.71 and is refused.
  if (!(o.dtheta > 0) || o.dtheta > 180 ||
      std::fabs(180 / o.dtheta - std::round(180 / o.dtheta)) > 1e-9)
    throw UsageError("--dtheta must divide 180 degrees into whole bins");
  if (o.sq) {
    if (!(o.dq > 0)) throw UsageError("--dq must be above 0");
    if (!(o.qmax >= o.dq)) throw UsageError("--qmax must be at least --dq");
    if (o.qmax / o.dq > 10000000)
      throw UsageError("--qmax / --dq gives more than 10,000,000 q values");
    // The transform takes every bin for every q.
    const double work = std::floor(o.qmax / o.dq) * o.bins;
    // With --rmax 10, --dr 0.05, --qmax 20 and --dq 0.02 this is 1000 q values times 200 bins, or
    // 200,000 terms.
    if (work > kMostTransform)
      throw UsageError("--sq: " + std::to_string(o.bins) + " bins times " +
                       std::to_string(static_cast<long long>(o.qmax / o.dq)) +
                       " q values is more than the " + std::to_string(kMostTransform) +
                       " terms a transform may take: a larger --dr or --dq");
  }
  // Equal values are allowed and select a single frame. The order is tested only when --last was
  // given.
  if (sawLast && o.last < o.first) throw UsageError("--last lies before --first");
  if (!o.com && !comOnly.empty()) throw UsageError(comOnly.front() + " needs --com");
  if (o.com && o.excludeMolecule)
    throw UsageError("--com and --exclude-molecule do not go together (a centre is one point)");
  if (o.excludeMolecule && !o.file08Dir.empty())
    throw UsageError(
        "--exclude-molecule cannot go with --file08 (the analyzer counts every pair itself)");
  // 0 can only mean that --threads was not given, since whole() demands at least 1.
  // hardware_concurrency may itself return 0 when the count is unknown, hence the floor of 1.
  if (o.threads == 0) o.threads = std::max(1u, std::thread::hardware_concurrency());
  // Copied last, so that the reading side gets the settled count and not the 0.
  o.open.threads = o.threads;
  return o;
}

}  // namespace korb::rdf

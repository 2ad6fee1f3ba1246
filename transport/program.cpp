#include "transport/program.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string_view>
#include <thread>

#include "base/team.h"
#include "rdf/averages.h"
#include "rdf/fmt.h"
#include "rdf/frame_loop.h"
#include "rdf/options.h"
#include "records/records.h"
#include "sq/sq.h"
#include "traj/options.h"
#include "transport/fit.h"
#include "transport/msd.h"
#include "transport/unwrap.h"

namespace korb::transport {

namespace {

// A refused input: exit status 1, nothing written.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Pieces appended one by one: GCC 12 warns falsely (-Wrestrict) on a
// literal added in front of a temporary string.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

using rdf::fmt;

double number(const std::string& opt, const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
    throw MsdUsageError(opt + " needs a number, not \"" + rec::shownText(text, 80) + "\"");
  return v;
}

long long whole(const std::string& opt, const std::string& text, long long least) {
  long long v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end)
    throw MsdUsageError(opt + " needs a whole number, not \"" + rec::shownText(text, 80) + "\"");
  if (v < least) throw MsdUsageError(opt + " must be at least " + std::to_string(least));
  return v;
}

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

// Physical constants (CODATA 2018, exact in the SI).
constexpr double kElementary = 1.602176634e-19;  // C
constexpr double kBoltzmann = 1.380649e-23;      // J/K

}  // namespace

const char* msdUsage() {
  return "Usage: korb-msd [options] TRAJECTORY...\n"
         "  --format auto|lammpstrj|xyz|snapshot   file format (auto: from the content)\n"
         "  --types 1=K,2=Cl            names of numeric types\n"
         "  --box a,b,c[,alpha,beta,gamma]  cell (A, degrees) of XYZ frames without a Lattice\n"
         "  --dt T                      fs per MD step (with the dump's time steps)\n"
         "  --frame-dt T                fs between frames (inputs without time steps)\n"
         "  --first N --last N --every N  frames used (1-based, inclusive)\n"
         "  --max-lag N                 longest lag, frames (default half the frames)\n"
         "  --blocks B                  blocks of consecutive frames for the errors (default 5)\n"
         "  --masses K=39.098,...       masses where the file has none (default: the element's)\n"
         "  --charges K=1,Cl=-1         charges where the file has no q column\n"
         "  --temperature T             K: with charges, the conductivity\n"
         "  --fit t1:t2                 fit window, ps (default: where the MSD is diffusive)\n"
         "  --threads T                 threads (default: the machine's cores)\n"
         "  -o DIR                      output folder (default .; created when missing)\n"
         "  --help, --version";
}

MsdOptions parseMsdOptions(int argc, const char* const* argv) {
  MsdOptions o;
  o.open.molecules = true;  // the mass column
  o.open.dynamics = true;   // charges and image flags
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      o.help = true;
      return o;
    }
    if (a == "--version") {
      o.version = true;
      return o;
    }
    if (a.size() > 1 && a[0] == '-') {
      static const char* const kValued[] = {"--format",      "--types",  "--box",     "--dt",
                                            "--frame-dt",    "--first",  "--last",    "--every",
                                            "--max-lag",     "--blocks", "--masses",  "--charges",
                                            "--temperature", "--fit",    "--threads", "-o"};
      bool known = false;
      for (const char* k : kValued) known = known || a == k;
      if (!known) throw MsdUsageError("unknown option " + rec::shownText(a, 80));
      if (i + 1 >= argc) throw MsdUsageError(a + " needs a value");
      const std::string v = argv[++i];
      if (a == "--format") {
        const auto f = traj::formatFromName(v);
        if (!f) throw MsdUsageError("--format takes auto, lammpstrj, xyz or snapshot");
        o.format = *f;
      } else if (a == "--types") {
        try {
          o.open.typeNames = traj::parseTypeNames(v);
        } catch (const std::invalid_argument& e) {
          throw MsdUsageError(e.what());
        }
      } else if (a == "--box") {
        try {
          o.open.box = traj::parseBox(v);
        } catch (const std::invalid_argument& e) {
          throw MsdUsageError(e.what());
        }
      } else if (a == "--dt" || a == "--frame-dt" || a == "--temperature") {
        const double x = number(a, v);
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
        const double t1 = number(a, v.substr(0, colon)), t2 = number(a, v.substr(colon + 1));
        if (!(t1 >= 0 && t2 > t1)) throw MsdUsageError("--fit needs 0 <= t1 < t2");
        o.fit = {t1, t2};
      } else if (a == "-o") {
        if (v.empty()) throw MsdUsageError("-o needs a folder");
        o.outDir = v;
      }
      continue;
    }
    o.files.push_back(a);
  }
  if (o.files.empty()) throw MsdUsageError("no trajectory file given");
  if ((o.dt > 0) == (o.frameDt > 0))
    throw MsdUsageError(
        "give the time between frames: --dt (fs a step) or --frame-dt (fs a frame)");
  if (o.last > 0 && o.last < o.first) throw MsdUsageError("--last lies before --first");
  if (o.threads == 0)
    o.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return o;
}

namespace {

// Frames held in memory: the unwrapped positions of each, in order.
constexpr double kMostBytes = 2e9;

struct Held {
  std::vector<std::string> species;
  std::vector<std::uint16_t> kind;  // per atom
  std::vector<double> mass;         // per atom
  std::vector<double> charge;       // per atom; empty: none known
  std::vector<double> xyz;          // [frame][atom][3], unwrapped, centre of mass removed
  int atoms = 0, frames = 0;
  double volume = 0;     // mean, Å^3
  double frameTime = 0;  // ps between frames
  std::string unwrapping;
  std::string files;
};

Held readAll(const MsdOptions& o) {
  Held h;
  rdf::Trajectory t = rdf::Trajectory::ofFiles(o.files, o.format, o.open);
  Unwrapper unwrapper;
  std::vector<double> unwrapped;
  std::vector<long long> steps;
  double volumes = 0;
  bool flags = false, asGiven = false;
  rdf::forEachFrame(
      t, {o.first, o.last, o.every}, [&](const traj::Frame& f, const rdf::FrameInfo& info) {
        const int n = static_cast<int>(f.atoms());
        if (h.frames == 0) {
          h.species = info.kinds.names;
          h.atoms = n;
          h.kind = f.kind;
          flags = !f.image.empty();
          asGiven = f.unwrapped;
          h.unwrapping = asGiven ? "unwrapped coordinates as given"
                         : flags
                             ? "wrapped coordinates unwrapped with the image flags"
                             : "wrapped coordinates unwrapped by the nearest image of each step "
                               "(no step may exceed a third of the cell's smallest width)";
          // Masses: the file's, else --masses, else the element's weight.
          for (int i = 0; i < n; ++i) {
            const std::string& name = h.species[f.kind[i]];
            const auto m = f.mass.empty() ? sq::massOf(name, o.masses) : f.mass[i];
            if (!m)
              throw Refused(rdf::where(info) + "no mass for " + name +
                            " (a mass column, --masses " + name + "=M, or an element's name)");
            h.mass.push_back(*m);
          }
          // Charges: the q column, else --charges; none: no conductivity.
          if (!f.charge.empty()) {
            h.charge = f.charge;
          } else if (!o.charges.empty()) {
            for (int i = 0; i < n; ++i) {
              const std::string& name = h.species[f.kind[i]];
              const auto given = std::find_if(o.charges.begin(), o.charges.end(),
                                              [&](const auto& x) { return x.first == name; });
              if (given == o.charges.end()) throw Refused("--charges names no charge for " + name);
              h.charge.push_back(given->second);
            }
          }
        } else if (n != h.atoms || f.kind != h.kind) {
          throw Refused(rdf::where(info) + "the atoms differ from the first frame's (" +
                        std::to_string(n) + " atoms against " + std::to_string(h.atoms) +
                        ", or their species)");
        }
        const double bytes = 24.0 * h.atoms * (h.frames + 1);
        if (bytes > kMostBytes)
          throw Refused(rdf::where(info) + "the positions of " + std::to_string(h.frames + 1) +
                        " frames of " + std::to_string(h.atoms) + " atoms take more than " +
                        fmt("%.0f", kMostBytes / 1e9) +
                        " GB, which korb-msd holds in memory: fewer frames (--every, --last)");
        unwrapped.resize(3 * static_cast<std::size_t>(n));
        const auto& c = f.cell.h;
        if (asGiven) {
          std::copy(f.xyz.begin(), f.xyz.end(), unwrapped.begin());
        } else if (flags) {
          if (f.image.empty())
            throw Refused(rdf::where(info) + "the image flags of the first frame are gone");
          for (int i = 0; i < n; ++i)
            for (int a = 0; a < 3; ++a)
              unwrapped[3 * i + a] = f.xyz[3 * i + a] + f.image[3 * i] * c[0][a] +
                                     f.image[3 * i + 1] * c[1][a] + f.image[3 * i + 2] * c[2][a];
        } else {
          int atom = 0;
          double step = 0, limit = 0;
          if (!unwrapper.next(f.cell, f.xyz.data(), n, unwrapped.data(), &atom, &step, &limit))
            throw Refused(rdf::where(info) + "atom " + std::to_string(atom + 1) + " moved " +
                          fmt("%.3f", step) +
                          " A since the frame before, more than a third of the "
                          "cell's smallest width (" +
                          fmt("%.3f", limit) + " A): the frames are too far apart to unwrap");
        }
        // The centre of mass taken off.
        double com[3] = {0, 0, 0}, total = 0;
        for (int i = 0; i < n; ++i) {
          for (int a = 0; a < 3; ++a) com[a] += h.mass[i] * unwrapped[3 * i + a];
          total += h.mass[i];
        }
        for (int i = 0; i < n; ++i)
          for (int a = 0; a < 3; ++a) h.xyz.push_back(unwrapped[3 * i + a] - com[a] / total);
        steps.push_back(f.timestep);
        volumes += f.cell.volume();
        ++h.frames;
        h.files = info.file;
      });
  if (h.frames < 3)
    throw Refused(o.files.front() + ": " + std::to_string(h.frames) +
                  " frames used; korb-msd needs at least 3");
  h.volume = volumes / h.frames;
  if (o.dt > 0) {
    if (steps[0] < 0)
      throw Refused(o.files.front() + ": the frames carry no time steps: give --frame-dt");
    const long long gap = steps[1] - steps[0];
    for (std::size_t k = 1; k < steps.size(); ++k)
      if (steps[k] - steps[k - 1] != gap || gap <= 0)
        throw Refused(o.files.front() + ": the frames are not equally spaced in time: step " +
                      std::to_string(steps[k]) + " follows step " + std::to_string(steps[k - 1]) +
                      " (" + std::to_string(gap) + " steps apart before)");
    h.frameTime = gap * o.dt / 1000.0;
  } else {
    h.frameTime = o.frameDt / 1000.0;
  }
  return h;
}

// What the curves of one run of frames [from, from + frames) give.
struct Curves {
  std::vector<std::vector<double>> msd;  // per species, lags 0..maxLag
  std::vector<double> charge;            // of the charge displacement, lags 0..maxLag
};

Curves curvesOf(const Held& h, int from, int frames, int maxLag, int threads) {
  Curves c;
  const int ns = static_cast<int>(h.species.size());
  const int workers = std::max(1, threads);
  std::vector<std::vector<std::vector<double>>> parts(
      static_cast<std::size_t>(workers),
      std::vector<std::vector<double>>(
          static_cast<std::size_t>(ns),
          std::vector<double>(static_cast<std::size_t>(maxLag) + 1, 0.0)));
  team::run(workers, [&](int w) {
    MsdFft fft(frames);
    std::vector<double> series(3 * static_cast<std::size_t>(frames));
    for (int i = w; i < h.atoms; i += workers) {
      for (int k = 0; k < frames; ++k)
        for (int a = 0; a < 3; ++a)
          series[3 * static_cast<std::size_t>(k) + a] =
              h.xyz[(static_cast<std::size_t>(from + k) * h.atoms + i) * 3 + a];
      fft.add(series.data(), maxLag, parts[w][h.kind[i]].data());
    }
  });
  c.msd.assign(static_cast<std::size_t>(ns),
               std::vector<double>(static_cast<std::size_t>(maxLag) + 1, 0.0));
  std::vector<double> count(static_cast<std::size_t>(ns), 0.0);
  for (int i = 0; i < h.atoms; ++i) count[h.kind[i]] += 1;
  for (const auto& p : parts)
    for (int s = 0; s < ns; ++s)
      for (int m = 0; m <= maxLag; ++m) c.msd[s][m] += p[s][m] / std::max(1.0, count[s]);
  if (!h.charge.empty()) {
    // The charge displacement sum_i q_i r_i(t), in e A.
    std::vector<double> j(3 * static_cast<std::size_t>(frames), 0.0);
    for (int k = 0; k < frames; ++k)
      for (int i = 0; i < h.atoms; ++i)
        for (int a = 0; a < 3; ++a)
          j[3 * static_cast<std::size_t>(k) + a] +=
              h.charge[i] * h.xyz[(static_cast<std::size_t>(from + k) * h.atoms + i) * 3 + a];
    c.charge.assign(static_cast<std::size_t>(maxLag) + 1, 0.0);
    MsdFft fft(frames);
    fft.add(j.data(), maxLag, c.charge.data());
  }
  return c;
}

}  // namespace

int runMsd(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  MsdOptions o;
  try {
    o = parseMsdOptions(argc, argv);
  } catch (const MsdUsageError& e) {
    const std::string usage = msdUsage();
    err << "korb-msd: " << e.what() << "\n"
        << usage.substr(0, usage.find('\n')) << "  (korb-msd --help lists the options)\n";
    return 2;
  }
  if (o.help) {
    out << "korb-msd: mean squared displacements over every time origin, self-diffusion\n"
           "coefficients and, with charges and a temperature, the ionic conductivity\n"
           "(Einstein-Helfand), its Nernst-Einstein estimate and the Haven ratio.\n\n"
        << msdUsage() << "\n";
    return 0;
  }
  if (o.version) {
    out << "korb-msd 0.1.0\n";
    return 0;
  }
  try {
    const Held h = readAll(o);
    if (o.temperature > 0 && h.charge.empty())
      throw Refused(
          "--temperature asks for the conductivity: the atoms need charges (a q "
          "column or --charges)");
    const int ns = static_cast<int>(h.species.size());
    const int maxLag =
        static_cast<int>(std::min<long long>(o.maxLag > 0 ? o.maxLag : h.frames / 2, h.frames - 1));
    const Curves all = curvesOf(h, 0, h.frames, maxLag, o.threads);
    // Blocks of consecutive frames, each its own curves.
    const int B = std::min(o.blocks, h.frames / 3);
    std::vector<Curves> blocks;
    std::vector<int> blockLag;
    for (int b = 0; b < B && B >= 2; ++b) {
      const int from = static_cast<int>(static_cast<long long>(h.frames) * b / B);
      const int to = static_cast<int>(static_cast<long long>(h.frames) * (b + 1) / B);
      blockLag.push_back(std::min(maxLag, to - from - 1));
      blocks.push_back(curvesOf(h, from, to - from, blockLag.back(), o.threads));
    }
    // Fit windows: --fit, else each species' diffusive run.
    std::vector<Window> windows;
    for (int s = 0; s < ns; ++s) {
      std::optional<Window> w;
      if (o.fit) {
        w = Window{static_cast<int>(std::ceil(o.fit->first / h.frameTime)),
                   static_cast<int>(std::floor(o.fit->second / h.frameTime))};
        w->last = std::min(w->last, maxLag);
        if (w->last - w->first < 1)
          throw Refused(join({"--fit ", fmt("%g", o.fit->first), ":", fmt("%g", o.fit->second)}) +
                        " ps holds fewer than two lags up to the longest (" +
                        fmt("%g", maxLag * h.frameTime) + " ps)");
      } else {
        w = diffusiveWindow(all.msd[s]);
        if (!w)
          throw Refused("the MSD of " + h.species[s] +
                        " is nowhere diffusive (its log-log slope never stays within 0.9..1.1 "
                        "for 5 lags): give --fit t1:t2 (ps)");
      }
      windows.push_back(*w);
    }
    // The conductivity's window: the lags all species' windows share, or
    // the first species' where they share none.
    Window shared = windows[0];
    for (const Window& w : windows)
      shared = {std::max(shared.first, w.first), std::min(shared.last, w.last)};
    if (shared.last - shared.first < 1) shared = windows[0];
    // D in 1e-9 m^2/s from a slope in A^2/ps: A^2/ps = 1e-8 m^2/s.
    auto diffusion = [&](const std::vector<double>& msd, const Window& w) {
      return slopeOver(msd, w, h.frameTime) / 6.0 * 10.0;
    };
    auto clipped = [](Window w, int lag) {
      w.last = std::min(w.last, lag);
      return w;
    };
    std::vector<double> D(ns), Derr(ns);
    for (int s = 0; s < ns; ++s) {
      D[s] = diffusion(all.msd[s], windows[s]);
      std::vector<double> per;
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Window w = clipped(windows[s], blockLag[b]);
        if (w.last - w.first >= 1) per.push_back(diffusion(blocks[b].msd[s], w));
      }
      Derr[s] = rdf::blockError(per);
    }
    // Conductivities in S/m.
    const bool conduct = !h.charge.empty() && o.temperature > 0;
    const double volumeM3 = h.volume * 1e-30, kT = kBoltzmann * o.temperature;
    auto sigmaOf = [&](const std::vector<double>& eh, const Window& w) {
      return slopeOver(eh, w, h.frameTime) * 1e-8 * kElementary * kElementary / (6 * volumeM3 * kT);
    };
    auto nernstOf = [&](const std::vector<double>& d) {
      double sum = 0;
      for (int i = 0; i < h.atoms; ++i) sum += h.charge[i] * h.charge[i] * d[h.kind[i]] * 1e-9;
      return kElementary * kElementary * sum / (volumeM3 * kT);
    };
    double sigma = 0, sigmaErr = 0, ne = 0, neErr = 0, haven = 0, havenErr = 0;
    if (conduct) {
      sigma = sigmaOf(all.charge, shared);
      ne = nernstOf(D);
      haven = ne / sigma;
      std::vector<double> s1, s2;
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Window w = clipped(shared, blockLag[b]);
        if (w.last - w.first < 1) continue;
        std::vector<double> db(ns);
        for (int s = 0; s < ns; ++s)
          db[s] = diffusion(blocks[b].msd[s], clipped(windows[s], blockLag[b]));
        const double sb = sigmaOf(blocks[b].charge, w), nb = nernstOf(db);
        s1.push_back(sb), s2.push_back(nb);
      }
      sigmaErr = rdf::blockError(s1), neErr = rdf::blockError(s2);
      // The ratio's error from those of its terms: a block's own ratio
      // runs away where its conductivity comes near zero.
      havenErr = std::fabs(haven) * std::hypot(sigmaErr / sigma, neErr / ne);
    }

    // The tables.
    std::string head = "# korb-msd 0.1.0\n# inputs:";
    for (const std::string& f : o.files) head += " " + f;
    head += join({"\n# frames used: ", std::to_string(h.frames), ", ", fmt("%.6g", h.frameTime),
                  " ps apart; lags 0 to ", std::to_string(maxLag), "\n# atoms:"});
    std::vector<long long> count(static_cast<std::size_t>(ns), 0);
    for (int i = 0; i < h.atoms; ++i) ++count[h.kind[i]];
    for (int s = 0; s < ns; ++s)
      head += (s ? ", " : " ") + h.species[s] + " " + std::to_string(count[s]);
    head += "\n# positions: " + h.unwrapping + "; the centre of mass of all atoms taken off\n";
    head += join({"# mean volume: ", fmt("%.6f", h.volume), " A^3\n"});
    head += join({"# blocks: ", std::to_string(blocks.size()),
                  " (errors: standard deviation of the block values / sqrt(blocks))\n"});
    std::string msd = "# t/ps";
    for (int s = 0; s < ns; ++s)
      msd += " msd(" + h.species[s] + ")/A^2 err(" + h.species[s] + ")/A^2";
    if (!h.charge.empty()) msd += " charge_msd/e^2A^2";
    msd += "\n" + head;
    for (int m = 0; m <= maxLag; ++m) {
      msd += fmt("%.6f", m * h.frameTime);
      for (int s = 0; s < ns; ++s) {
        std::vector<double> per;
        for (std::size_t b = 0; b < blocks.size(); ++b)
          if (m <= blockLag[b]) per.push_back(blocks[b].msd[s][m]);
        msd += join({" ", fmt("%.8e", all.msd[s][m]), " ",
                     per.size() == blocks.size() && !per.empty() ? fmt("%.8e", rdf::blockError(per))
                                                                 : "nan"});
      }
      if (!h.charge.empty()) msd += join({" ", fmt("%.8e", all.charge[m])});
      msd += "\n";
    }
    std::string tr = "# quantity value err unit\n" + head;
    for (int s = 0; s < ns; ++s)
      tr += "# D(" + h.species[s] + "): slope / 6 of its MSD over " +
            fmt("%g", windows[s].first * h.frameTime) + " to " +
            fmt("%g", windows[s].last * h.frameTime) + " ps (" +
            (o.fit ? "--fit" : "where its log-log slope stays within 0.9..1.1") + ")\n";
    if (conduct)
      tr += "# sigma: Einstein-Helfand, slope of the charge MSD over " +
            fmt("%g", shared.first * h.frameTime) + " to " + fmt("%g", shared.last * h.frameTime) +
            " ps / (6 V k_B T), T = " + fmt("%g", o.temperature) +
            " K; sigma_NE = e^2 / (V k_B T) sum_i q_i^2 D_i; Haven = sigma_NE / sigma (its "
            "error from theirs)\n";
    else
      tr += "# sigma: not computed (" +
            std::string(h.charge.empty() ? "no charges: a q column or --charges"
                                         : "no --temperature") +
            ")\n";
    for (int s = 0; s < ns; ++s)
      tr += "D(" + h.species[s] + ") " + fmt("%.8e", D[s]) + " " + fmt("%.8e", Derr[s]) +
            " 1e-9m^2/s\n";
    if (conduct) {
      tr += join({"sigma ", fmt("%.8e", sigma), " ", fmt("%.8e", sigmaErr), " S/m\n"});
      tr += join({"sigma_NE ", fmt("%.8e", ne), " ", fmt("%.8e", neErr), " S/m\n"});
      tr += join({"haven ", fmt("%.8e", haven), " ", fmt("%.8e", havenErr), " 1\n"});
    }
    std::error_code ec;
    std::filesystem::create_directories(o.outDir, ec);
    const std::filesystem::path dir(o.outDir);
    rec::OutFile::Whole files[] = {{(dir / "msd.dat").string(), msd, false, {}},
                                   {(dir / "transport.dat").string(), tr, false, {}}};
    std::string why;
    if (!rec::OutFile::writeAllOrNone(files, &why)) {
      err << "korb-msd: " << why << " (no file of this run was written)\n";
      return 1;
    }
    out << "korb-msd: " << h.frames << " frames -> " << files[0].name << ", " << files[1].name
        << "\n";
    return 0;
  } catch (const Refused& e) {
    err << "korb-msd: " << e.what() << "\n";
    return 1;
  } catch (const traj::ReadError& e) {
    err << "korb-msd: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << "korb-msd: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    err << "korb-msd: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace korb::transport

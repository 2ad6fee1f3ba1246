/*
 * Runs korb-msd from the command line to its result files. runMsd() parses the options, reads the
 * motion, and hands it to analyse(), which computes curves for the whole trajectory and for blocks
 * of it, picks fit windows and derives diffusion coefficients and conductivities. The table
 * functions then turn the results into text, all sharing one header, and the texts are written
 * together. Entry 0 of the runs and curves is the whole trajectory and gives the values; the later
 * entries are the blocks and serve only for the errors.
 */
#include "transport/program.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string_view>

#include "rdf/averages.h"
#include "rdf/fmt.h"
#include "records/records.h"
#include "traj/options.h"
#include "transport/curves.h"
#include "transport/fit.h"
#include "transport/motion.h"

namespace korb::transport {

namespace {

using rdf::fmt;

// Pieces appended one by one: GCC 12 warns falsely (-Wrestrict) on a
// literal added in front of a temporary string.
std::string join(std::initializer_list<std::string_view> parts) {
  // The views are copied into the result here, so temporaries passed in the list need to last only
  // until the call returns.
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// Physical constants (CODATA 2018, exact in the SI).
constexpr double kElementary = 1.602176634e-19;  // C
constexpr double kBoltzmann = 1.380649e-23;      // J/K
// A^2/ps in m^2/s, and in the 1e-9 m^2/s diffusion coefficients are given in.
constexpr double kA2ps = 1e-8;
// 1 A^2/ps is 1e-20 m^2 / 1e-12 s = 1e-8 m^2/s, which is 10 in units of 1e-9 m^2/s.
constexpr double kA2psInD = 10.0;

// A result and its error; err is NAN when fewer than two blocks could give a value of their own.
struct Value {
  double v = 0, err = 0;
};

// Everything korb-msd computes from the curves.
struct Results {
  int maxLag = 0;
  std::vector<Run> runs;  // the whole trajectory, then the blocks
  // Parallel to runs: curves[b] belongs to runs[b].
  std::vector<Curves> curves;
  std::vector<Window> windows;  // per species: where D is read
  Window shared;                // where the collective terms are read
  std::vector<Value> D, Dgk;    // per species; Dgk with velocities
  // Stored for a <= b in the order (0,0), (0,1) .. (1,1) ..; transportTable() walks them with a
  // plain counter, so the order matters. Both stay empty when the curves hold no cross terms.
  std::vector<Value> L, Lself;  // per pair (with --temperature): e^2 L_ab, S/m
  bool conduct = false;
  Value sigma, sigmaNE, haven, sigmaGK;
};

// The running integral of a correlation by the trapezoid rule.
std::vector<double> integral(const std::vector<double>& c, double dt) {
  // out[m] is the integral from 0 to lag m, so out[0] is 0. For c = 4, 2, 0 and dt = 1 it gives 0,
  // 3, 4.
  std::vector<double> out(c.size(), 0.0);
  for (std::size_t m = 1; m < c.size(); ++m) out[m] = out[m - 1] + dt * (c[m - 1] + c[m]) / 2;
  return out;
}

// The window includes both ends, hence the + 1; the caller makes sure that last is not below
// first.
double meanOver(const std::vector<double>& y, const Window& w) {
  double sum = 0;
  for (int m = w.first; m <= w.last; ++m) sum += y[static_cast<std::size_t>(m)];
  return sum / (w.last - w.first + 1);
}

// Works out every reported quantity in a fixed order: runs, curves, windows, then values. Throws
// Refused when a species has no usable fit window, so a returned Results has one window for each
// species.
Results analyse(const MsdOptions& o, const Motion& m) {
  Results r;
  const int ns = static_cast<int>(m.species.size());
  // N frames have lags up to N - 1, so a longer --max-lag is cut down to that.
  r.maxLag =
      static_cast<int>(std::min<long long>(o.maxLag > 0 ? o.maxLag : m.frames / 2, m.frames - 1));
  r.runs.push_back({0, m.frames, r.maxLag});
  // Blocks of consecutive frames, each its own curves.
  const int B = std::min(o.blocks, m.frames / 3);
  for (int b = 0; b < B && B >= 2; ++b) {
    // Multiplying before dividing spreads the remainder over the blocks with no gap or overlap;
    // long long keeps the product from overflowing.
    const int from = static_cast<int>(static_cast<long long>(m.frames) * b / B);
    const int to = static_cast<int>(static_cast<long long>(m.frames) * (b + 1) / B);
    // A short block ends at its own last lag, so its curves can be shorter than those of the whole
    // run.
    r.runs.push_back({from, to - from, std::min(r.maxLag, to - from - 1)});
  }
  r.curves = curvesOf(m, r.runs, o.threads);
  const Curves& all = r.curves[0];
  const double dt = m.frameTime;

  // Fit windows: --fit, else each species' diffusive run.
  for (int s = 0; s < ns; ++s) {
    std::optional<Window> w;
    if (o.fit) {
      // Rounded inwards so that the lags lie inside the given times: 1:10 ps with 0.3 ps between
      // frames gives lags 4 to 33.
      w = Window{static_cast<int>(std::ceil(o.fit->first / dt)),
                 static_cast<int>(std::floor(o.fit->second / dt))};
      w->last = std::min(w->last, r.maxLag);
      // A slope needs two points. The check also covers a window that starts beyond the longest
      // lag.
      if (w->last - w->first < 1)
        throw Refused(join({"--fit ", fmt("%g", o.fit->first), ":", fmt("%g", o.fit->second)}) +
                      " ps holds fewer than two lags up to the longest (" +
                      fmt("%g", r.maxLag * dt) + " ps)");
    } else {
      w = diffusiveWindow(all.msd[s]);
      if (!w)
        throw Refused("the MSD of " + m.species[s] +
                      " is nowhere diffusive (its log-log slope never stays within 0.9..1.1 "
                      "for 5 lags): give --fit t1:t2 (ps)");
    }
    r.windows.push_back(*w);
  }
  // The collective terms' window: the lags all species' windows share, or
  // the first species' where they share none.
  r.shared = r.windows[0];
  // Narrows step by step to the common part: 10..50 and 30..80 leave 30..50.
  for (const Window& w : r.windows)
    r.shared = {std::max(r.shared.first, w.first), std::min(r.shared.last, w.last)};
  // Also taken when the windows meet in a single lag, which is too few for a slope.
  if (r.shared.last - r.shared.first < 1) r.shared = r.windows[0];

  // A value and its error from the blocks: `of` gives a block's own value
  // from its curves and its windows clipped to its lags (nothing where the
  // window leaves it fewer than two lags).
  auto clipped = [](Window w, int lag) {
    w.last = std::min(w.last, lag);
    return w;
  };
  using Of = std::function<std::optional<double>(const Curves&, int lag)>;
  // The value comes from the whole trajectory and is passed in ready; the blocks supply only the
  // scatter round it. Blocks for which `of` returns nothing are left out rather than counted as
  // zero.
  auto withError = [&](double value, const Of& of) {
    std::vector<double> per;
    for (std::size_t b = 1; b < r.runs.size(); ++b)
      if (const auto v = of(r.curves[b], r.runs[b].maxLag)) per.push_back(*v);
    // Fewer than two blocks holding the window: no error to give.
    return Value{value, per.size() >= 2 ? rdf::blockError(per) : NAN};
  };
  // Slope of y in the part of w that a run's lags cover, or nothing if fewer than two lags remain.
  // Both the values and the block errors of the collective terms go through here.
  auto slopeIn = [&](const std::vector<double>& y, const Window& w,
                     int lag) -> std::optional<double> {
    const Window c = clipped(w, lag);
    if (c.last - c.first < 1) return std::nullopt;
    return slopeOver(y, c, dt);
  };

  // D in 1e-9 m^2/s: the slope of the MSD / 6.
  for (int s = 0; s < ns; ++s) {
    const Window& w = r.windows[s];
    // In three dimensions the MSD grows as 6 D t, hence the 6.
    r.D.push_back(withError(slopeOver(all.msd[s], w, dt) / 6 * kA2psInD,
                            [&](const Curves& c, int lag) -> std::optional<double> {
                              const auto v = slopeIn(c.msd[s], w, lag);
                              return v ? std::optional(*v / 6 * kA2psInD) : std::nullopt;
                            }));
    // Green-Kubo: a third of the VACF's running integral, averaged over the
    // same window (where the MSD is diffusive the VACF has died out).
    if (m.velocities) {
      auto gk = [&](const Curves& c, int lag) -> std::optional<double> {
        // One lag is enough here, as this averages over the window instead of fitting a line.
        const Window cw = clipped(w, lag);
        if (cw.last < cw.first) return std::nullopt;
        return meanOver(integral(c.vacf[s], dt), cw) / 3 * kA2psInD;
      };
      // The result for the whole run is dereferenced without a test, which relies on the window
      // lying within the run's own lags.
      r.Dgk.push_back(withError(*gk(all, r.maxLag), gk));
    }
  }

  // The collective terms, in S/m: e^2 / (6 V k_B T) times a slope in A^2/ps.
  if (o.temperature > 0) {
    // m.volume is in A^3; 1e-30 turns it into m^3.
    const double volume = m.volume * 1e-30, kT = kBoltzmann * o.temperature;
    // kA2ps brings the slope to m^2/s and the two elementary charges bring the squared charge to
    // C^2, so the factor gives S/m directly.
    const double toSm = kA2ps * kElementary * kElementary / (6 * volume * kT);
    auto slopeSm = [&](const std::vector<double>& y, int lag) -> std::optional<double> {
      const auto v = slopeIn(y, r.shared, lag);
      return v ? std::optional(*v * toSm) : std::nullopt;
    };
    // Without cross terms L and Lself stay empty, and transportTable() says that they were not
    // computed.
    if (!all.cross.empty())
      for (int a = 0; a < ns; ++a)
        for (int b = a; b < ns; ++b) {
          // The curves are looked up by pairIndex(), while L and Lself are filled in loop order.
          const int p = pairIndex(a, b, ns);
          r.L.push_back(withError(*slopeSm(all.cross[p], r.maxLag), [&](const Curves& c, int lag) {
            return slopeSm(c.cross[p], lag);
          }));
          // The self part: each atom with itself, N_a MSD_a.
          auto self = [&](const Curves& c, int lag) -> std::optional<double> {
            // Atoms of two different species have no self part; a plain 0 keeps Lself in step with
            // L.
            if (a != b) return 0.0;
            const auto v = slopeSm(c.msd[a], lag);
            // The MSD is a mean over the atoms, so the count turns it back into their sum.
            return v ? std::optional(*v * static_cast<double>(m.count[a])) : std::nullopt;
          };
          r.Lself.push_back(withError(*self(all, r.maxLag), self));
        }
    r.conduct = !m.charge.empty();
    if (r.conduct) {
      // Nernst-Einstein: e^2 / (V k_B T) sum_i q_i^2 D_i.
      auto nernst = [&](const Curves& c, int lag) -> std::optional<double> {
        // Summed atom by atom, because the charge is held per atom and may differ within a
        // species. Each species' slope is taken in its own window, not in the shared one; a block
        // that cannot give one of the slopes gives no value at all.
        double sum = 0;
        for (int i = 0; i < m.atoms; ++i) {
          const int s = m.kind[static_cast<std::size_t>(i)];
          const auto v = slopeIn(c.msd[s], r.windows[s], lag);
          if (!v) return std::nullopt;
          sum += m.charge[i] * m.charge[i] * *v / 6 * kA2ps;
        }
        return kElementary * kElementary * sum / (volume * kT);
      };
      auto sigma = [&](const Curves& c, int lag) { return slopeSm(c.charge, lag); };
      r.sigma = withError(*sigma(all, r.maxLag), sigma);
      r.sigmaNE = withError(*nernst(all, r.maxLag), nernst);
      // The ratio's error from those of its terms: a block's own ratio runs
      // away where its conductivity comes near zero.
      r.haven.v = r.sigmaNE.v / r.sigma.v;
      // Relative errors added in quadrature: 3 % and 4 % give 5 %. If either error is NAN, so is
      // this one.
      r.haven.err =
          std::fabs(r.haven.v) * std::hypot(r.sigma.err / r.sigma.v, r.sigmaNE.err / r.sigmaNE.v);
      if (!m.current.empty()) {
        // Green-Kubo: 1 / (3 V k_B T) times the running integral of the
        // current's autocorrelation (e^2 A^2/ps), over the same window.
        auto gk = [&](const Curves& c, int lag) -> std::optional<double> {
          const Window cw = clipped(r.shared, lag);
          if (cw.last < cw.first) return std::nullopt;
          // toSm carries 1 / (6 V k_B T) and Green-Kubo needs 1 / (3 V k_B T), hence the factor 2.
          return meanOver(integral(c.current, dt), cw) * 2 * toSm;
        };
        r.sigmaGK = withError(*gk(all, r.maxLag), gk);
      }
    }
  }
  return r;
}

// The error of curve `of` at lag m over the blocks: "nan" where a block's
// lags stop short of m.
std::string lagError(const Results& r, const std::function<double(const Curves&)>& at, int m) {
  std::vector<double> per;
  for (std::size_t b = 1; b < r.runs.size(); ++b) {
    // A single block that is too short makes the whole entry "nan", so the errors in a column rest
    // on the same number of blocks.
    if (m > r.runs[b].maxLag) return "nan";
    per.push_back(at(r.curves[b]));
  }
  return per.empty() ? "nan" : fmt("%.8e", rdf::blockError(per));
}

std::string pairName(const Motion& m, int a, int b) {
  return "(" + m.species[a] + "," + m.species[b] + ")";
}

// Builds the comment lines shared by all the tables. Each line starts with # and the text ends in
// a newline, so a table can append its own notes or data right after it.
std::string header(const MsdOptions& o, const Motion& m, const Results& r) {
  const int ns = static_cast<int>(m.species.size());
  // runMsd() prints the same version text for --version; the two have to be changed together.
  std::string head = "# korb-msd 0.2.0\n# inputs:";
  for (const std::string& f : o.files) head += " " + f;
  if (const std::string formats = traj::inputsLine(o.files, o.format, o.open.topology);
      !formats.empty())
    head += "\n# " + formats;
  head += join({"\n# frames used: ", std::to_string(m.frames), ", ", fmt("%.6g", m.frameTime),
                " ps apart; lags 0 to ", std::to_string(r.maxLag), "\n# atoms:"});
  for (int s = 0; s < ns; ++s)
    head += (s ? ", " : " ") + m.species[s] + " " + std::to_string(m.count[s]);
  head += "\n# positions: " + m.unwrapping + "; the centre of mass of all atoms taken off\n";
  if (m.velocities)
    head += join({"# velocities: ", o.realUnits ? "A/fs (--units real)" : "A/ps (--units metal)",
                  ", given here in A/ps, the centre of mass' taken off; kinetic temperature ",
                  fmt("%.2f", m.kineticTemperature), " K\n"});
  head += join({"# mean volume: ", fmt("%.6f", m.volume), " A^3\n"});
  // The first run is the whole trajectory, so the blocks number one less than the runs.
  head += join({"# blocks: ", std::to_string(r.runs.size() - 1),
                " (errors: standard deviation of the block values / sqrt(blocks); nan where "
                "fewer than two blocks are as long as the fit window: a shorter --fit or fewer "
                "--blocks)\n"});
  if (m.store->spilled())
    head += join({"# series held in a scratch file of ", fmt("%.0f", m.store->scratchBytes() / 1e6),
                  " MB (--memory)\n"});
  return head;
}

// One row for each lag of the whole run. The column titles and the rows are built by separate
// loops under the same conditions, so a column added to one has to be added to the other.
std::string msdTable(const Motion& m, const Results& r, const std::string& head) {
  const int ns = static_cast<int>(m.species.size());
  const Curves& all = r.curves[0];
  std::string t = "# t/ps";
  for (int s = 0; s < ns; ++s) t += " msd(" + m.species[s] + ")/A^2 err(" + m.species[s] + ")/A^2";
  for (int a = 0; a < ns && !all.cross.empty(); ++a)
    for (int b = a; b < ns; ++b) t += " cross" + pairName(m, a, b) + "/A^2";
  if (!all.charge.empty()) t += " charge_msd/e^2A^2 err(charge_msd)/e^2A^2";
  t += "\n" + head;
  if (!all.cross.empty())
    t += "# cross(a,b) = <dR_a . dR_b>, R_a the sum of the positions of a's atoms: the Onsager "
         "coefficient L_ab is its slope / (6 V k_B T); charge_msd = <|dJ|^2>, J = sum q_i r_i\n";
  for (int lag = 0; lag <= r.maxLag; ++lag) {
    t += fmt("%.6f", lag * m.frameTime);
    for (int s = 0; s < ns; ++s)
      t += join({" ", fmt("%.8e", all.msd[s][lag]), " ",
                 lagError(
                     r, [&](const Curves& c) { return c.msd[s][lag]; }, lag)});
    // Written in stored order under titles made for a <= b, which fits only as long as pairIndex()
    // numbers the pairs in that order.
    for (const auto& c : all.cross) t += join({" ", fmt("%.8e", c[lag])});
    if (!all.charge.empty())
      t += join({" ", fmt("%.8e", all.charge[lag]), " ",
                 lagError(
                     r, [&](const Curves& c) { return c.charge[lag]; }, lag)});
    t += "\n";
  }
  return t;
}

// One row for each lag, with the running Green-Kubo integrals beside the correlations so that
// their levelling off can be seen. toSmPerIntegral turns the current's integral into S/m; 0 means
// no temperature and drops the current's columns even if that curve exists.
std::string vacfTable(const Motion& m, const Results& r, const std::string& head,
                      double toSmPerIntegral) {
  const int ns = static_cast<int>(m.species.size());
  const Curves& all = r.curves[0];
  std::string t = "# t/ps";
  for (int s = 0; s < ns; ++s)
    t += " vacf(" + m.species[s] + ")/A^2ps^-2 err(" + m.species[s] + ")/A^2ps^-2 D_GK(" +
         m.species[s] + ")/1e-9m^2s^-1";
  const bool current = !all.current.empty() && toSmPerIntegral > 0;
  if (current) t += " current_acf/e^2A^2ps^-2 sigma_GK/Sm^-1";
  t += "\n" + head +
       "# vacf = <v_i(0) . v_i(t)> over the species' atoms and every origin; D_GK(t) = 1/3 of "
       "its integral from 0 to t (trapezoids)\n";
  if (current)
    t += "# current_acf = <I(0) . I(t)>, I = sum q_i v_i; sigma_GK(t) = its integral from 0 to t "
         "/ (3 V k_B T)\n";
  // Integrated once before the rows are written; doing it inside the loop would repeat the whole
  // sum for each lag.
  std::vector<std::vector<double>> running;
  for (int s = 0; s < ns; ++s) running.push_back(integral(all.vacf[s], m.frameTime));
  const std::vector<double> charge =
      current ? integral(all.current, m.frameTime) : std::vector<double>();
  for (int lag = 0; lag <= r.maxLag; ++lag) {
    t += fmt("%.6f", lag * m.frameTime);
    for (int s = 0; s < ns; ++s)
      t += join({" ", fmt("%.8e", all.vacf[s][lag]), " ",
                 lagError(
                     r, [&](const Curves& c) { return c.vacf[s][lag]; }, lag),
                 " ", fmt("%.8e", running[s][lag] / 3 * kA2psInD)});
    if (current)
      t += join(
          {" ", fmt("%.8e", all.current[lag]), " ", fmt("%.8e", charge[lag] * toSmPerIntegral)});
    t += "\n";
  }
  return t;
}

std::string row(const std::string& name, const Value& v, const char* unit) {
  return join({name, " ", fmt("%.8e", v.v), " ", fmt("%.8e", v.err), " ", unit, "\n"});
}

// Writes the final quantities one to a row, after notes on how each was obtained. The notes and
// the rows test the same conditions, so a quantity is explained where it is listed.
std::string transportTable(const MsdOptions& o, const Motion& m, const Results& r,
                           const std::string& head) {
  const int ns = static_cast<int>(m.species.size());
  const double dt = m.frameTime;
  auto span = [&](const Window& w) {
    return join({fmt("%g", w.first * dt), " to ", fmt("%g", w.last * dt), " ps"});
  };
  std::string t = "# quantity value err unit\n" + head;
  for (int s = 0; s < ns; ++s)
    t += "# D(" + m.species[s] + "): slope / 6 of its MSD over " + span(r.windows[s]) + " (" +
         (o.fit ? "--fit" : "where its log-log slope stays within 0.9..1.1") + ")\n";
  if (!r.Dgk.empty())
    t += "# D_GK: Green-Kubo, 1/3 of the VACF's running integral averaged over the same window\n";
  if (!r.L.empty())
    t += "# L(a,b): e^2 L_ab, the Onsager coefficient (Fong et al. 2020) as a conductivity: slope "
         "of cross(a,b) over " +
         span(r.shared) + " / (6 V k_B T), T = " + fmt("%g", o.temperature) +
         " K; L_self: the atoms with themselves (N_a MSD_a); L_distinct = L - L_self; sigma = "
         "sum_ab z_a z_b L(a,b) where each species has one charge\n";
  else if (o.temperature > 0)
    t += join({"# L(a,b): not computed (more than ", std::to_string(kMostSpeciesForPairs),
               " species)\n"});
  if (r.conduct) {
    t += "# sigma: Einstein-Helfand, slope of the charge MSD over " + span(r.shared) +
         " / (6 V k_B T); sigma_NE = e^2 / (V k_B T) sum_i q_i^2 D_i; Haven = sigma_NE / sigma "
         "(its error from theirs)\n";
    if (!m.current.empty())
      t += "# sigma_GK: Green-Kubo, the current's running integral / (3 V k_B T) averaged over "
           "the same window\n";
  } else {
    t += std::string("# sigma: not computed (") +
         (m.charge.empty() ? "no charges: a q column or --charges" : "no --temperature") + ")\n";
  }
  for (int s = 0; s < ns; ++s) t += row("D(" + m.species[s] + ")", r.D[s], "1e-9m^2/s");
  // Dgk is empty without velocities, and the loop then writes nothing.
  for (int s = 0; s < static_cast<int>(r.Dgk.size()); ++s)
    t += row("D_GK(" + m.species[s] + ")", r.Dgk[s], "1e-9m^2/s");
  if (r.conduct) {
    t += row("sigma", r.sigma, "S/m");
    t += row("sigma_NE", r.sigmaNE, "S/m");
    t += row("haven", r.haven, "1");
    if (!m.current.empty()) t += row("sigma_GK", r.sigmaGK, "S/m");
  }
  // p advances with each pair a <= b, the order in which analyse() filled L and Lself.
  for (int a = 0, p = 0; a < ns && !r.L.empty(); ++a)
    for (int b = a; b < ns; ++b, ++p) {
      const std::string name = pairName(m, a, b);
      t += row("L" + name, r.L[p], "S/m");
      if (a == b) {
        t += row("L_self" + name, r.Lself[p], "S/m");
        // The distinct part is what remains of L without the self part. Its error adds the two
        // errors in quadrature, as if they were independent.
        t += row("L_distinct" + name,
                 {r.L[p].v - r.Lself[p].v, std::hypot(r.L[p].err, r.Lself[p].err)}, "S/m");
      }
    }
  return t;
}

}  // namespace

// Returns 0 on success, for --help and for --version, 2 for a wrong command line, and 1 when the
// input is refused or reading, computing or writing fails. Results and help go to out, messages to
// err.
int runMsd(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  MsdOptions o;
  try {
    o = parseMsdOptions(argc, argv);
  } catch (const MsdUsageError& e) {
    const std::string usage = msdUsage();
    // Only the first line of the usage is shown, so the error itself is not pushed off the screen.
    err << "korb-msd: " << e.what() << "\n"
        << usage.substr(0, usage.find('\n')) << "  (korb-msd --help lists the options)\n";
    return 2;
  }
  if (o.help) {
    out << "korb-msd: mean squared displacements over every time origin, self-diffusion\n"
           "coefficients and, with charges and a temperature, the ionic conductivity\n"
           "(Einstein-Helfand), its Nernst-Einstein estimate, the Haven ratio and the\n"
           "Onsager coefficients; with velocities, their Green-Kubo counterparts.\n\n"
        << msdUsage() << "\n";
    return 0;
  }
  if (o.version) {
    out << "korb-msd 0.2.0\n";
    return 0;
  }
  try {
    const Motion m = readMotion(o);
    if (o.temperature > 0 && m.charge.empty())
      throw Refused(
          "--temperature asks for the conductivity: the atoms need charges (a q "
          "column or --charges)");
    // The logarithm tests for a factor of two either way: at 300 K, kinetic temperatures from 150
    // to 600 K pass. Mistaking A/fs for A/ps changes velocities a thousandfold and the temperature
    // a millionfold, so a mix-up of units stands out clearly. Velocities that are all zero give an
    // infinite logarithm and are refused too.
    if (o.temperature > 0 && m.velocities &&
        std::fabs(std::log(m.kineticTemperature / o.temperature)) > std::log(2.0))
      throw Refused(
          join({"the velocities give a kinetic temperature of ", fmt("%.4g", m.kineticTemperature),
                " K against --temperature ", fmt("%g", o.temperature), " K: are they in ",
                o.realUnits ? "A/ps (drop --units real)" : "A/fs (--units real)",
                ", or is the temperature wrong?"}));
    // Runs before the output folder is created, so a refused input leaves no new folder behind.
    const Results r = analyse(o, m);
    const std::string head = header(o, m, r);
    // 1 / (3 V k_B T) in S/m, twice the toSm of analyse(); 0 without a temperature, which
    // vacfTable() takes as the sign to leave the current out.
    const double toSmPerIntegral = o.temperature > 0
                                       ? kA2ps * kElementary * kElementary /
                                             (3 * m.volume * 1e-30 * kBoltzmann * o.temperature)
                                       : 0.0;
    std::error_code ec;
    // This overload reports through ec instead of throwing. ec is not examined; whether the files
    // can be written is decided below.
    std::filesystem::create_directories(o.outDir, ec);
    const std::filesystem::path dir(o.outDir);
    // The texts live here: a Whole only points at its text.
    const std::string msd = msdTable(m, r, head), transport = transportTable(o, m, r, head),
                      vacf = m.velocities ? vacfTable(m, r, head, toSmPerIntegral) : "";
    std::vector<rec::OutFile::Whole> files = {
        {(dir / "msd.dat").string(), msd, false, {}},
        {(dir / "transport.dat").string(), transport, false, {}}};
    if (m.velocities) files.push_back({(dir / "vacf.dat").string(), vacf, false, {}});
    std::string why;
    // The tables are handed over together, so a failure does not leave a new table beside an old
    // one from an earlier run.
    if (!rec::OutFile::writeAllOrNone(files, &why)) {
      err << "korb-msd: " << why << " (no file of this run was written)\n";
      return 1;
    }
    out << "korb-msd: " << m.frames << " frames ->";
    for (std::size_t i = 0; i < files.size(); ++i) out << (i ? ", " : " ") << files[i].name;
    out << "\n";
    return 0;
  } catch (const Refused& e) {
    err << "korb-msd: " << e.what() << "\n";
    return 1;
  } catch (const traj::ReadError& e) {
    err << "korb-msd: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, to give a plain message instead of the
    // library's own text.
    err << "korb-msd: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    err << "korb-msd: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace korb::transport

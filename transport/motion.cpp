/*
 * Reads a trajectory frame by frame into a Motion. The first frame fixes the atoms, masses,
 * charges, the way of unwrapping and whether velocities are kept, and later frames are checked
 * against it. Each frame is unwrapped, has its centre of mass taken off, and goes to the store as
 * one row, while the species and charge sums grow by one entry. Means and the time between frames
 * are worked out after the last frame. Input that does not fit is refused by an exception that
 * ends the reading.
 */
#include "transport/motion.h"

#include <algorithm>
#include <cmath>

#include "rdf/fmt.h"
#include "rdf/frame_loop.h"
#include "sq/sq.h"
#include "transport/unwrap.h"

namespace korb::transport {

namespace {

using rdf::fmt;

// g/mol A^2/ps^2 in J, and Boltzmann's constant (CODATA 2018).
constexpr double kMassVelocity2 = 1.66053906660e-27 * 1e4;
// 1 A/ps is 100 m/s, hence the factor 1e4 above. A mass of 1 g/mol at 1 A^2/ps^2 comes to about
// 1.203 K before the division by the degrees of freedom.
constexpr double kBoltzmann = 1.380649e-23;

// The first frame's per-atom facts: species, masses, charges.
void firstFrame(const MsdOptions& o, const traj::Frame& f, const rdf::FrameInfo& info, Motion& m) {
  const int n = static_cast<int>(f.atoms());
  m.species = info.kinds.names;
  m.atoms = n;
  m.kind = f.kind;
  m.count.assign(m.species.size(), 0);
  for (const auto k : m.kind) ++m.count[k];
  m.velocities = !f.velocity.empty();
  m.unwrapping = f.unwrapped        ? "unwrapped coordinates as given"
                 : !f.image.empty() ? "wrapped coordinates unwrapped with the image flags"
                                    : "wrapped coordinates unwrapped by the nearest image of each "
                                      "step (no step may exceed a third of the cell's smallest "
                                      "width)";
  // Masses: the file's, else --masses, else the element's weight.
  for (int i = 0; i < n; ++i) {
    const std::string& name = m.species[f.kind[i]];
    const auto mass = f.mass.empty() ? sq::massOf(name, o.masses) : f.mass[i];
    if (!mass)
      throw Refused(rdf::where(info) + "no mass for " + name + " (a mass column, --masses " + name +
                    "=M, or an element's name)");
    m.mass.push_back(*mass);
  }
  // Charges: the q column, else --charges; none: no conductivity.
  if (!f.charge.empty()) {
    m.charge = f.charge;
  } else if (!o.charges.empty()) {
    // Once --charges is used, each species with atoms must be named in it: a missing one is
    // refused, not taken as zero. If a name is given twice, the first entry counts.
    for (int i = 0; i < n; ++i) {
      const std::string& name = m.species[f.kind[i]];
      const auto given = std::find_if(o.charges.begin(), o.charges.end(),
                                      [&](const auto& x) { return x.first == name; });
      if (given == o.charges.end()) throw Refused("--charges names no charge for " + name);
      m.charge.push_back(given->second);
    }
  }
  // This width sets the row layout for the whole trajectory: position in 0 to 2, velocity in 3 to
  // 5.
  const int width = m.velocities ? 6 : 3;
  m.store = std::make_unique<SeriesStore>(n, width, o.memory, o.scratch);
}

}  // namespace

Motion readMotion(const MsdOptions& o) {
  Motion m;
  rdf::Trajectory t = rdf::Trajectory::ofFiles(o.files, o.format, o.open);
  Unwrapper unwrapper;
  std::vector<double> unwrapped, row;
  std::vector<long long> steps;
  double volumes = 0, kinetic = 0;
  bool asGiven = false, flags = false;
  std::vector<std::int64_t> firstIds;
  // Velocities in real units are in A/fs, so 1000 brings them to A/ps.
  const double velocityScale = o.realUnits ? 1000.0 : 1.0;  // to A/ps
  rdf::forEachFrame(
      t, {o.first, o.last, o.every}, [&](const traj::Frame& f, const rdf::FrameInfo& info) {
        const int n = static_cast<int>(f.atoms());
        // firstFrame must run before anything below, which relies on the masses, the kinds and the
        // store it sets up.
        if (m.frames == 0) {
          firstFrame(o, f, info, m);
          firstIds = f.id;
          asGiven = f.unwrapped;
          flags = !f.image.empty();
        } else if (n != m.atoms || f.kind != m.kind) {
          throw Refused(rdf::where(info) + "the atoms differ from the first frame's (" +
                        std::to_string(n) + " atoms against " + std::to_string(m.atoms) +
                        ", or their species)");
        } else if (f.id != firstIds) {
          // Finds the first place where the ids differ, to name it in the message. If one list
          // ends first, as when only one frame has ids, there is no pair to show and the other
          // text is used.
          std::size_t i = 0;
          while (i < f.id.size() && i < firstIds.size() && f.id[i] == firstIds[i]) ++i;
          throw Refused(rdf::where(info) + "the atoms differ from the first frame's: " +
                        (i < f.id.size() && i < firstIds.size()
                             ? "id " + std::to_string(f.id[i]) + " where the first frame has id " +
                                   std::to_string(firstIds[i])
                             : std::string("the frames do not both number their atoms")));
        } else if (m.velocities && f.velocity.empty()) {
          throw Refused(rdf::where(info) + "the velocities of the first frame are gone");
        }
        unwrapped.resize(3 * static_cast<std::size_t>(n));
        const auto& c = f.cell.h;
        if (asGiven) {
          std::copy(f.xyz.begin(), f.xyz.end(), unwrapped.begin());
        } else if (flags) {
          if (f.image.empty())
            throw Refused(rdf::where(info) + "the image flags of the first frame are gone");
          // Each image flag adds that many cell vectors, so tilted cells work too. In a cubic cell
          // of 20 A, x = 1.5 with flag 2 becomes 41.5.
          for (int i = 0; i < n; ++i)
            for (int a = 0; a < 3; ++a)
              unwrapped[3 * i + a] = f.xyz[3 * i + a] + f.image[3 * i] * c[0][a] +
                                     f.image[3 * i + 1] * c[1][a] + f.image[3 * i + 2] * c[2][a];
        } else {
          int atom = 0;
          double step = 0, limit = 0;
          // Called for each frame in turn, the first included, because a step is measured from the
          // frame before. The atom index counts from 0 and is printed from 1.
          if (!unwrapper.next(f.cell, f.xyz.data(), n, unwrapped.data(), &atom, &step, &limit))
            throw Refused(rdf::where(info) + "atom " + std::to_string(atom + 1) + " moved " +
                          fmt("%.3f", step) +
                          " A since the frame before, more than a third of the "
                          "cell's smallest width (" +
                          fmt("%.3f", limit) + " A): the frames are too far apart to unwrap");
        }
        // The centre of mass (and its velocity) taken off.
        double com[6] = {0, 0, 0, 0, 0, 0}, total = 0;
        // The first three entries gather mass times position, the last three mass times velocity.
        // Unwrapped positions are needed here: an atom crossing the boundary would otherwise make
        // the centre jump.
        for (int i = 0; i < n; ++i) {
          for (int a = 0; a < 3; ++a) {
            com[a] += m.mass[i] * unwrapped[3 * i + a];
            if (m.velocities) com[3 + a] += m.mass[i] * f.velocity[3 * i + a] * velocityScale;
          }
          total += m.mass[i];
        }
        for (double& x : com) x /= total;
        const int w = m.store->width();
        row.resize(static_cast<std::size_t>(n) * w);
        const std::size_t ns = m.species.size();
        // Start of this frame's entry; the new numbers begin at zero and are added to below. With
        // two species, frame k starts at 6k.
        const std::size_t at = m.collective.size();
        m.collective.resize(at + 3 * ns, 0.0);
        double q[6] = {0, 0, 0, 0, 0, 0}, mv2 = 0;
        for (int i = 0; i < n; ++i) {
          double* r = &row[static_cast<std::size_t>(i) * w];
          for (int a = 0; a < 3; ++a) {
            r[a] = unwrapped[3 * i + a] - com[a];
            m.collective[at + 3 * m.kind[i] + a] += r[a];
          }
          if (m.velocities)
            for (int a = 0; a < 3; ++a) {
              // The centre's velocity is already in A/ps, so the atom's is scaled before the
              // subtraction.
              r[3 + a] = f.velocity[3 * i + a] * velocityScale - com[3 + a];
              mv2 += m.mass[i] * r[3 + a] * r[3 + a];
            }
          // With w = 6 the same loop fills both sums: q[0..2] from positions and q[3..5] from
          // velocities.
          if (!m.charge.empty())
            for (int a = 0; a < w; ++a) q[a] += m.charge[i] * r[a];
        }
        m.store->add(row.data());
        if (!m.charge.empty()) {
          m.chargeSum.insert(m.chargeSum.end(), q, q + 3);
          if (m.velocities) m.current.insert(m.current.end(), q + 3, q + 6);
        }
        // Taking off the centre's motion removes three degrees of freedom, leaving 3(n - 1). The
        // max keeps a single atom from dividing by zero. Without velocities mv2 is 0, and so is
        // the temperature.
        kinetic += mv2 * kMassVelocity2 / (3.0 * std::max(1, n - 1) * kBoltzmann);
        steps.push_back(f.timestep);
        volumes += f.cell.volume();
        // Counted last, so that the test for the first frame above still sees 0.
        ++m.frames;
      });
  // Comes before the means and the step check, which divide by the frame count and read steps[1].
  if (m.frames < 3)
    throw Refused(o.files.front() + ": " + std::to_string(m.frames) +
                  " frames used; korb-msd needs at least 3");
  m.store->finish();
  m.volume = volumes / m.frames;
  m.kineticTemperature = kinetic / m.frames;
  if (o.dt > 0) {
    if (steps[0] < 0)
      throw Refused(o.files.front() + ": the frames carry no time steps: give --frame-dt");
    // The first two frames set the gap and each later pair must match it; repeated or falling
    // steps are refused as well. Steps 0, 500, 1000 with dt = 2 fs give 500 * 2 / 1000 = 1 ps.
    const long long gap = steps[1] - steps[0];
    for (std::size_t k = 1; k < steps.size(); ++k)
      if (steps[k] - steps[k - 1] != gap || gap <= 0)
        throw Refused(o.files.front() + ": the frames are not equally spaced in time: step " +
                      std::to_string(steps[k]) + " follows step " + std::to_string(steps[k - 1]) +
                      " (" + std::to_string(gap) + " steps apart before)");
    m.frameTime = gap * o.dt / 1000.0;
  } else {
    // Without dt the spacing is taken as given, in fs, and the frames' step numbers are not
    // checked.
    m.frameTime = o.frameDt / 1000.0;
  }
  return m;
}

}  // namespace korb::transport

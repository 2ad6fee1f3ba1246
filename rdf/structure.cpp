/*
 * Averaged g(r) tables go in here and structure factors come out. Each unordered species pair gets
 * one slot, the slots are transformed together into partial S(q), and the partials are then
 * weighted by concentration and scattering data into the neutron and X-ray totals. The comparison
 * comes last because it reads one of those totals. What cannot be given is either refused with
 * InputError or recorded as a note for the writers.
 */
#include "rdf/structure.h"

#include <algorithm>
#include <cmath>

#include "rdf/fmt.h"

namespace korb::rdf {

Structure structure(const Computed& c, const Options& o, const sq::Measured* measured) {
  Structure st;
  const int n = static_cast<int>(c.species.size());
  // Concentrations are number fractions: 100 K and 300 Cl give 0.25 and 0.75.
  long long total = 0;
  for (long long a : c.atoms) total += a;
  for (long long a : c.atoms)
    st.concentration.push_back(static_cast<double>(a) / static_cast<double>(total));
  st.q = sq::qGrid(o.qmax, o.dq);
  const sq::PairIndex index(n);
  std::vector<sq::PartialG> gs(static_cast<std::size_t>(index.count()));
  st.labels.resize(gs.size());
  for (std::size_t k = 0; k < c.pairs.size(); ++k) {
    const int a = std::min(c.pairs[k].a, c.pairs[k].b), b = std::max(c.pairs[k].a, c.pairs[k].b);
    const int at = index(a, b);
    // The pairs may name one unordered pair twice, as K-Cl and Cl-K; the first fills the slot,
    // labelled in species order. The slot borrows its g from c.averages.
    if (gs[at].g) continue;
    gs[at] = {a, b, c.averages.pairs[k].g.data()};
    st.labels[at] = c.species[a] + "-" + c.species[b];
  }
  st.partial = sq::partials(gs, o.bins, o.dr, c.meanDensity, o.window, st.q);
  for (std::size_t k = 0; k < gs.size(); ++k)
    if (std::any_of(gs[k].g, gs[k].g + o.bins, [](double v) { return !std::isfinite(v); }))
      st.notes.push_back("g(" + st.labels[k] + ") is not a number (a species of one atom has no " +
                         "like pairs): S(" + st.labels[k] + ") and what it enters are nan");

  // A total the user named is required; the default "both" gives what the
  // species allow and says what it left out.
  const bool compareXray = !o.compareFile.empty() && !o.neutron;
  // With both totals on, the measured curve is set against the neutron one, which then becomes
  // required even without --radiation.
  const bool compareNeutron = !o.compareFile.empty() && o.neutron;
  // An empty Radiation means "no such total": the tests on wq below and in the writers rely on it.
  auto weights = [&](bool wanted, bool required, const char* what, sq::Radiation r) {
    if (!wanted) return sq::Radiation{};
    if (r.missing.empty()) return r;
    const std::string why =
        std::string("no ") + what + " total: " + joined(r.missing) +
        (r.missing.size() > 1 ? " are not element symbols" : " is not an element symbol") +
        " with " + what + " scattering data (species: " + joined(c.species) + ")";
    if (required) throw InputError("--sq: " + why);
    st.notes.push_back(why);
    return sq::Radiation{};
  };
  st.neutron = weights(o.neutron, (o.radiationAsked && o.neutron) || compareNeutron, "neutron",
                       sq::neutronWeights(c.species, st.q));
  st.xray = weights(o.xray, (o.radiationAsked && o.xray) || compareXray, "X-ray",
                    sq::xrayWeights(c.species, st.q));
  if (!st.neutron.wq.empty())
    st.sNeutron = sq::weightedTotal(st.partial, st.concentration, st.neutron.wq);
  if (!st.xray.wq.empty()) st.sXray = sq::weightedTotal(st.partial, st.concentration, st.xray.wq);
  // The Bhatia-Thornton form is defined for two species only.
  if (n == 2)
    st.bt = sq::bhatiaThornton(st.partial[index(0, 0)], st.partial[index(0, 1)],
                               st.partial[index(1, 1)], st.concentration[0]);
  if (!o.compareFile.empty()) {
    try {
      st.compared = sq::compare(measured ? *measured : sq::readMeasured(o.compareFile), st.q,
                                compareXray ? st.sXray : st.sNeutron);
    } catch (const std::runtime_error& e) {
      throw InputError(std::string("--compare: ") + e.what());
    }
  }
  return st;
}

}  // namespace korb::rdf

// The element tables come from gemmi (neutron lengths of Neutron News 3
// (1992); X-ray Gaussian coefficients of International Tables C, 1992).
#include <cstdio>
#include <gemmi/elem.hpp>
#include <gemmi/it92.hpp>
#include <gemmi/neutron92.hpp>

#include "sq/sq.h"

namespace korb::sq {

namespace {

// Only a symbol spelled as usual names an element: gemmi alone would also
// take "CL", "k" or the first two letters of a longer name.
std::optional<gemmi::El> element(const std::string& symbol) {
  if (symbol.empty() || symbol.size() > 2) return std::nullopt;
  const gemmi::El el = gemmi::find_element(symbol.c_str());
  // find_element answers El::X for an unknown symbol; the literal symbol "X" ends here too.
  if (el == gemmi::El::X || symbol != gemmi::element_name(el)) return std::nullopt;
  return el;
}

std::string num(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

}  // namespace

std::optional<double> atomicWeight(const std::string& symbol) {
  const auto el = element(symbol);
  if (!el) return std::nullopt;
  return gemmi::molecular_weight(*el);
}

std::optional<double> massOf(const std::string& name,
                             const std::vector<std::pair<std::string, double>>& given) {
  // The first match wins, so a later duplicate is ignored. A name that is no element can get a
  // mass only here.
  for (const auto& [species, mass] : given)
    if (species == name) return mass;
  return atomicWeight(name);
}

std::optional<double> neutronLength(const std::string& symbol) {
  const auto el = element(symbol);
  if (!el || !gemmi::Neutron92<double>::has(*el)) return std::nullopt;
  // A neutron entry is one constant without q dependence, unlike the Gaussians of formFactor.
  return gemmi::Neutron92<double>::get(*el).coefs[0];
}

std::optional<FormFactor> formFactor(const std::string& symbol) {
  const auto el = element(symbol);
  if (!el || !gemmi::IT92<double>::has(*el)) return std::nullopt;
  const auto& coef = gemmi::IT92<double>::get(*el);
  FormFactor f{};
  // a[i] and b[i] are the height and fall-off of the same Gaussian, so their indices must stay
  // matched for FormFactor::at.
  for (int i = 0; i < 4; ++i) f.a[i] = coef.a(i), f.b[i] = coef.b(i);
  f.c = coef.c();
  return f;
}

Radiation neutronWeights(const std::vector<std::string>& species, const std::vector<double>& q) {
  Radiation r;
  for (const std::string& s : species) {
    const auto b = neutronLength(s);
    if (!b) {
      r.missing.push_back(s);
      continue;
    }
    // The length is repeated for each q so that weightedTotal can index wq[a][j] alike for both
    // radiations.
    r.wq.emplace_back(q.size(), *b);
    r.described += (r.described.empty() ? "" : ", ") + s + " b = " + num("%.4f", *b) + " fm";
  }
  // Rows are addressed by species index, and a skipped species shifts those after it: of K, Xx,
  // Cl, the row of Cl would be 1 instead of 2. So no rows are handed out, while `missing` names
  // every gap at once.
  if (!r.missing.empty()) r.wq.clear();
  return r;
}

Radiation xrayWeights(const std::vector<std::string>& species, const std::vector<double>& q) {
  Radiation r;
  for (const std::string& s : species) {
    const auto f = formFactor(s);
    if (!f) {
      r.missing.push_back(s);
      continue;
    }
    std::vector<double> w(q.size());
    for (std::size_t j = 0; j < q.size(); ++j) w[j] = f->at(q[j]);
    r.wq.push_back(std::move(w));
    std::string d = s + " f(q) = " + num("%g", f->c);
    // The s of the text is q / 4 pi, as in FormFactor::at. %g keeps six digits, so the text rounds
    // while wq does not.
    for (int i = 0; i < 4; ++i)
      d += " + " + num("%g", f->a[i]) + " exp(-" + num("%g", f->b[i]) + " s^2)";
    r.described += (r.described.empty() ? "" : "; ") + d;
  }
  // Cleared for the same reason as in neutronWeights; `described` keeps the species that were
  // found.
  if (!r.missing.empty()) r.wq.clear();
  return r;
}

}  // namespace korb::sq

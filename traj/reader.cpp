#include "traj/reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "traj/formats.h"
#include "traj/line_source.h"
#include "traj/text_fields.h"

namespace korb::traj {
namespace {

std::vector<std::string_view> splitAt(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

constexpr double kDegree = std::numbers::pi / 180.0;

}  // namespace

std::optional<Format> formatFromName(const std::string& name) {
  if (name == "auto") return Format::Auto;
  if (name == "lammpstrj" || name == "lammps") return Format::LammpsDump;
  if (name == "xyz") return Format::Xyz;
  if (name == "snapshot") return Format::Snapshot;
  return std::nullopt;
}

const char* formatName(Format f) {
  switch (f) {
    case Format::Auto:
      return "auto";
    case Format::LammpsDump:
      return "lammpstrj";
    case Format::Xyz:
      return "xyz";
    case Format::Snapshot:
      return "snapshot";
  }
  return "?";
}

std::map<long long, std::string> parseTypeNames(const std::string& text) {
  std::map<long long, std::string> names;
  for (std::string_view piece : splitAt(text, ',')) {
    const std::string_view p = trim(piece);
    const std::size_t eq = p.find('=');
    std::int64_t type = 0;
    const std::string_view name = eq == std::string_view::npos ? "" : trim(p.substr(eq + 1));
    if (eq == std::string_view::npos || !parseInteger(trim(p.substr(0, eq)), type) ||
        name.empty() || name.find_first_of(" \t") != std::string_view::npos)
      throw std::invalid_argument("--types: " + quoted(p) +
                                  " is not TYPE=NAME (a type number, '=', a name without blanks)");
    if (type < 1)
      throw std::invalid_argument("--types: type " + std::to_string(type) +
                                  " is not a type number (1, 2, ...)");
    if (!names.emplace(type, std::string(name)).second)
      throw std::invalid_argument("--types: type " + std::to_string(type) + " is named twice");
  }
  return names;
}

Cell cellFromCosines(double a, double b, double c, double ca, double cb, double cg) {
  for (double v : {a, b, c, ca, cb, cg})
    if (!std::isfinite(v)) throw std::invalid_argument("the cell parameters must be numbers");
  if (a <= 0 || b <= 0 || c <= 0) throw std::invalid_argument("the cell lengths must be positive");
  if (std::fabs(ca) >= 1 || std::fabs(cb) >= 1 || std::fabs(cg) >= 1)
    throw std::invalid_argument("the cell angles must lie between 0 and 180 degrees");
  const double sg = std::sqrt(1.0 - cg * cg);
  Cell cell;
  cell.h[0] = {a, 0.0, 0.0};
  cell.h[1] = {b * cg, b * sg, 0.0};
  const double cx = c * cb;
  const double cy = c * (ca - cb * cg) / sg;
  const double zz = c * c - cx * cx - cy * cy;
  if (!(zz > 1e-12 * c * c)) throw std::invalid_argument("the cell angles span no volume");
  cell.h[2] = {cx, cy, std::sqrt(zz)};
  return cell;
}

Cell cellFromParameters(double a, double b, double c, double alpha, double beta, double gamma) {
  for (double angle : {alpha, beta, gamma})
    if (!(angle > 0 && angle < 180))
      throw std::invalid_argument("the cell angles must lie between 0 and 180 degrees");
  // Exact zeros for right angles, so that an orthogonal cell stays diagonal.
  auto cosine = [](double deg) { return deg == 90.0 ? 0.0 : std::cos(deg * kDegree); };
  return cellFromCosines(a, b, c, cosine(alpha), cosine(beta), cosine(gamma));
}

Cell parseBox(const std::string& text) {
  std::vector<double> v;
  for (std::string_view piece : splitAt(text, ',')) {
    double x = 0;
    if (!parseDouble(trim(piece), x))
      throw std::invalid_argument("--box: " + quoted(trim(piece)) + " is not a number");
    v.push_back(x);
  }
  if (v.size() != 3 && v.size() != 6)
    throw std::invalid_argument("--box takes a,b,c or a,b,c,alpha,beta,gamma (Å, degrees), not " +
                                std::to_string(v.size()) + " numbers");
  if (v.size() == 3) v.insert(v.end(), {90.0, 90.0, 90.0});
  try {
    return cellFromParameters(v[0], v[1], v[2], v[3], v[4], v[5]);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(std::string("--box: ") + e.what());
  }
}

namespace {

using Vec = std::array<double, 3>;

double dot3(const Vec& x, const Vec& y) {
  return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
}

Vec cross3(const Vec& x, const Vec& y) {
  return {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
}

// x - k y.
Vec less(const Vec& x, double k, const Vec& y) {
  return {x[0] - k * y[0], x[1] - k * y[1], x[2] - k * y[2]};
}

}  // namespace

Orientation orientLattice(const std::array<std::array<double, 3>, 3>& m) {
  using V = Vec;
  const auto dot = dot3;
  const auto cross = cross3;
  const V &a = m[0], &b = m[1], &c = m[2];
  const double det = dot(a, cross(b, c));
  if (!std::isfinite(det)) throw std::invalid_argument("the lattice vectors are not numbers");
  const double scale = std::sqrt(dot(a, a) * dot(b, b) * dot(c, c));
  if (!(std::fabs(det) > 1e-12 * scale))
    throw std::invalid_argument("the lattice vectors span no volume");
  Orientation o;
  if (a[1] == 0 && a[2] == 0 && b[2] == 0 && a[0] > 0 && b[1] > 0 && c[2] > 0) {
    o.cell.h = m;
    o.rotation = {V{1, 0, 0}, V{0, 1, 0}, V{0, 0, 1}};
    o.identity = true;
    return o;
  }
  // Gram-Schmidt: e1 along a, e2 in the plane of a and b, e3 completing them
  // on the side of c. For a left-handed lattice that makes the map a
  // reflection rather than a rotation; distances, all the counting needs,
  // are kept either way.
  const double la = std::sqrt(dot(a, a));
  const V e1{a[0] / la, a[1] / la, a[2] / la};
  const double p = dot(b, e1);
  V e2{b[0] - p * e1[0], b[1] - p * e1[1], b[2] - p * e1[2]};
  const double l2 = std::sqrt(dot(e2, e2));
  e2 = {e2[0] / l2, e2[1] / l2, e2[2] / l2};
  V e3 = cross(e1, e2);
  if (dot(c, e3) < 0) e3 = {-e3[0], -e3[1], -e3[2]};
  o.rotation = {e1, e2, e3};
  o.identity = false;
  o.cell.h[0] = {la, 0.0, 0.0};
  o.cell.h[1] = {p, dot(b, e2), 0.0};
  o.cell.h[2] = {dot(c, e1), dot(c, e2), dot(c, e3)};
  return o;
}

namespace {

// The greedy reduction of a basis of three vectors: sorted by length, the
// second reduced against the first (Gauss), the third by the lattice
// vector of the first two closest to it, until the third no longer
// shortens. In three dimensions this ends with the shortest basis.
std::array<Vec, 3> greedy(std::array<Vec, 3> v) {
  for (int turn = 0; turn < 200; ++turn) {
    std::sort(v.begin(), v.end(),
              [](const Vec& x, const Vec& y) { return dot3(x, x) < dot3(y, y); });
    Vec &a = v[0], &b = v[1], &c = v[2];
    for (int k = 0; k < 200; ++k) {
      b = less(b, std::round(dot3(a, b) / dot3(a, a)), a);
      if (dot3(b, b) >= dot3(a, a)) break;
      std::swap(a, b);
    }
    // The point of the plane of a and b nearest c, in their coordinates,
    // and the four lattice points around it.
    const double aa = dot3(a, a), bb = dot3(b, b), ab = dot3(a, b);
    const double ca = dot3(c, a), cb = dot3(c, b), det = aa * bb - ab * ab;
    const double x = (ca * bb - cb * ab) / det, y = (cb * aa - ca * ab) / det;
    Vec best = c;
    for (const double i : {std::floor(x), std::ceil(x)})
      for (const double j : {std::floor(y), std::ceil(y)}) {
        const Vec t = less(less(c, i, a), j, b);
        if (dot3(t, t) < dot3(best, best)) best = t;
      }
    if (!(dot3(best, best) < dot3(c, c) * (1 - 1e-12))) break;
    c = best;
  }
  return v;
}

}  // namespace

double smallestWidth(const Cell& cell) {
  const auto& h = cell.h;
  const double v = std::fabs(dot3(h[0], cross3(h[1], h[2])));
  auto area = [](const Vec& x, const Vec& y) {
    return std::sqrt(dot3(cross3(x, y), cross3(x, y)));
  };
  return v / std::max({area(h[1], h[2]), area(h[2], h[0]), area(h[0], h[1])});
}

Orientation reduceLattice(const Cell& cell) {
  Orientation o;
  o.cell = cell;
  o.rotation = {Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}};
  o.identity = true;
  auto& h = o.cell.h;
  for (const auto& row : h)
    for (double x : row)
      if (!std::isfinite(x)) return o;
  if (!(h[0][0] > 0 && h[1][1] > 0 && h[2][2] > 0)) return o;
  // Tilts down to half an edge; a compact cell has k = 0 throughout and is
  // left exactly as it was.
  auto tilt = [](Vec& x, const Vec& y, int axis) {
    const double ratio = x[axis] / y[axis];
    if (std::fabs(ratio) > 0.5) x = less(x, std::round(ratio), y);
  };
  tilt(h[1], h[0], 0);
  tilt(h[2], h[1], 1);
  tilt(h[2], h[0], 0);
  // A shorter basis than the tilts give, whose cell is markedly thicker?
  // Only then are the positions turned: a cell nearly as compact counts as
  // well, and its positions stay exactly as read.
  // (A cell too thin for the arithmetic, its volume lost to rounding,
  // stays as the tilts left it: the caller finds it too thin to count.)
  const std::array<Vec, 3> shortest = greedy({h[0], h[1], h[2]});
  Orientation turned;
  try {
    turned = orientLattice(shortest);
  } catch (const std::invalid_argument&) {
    return o;
  }
  if (!(smallestWidth(turned.cell) > 1.01 * smallestWidth(o.cell))) return o;
  return turned;
}

namespace {
Format detectFrom(LineSource& src);
}

Format detectFormat(const std::string& path) {
  LineSource src(path);
  return detectFrom(src);
}

namespace {

// The next line; a fault of the stream (a line past the bound, a damaged
// gzip stream) placed where it showed.
bool nextLine(LineSource& src, std::string_view& line) {
  try {
    return src.next(line);
  } catch (const ReadError& e) {
    throw ReadError(e.file, 0, src.linesRead() + 1, e.reason);
  }
}

Format detectFrom(LineSource& src) {
  const std::string& path = src.path();
  std::string_view line;
  bool any = false;
  while (nextLine(src, line)) {
    const std::string_view t = trim(line);
    if (t.empty()) continue;
    any = true;
    if (t.starts_with("ITEM:")) return Format::LammpsDump;
    std::int64_t count = 0;
    if (src.linesRead() == 1 && parseInteger(t, count)) return Format::Xyz;
    break;
  }
  if (!any) throw ReadError(path, 0, 0, "the file is empty");
  // One of our snapshots: a title record, then a record that starts with
  // the atom and species counts.
  if (src.linesRead() == 1 && nextLine(src, line)) {
    std::int64_t atoms = 0, species = 0;
    if (line.size() >= 10 && parseInteger(trim(line.substr(0, 7)), atoms) &&
        parseInteger(trim(line.substr(7, 3)), species))
      return Format::Snapshot;
  }
  throw ReadError(path, 0, 0,
                  "unknown format: the file starts neither with 'ITEM: TIMESTEP' (a LAMMPS "
                  "dump) nor with an atom count alone on its first line (XYZ), nor like one of "
                  "our snapshots (a title, then the atom and species counts); name the format "
                  "with --format");
}

}  // namespace

namespace {

// Detection reads a file's first lines and the reader starts again from
// its start: a pipe or a device would lose those lines (or give others),
// so its format must be named.
void refuseDetectionOfSpecial(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw ReadError(path, 0, 0,
                    std::string("is not a regular file (") +
                        (S_ISFIFO(st.st_mode)  ? "a pipe"
                         : S_ISDIR(st.st_mode) ? "a folder"
                                               : "a device") +
                        "): its format cannot be detected without reading it twice; name it "
                        "with --format lammpstrj, xyz or snapshot");
}

}  // namespace

std::unique_ptr<Reader> openTrajectory(const std::string& path, Format f, const OpenOptions& opts) {
  if (f == Format::Auto) {
    refuseDetectionOfSpecial(path);
    f = detectFormat(path);
  }
  switch (f) {
    case Format::LammpsDump:
      return openLammpsDump(path, opts, 0, LineSource::kToEnd);
    case Format::Xyz:
      return openXyz(path, opts, 0, LineSource::kToEnd);
    case Format::Snapshot:
    case Format::Auto:
      break;
  }
  return openSnapshot(path, opts);
}

std::unique_ptr<Reader> openTrajectoryRange(const std::string& path, Format f,
                                            const OpenOptions& opts, std::uint64_t beginByte,
                                            std::uint64_t endByte) {
  if (f == Format::Auto) {
    refuseDetectionOfSpecial(path);
    f = detectFormat(path);
  }
  switch (f) {
    case Format::LammpsDump:
      return openLammpsDump(path, opts, beginByte, endByte);
    case Format::Xyz:
      return openXyz(path, opts, beginByte, endByte);
    default:
      throw ReadError(path, 0, 0, "a snapshot holds one frame; it cannot be split in byte ranges");
  }
}

}  // namespace korb::traj

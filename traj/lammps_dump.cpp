// LAMMPS text dumps (dump atom, dump custom) as LAMMPS writes them:
//
//   ITEM: TIMESTEP               (optionally preceded by ITEM: UNITS, ITEM: TIME)
//   100
//   ITEM: NUMBER OF ATOMS
//   1000
//   ITEM: BOX BOUNDS pp pp pp    (or "xy xz yz pp pp pp", or "abc origin pp pp pp")
//   xlo xhi                      (xlo_bound xhi_bound xy, or ax ay az ox)
//   ylo yhi
//   zlo zhi
//   ITEM: ATOMS id type x y z ...
//   one line per atom, columns as named, in any order
//
// Atoms are put in the order of their ids, so that atom i is the same atom in
// every frame whatever order the ranks of the run wrote them in.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "base/team.h"
#include "traj/formats.h"
#include "traj/line_source.h"
#include "traj/text_fields.h"
#include "traj/text_reader.h"

namespace korb::traj {
namespace {

// What an atom-line column carries.
enum Role : std::uint8_t {
  kNone,
  kId,
  kType,
  kElement,
  kMol,
  kMass,
  kCharge,
  kVx,
  kVy,
  kVz,
  kIx,
  kIy,
  kIz,
  kX,
  kY,
  kZ
};

// How positions are given: Cartesian (x, xu) or fractional (xs, xsu).
struct Columns {
  std::string header;  // the ATOMS line these were made from
  std::vector<Role> role;
  std::vector<std::string> names;
  int needed = 0;  // columns read on every atom line
  bool hasId = false, hasType = false, hasElement = false;
  bool hasMol = false, hasMass = false;  // read only with OpenOptions::molecules
  bool hasCharge = false, hasVelocity = false, hasImage = false;  // ... OpenOptions::dynamics
  bool scaled = false;
  bool unwrapped = false;  // xu yu zu or xsu ysu zsu
};

// The largest LAMMPS type number taken; types index a table.
constexpr std::int64_t kLargestType = 1'000'000;
// Frames of at least this many atoms have their atom lines parsed on two
// threads where OpenOptions::threads allows (smaller ones are read while
// others are counted, which keeps the cores busy already).
constexpr std::size_t kSharedLines = 100'000;

bool startsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

class LammpsDumpReader final : public TextReader {
 public:
  LammpsDumpReader(const std::string& path, const OpenOptions& opts, std::uint64_t begin,
                   std::uint64_t end)
      : TextReader(path, begin), opts_(opts), end_(end), inRange_(begin > 0) {
    kinds_.names = opts.knownKinds;
    if (kinds_.names.size() > Kinds::kMost) fail(0, Kinds::tooMany());
  }

 private:
  // The next line of the frame's header; the end of the file here means the
  // frame was cut short.
  std::string_view headerLine(const char* what) {
    std::string_view line;
    if (!src_.next(line))
      fail(src_.lineInFile(src_.linesRead() + 1),
           std::string("the file ends before ") + what + ": the last frame is cut short");
    return line;
  }

  // The line "ITEM: <item>..." that must come next; returns what follows the item.
  std::string_view expectItem(std::string_view item) {
    const std::string want = "ITEM: " + std::string(item);
    const std::string_view line = headerLine(want.c_str());
    if (!startsWith(line, want)) failHere("expected '" + want + "', found " + quoted(line));
    return line.substr(want.size());
  }

  std::int64_t integerAfter(const char* item, const char* what) {
    const std::string_view line = headerLine(what);
    std::int64_t v = 0;
    if (!parseInteger(trim(line), v))
      failHere(std::string("expected ") + what + " after ITEM: " + item + ", found " +
               quoted(line));
    return v;
  }

  // Finds the first line of the next frame. False at the end of the
  // trajectory (or of the range).
  bool frameStart(std::string_view& line) {
    for (;;) {
      if (!src_.next(line)) return false;
      if (trim(line).empty()) continue;
      if (inRange_ && !started_) {
        // Inside a range the first lines may belong to a frame begun before
        // it; a frame begins with its first item (UNITS, TIME or TIMESTEP):
        // no atom line starts with "ITEM:".
        if (!startsWith(line, "ITEM: TIME") && !startsWith(line, "ITEM: UNITS")) continue;
      }
      const bool within = started_;
      started_ = true;
      if (src_.lineOffset() < end_) return true;
      // Past the range the next frame is the next range's, unless this line
      // begins no frame: then the frame before ran over (an atom line
      // missing, one too many), and it is refused here as in a reading of
      // the whole file; the next range would not see it.
      return within && !startsWith(line, "ITEM: TIME") && !startsWith(line, "ITEM: UNITS");
    }
  }

  bool frame(Frame* f) override {
    if (done_) return false;
    std::string_view line;
    if (!frameStart(line)) {
      done_ = true;
      if (frames_ == 0 && !inRange_ && end_ == LineSource::kToEnd) empty_ = true;
      return false;
    }
    // Items that come before the time step in some dumps.
    while (startsWith(line, "ITEM: UNITS") ||
           (startsWith(line, "ITEM: TIME") && !startsWith(line, "ITEM: TIMESTEP"))) {
      headerLine("the value of the item");
      line = headerLine("ITEM: TIMESTEP");
    }
    if (trim(line) != "ITEM: TIMESTEP")
      failHere("expected 'ITEM: TIMESTEP', found " + quoted(line) +
               (frames_ == 0 ? " (is this a LAMMPS text dump?)" : ""));
    const std::int64_t step = integerAfter("TIMESTEP", "the time step (a whole number)");

    if (const std::string_view more = expectItem("NUMBER OF ATOMS"); !trim(more).empty())
      failHere("expected 'ITEM: NUMBER OF ATOMS', found " +
               quoted("ITEM: NUMBER OF ATOMS" + std::string(more)));
    const std::int64_t n = integerAfter("NUMBER OF ATOMS", "the number of atoms (a whole number)");
    if (n <= 0) failHere("the frame holds " + std::to_string(n) + " atoms; it needs at least one");
    if (atoms_ >= 0 && n != atoms_)
      failHere("the frame holds " + std::to_string(n) + " atoms, the first frame " +
               std::to_string(atoms_) + ": every frame must hold the same atoms");
    if (n > 2'000'000'000) failHere("the frame holds more atoms than this program takes");

    box(expectItem("BOX BOUNDS"));

    const std::string_view header = expectItem("ATOMS");
    const long long headerLineNo = src_.linesRead();
    if (!haveColumns_ || columns_.header != header) columnsFrom(header);

    const auto count = static_cast<std::size_t>(n);
    if (!f) {
      // Passed over, but each line looked at: a frame short of a line must
      // be refused where it shows, in the words a reading gives.
      std::string_view atom;
      for (std::int64_t i = 0; i < n; ++i) {
        if (!src_.next(atom)) truncated(i, n);
        if (isItem(atom)) shortFrame(i, n, atom);
      }
      if (src_.lastUnterminated()) cutLine();
    } else {
      atomLines(*f, count);
      f->timestep = step;
      f->cell = cell_;
      order(count, headerLineNo);
      species(count);
      store(*f, count);
    }
    if (atoms_ < 0) atoms_ = n;
    ++frames_;
    return true;
  }

  [[noreturn]] void truncated(long long got, long long n) const {
    fail(src_.lineInFile(src_.linesRead() + 1),
         "the file ends after " + std::to_string(got) + " of the " + std::to_string(n) +
             " atom lines of the frame: the last frame is cut short");
  }
  // No atom line starts with "ITEM:": such a line where an atom line is
  // due is the next item, the frame short of lines.
  static bool isItem(std::string_view line) {
    return line.size() >= 5 && line[0] == 'I' && line.substr(0, 5) == "ITEM:";
  }
  [[noreturn]] void shortFrame(long long got, long long n, std::string_view line) const {
    failHere("the frame has " + std::to_string(got) + " atom lines where ITEM: NUMBER OF ATOMS " +
             "says " + std::to_string(n) + ": " + quoted(line) + " stands in place of atom line " +
             std::to_string(got + 1));
  }
  [[noreturn]] void cutLine() const {
    failHere("the file ends inside this atom line (no line end): the last frame is cut short");
  }

  // ITEM: BOX BOUNDS and its three lines, into cell_ and origin_.
  void box(std::string_view flags) {
    std::string_view rest = flags;
    const std::string_view first = nextField(rest);
    const bool tilted = first == "xy";
    const bool general = first == "abc";
    const int per = general ? 4 : tilted ? 3 : 2;
    // Boundary flags (pp, ff, ss, mm, fs, ...), after the tilt or lattice
    // names. The counting takes every frame as periodic, so a frame that is
    // not periodic along an axis would give wrong distances there.
    {
      std::string_view bounds = flags;
      if (tilted || general) {
        nextField(bounds);
        nextField(bounds);
        if (tilted) nextField(bounds);
      }
      static const char axis[3] = {'x', 'y', 'z'};
      int k = 0;
      for (std::string_view b = nextField(bounds); !b.empty() && k < 3; b = nextField(bounds), ++k)
        if (b != "pp")
          failHere(std::string("the box is not periodic along ") + axis[k] + " (boundary '" +
                   escaped(b) + "'): only periodic frames can be counted");
    }
    double v[3][4] = {};
    static const char* const forms[3] = {"lo hi", "lo hi tilt", "vector and origin"};
    for (int row = 0; row < 3; ++row) {
      const std::string_view line = headerLine("the box bounds");
      std::string_view fields = line;
      int got = 0;
      for (std::string_view fld = nextField(fields); !fld.empty(); fld = nextField(fields)) {
        if (got == per || !parseDouble(fld, v[row][got]) || !std::isfinite(v[row][got])) {
          got = -1;
          break;
        }
        ++got;
      }
      if (got != per) {
        std::string why = "expected " + std::to_string(per) + " numbers (";
        why += forms[per - 2];
        why += ") after ITEM: BOX BOUNDS";
        if (per > 2) why.append(" ").append(first);
        why += ", found " + quoted(line);
        failHere(why);
      }
    }
    rotate_ = false;
    if (general) {
      std::array<std::array<double, 3>, 3> rows{};
      for (int r = 0; r < 3; ++r) rows[r] = {v[r][0], v[r][1], v[r][2]};
      lattice::Orientation o;
      try {
        o = lattice::orientLattice(rows);
      } catch (const std::invalid_argument& e) {
        failHere(std::string("the box: ") + e.what());
      }
      cell_ = o.cell;
      rotation_ = o.rotation;
      rotate_ = !o.identity;
      const std::array<double, 3> org{v[0][3], v[1][3], v[2][3]};
      origin_ = rotate_ ? turned(org) : org;
      return;
    }
    double xlo = v[0][0], xhi = v[0][1], ylo = v[1][0], yhi = v[1][1];
    const double zlo = v[2][0], zhi = v[2][1];
    const double xy = tilted ? v[0][2] : 0.0, xz = tilted ? v[1][2] : 0.0,
                 yz = tilted ? v[2][2] : 0.0;
    if (tilted) {
      // LAMMPS writes the bounding box of the tilted cell; take the tilts
      // back out to find the cell's own corners.
      xlo -= std::min({0.0, xy, xz, xy + xz});
      xhi -= std::max({0.0, xy, xz, xy + xz});
      ylo -= std::min(0.0, yz);
      yhi -= std::max(0.0, yz);
    }
    cell_.h[0] = {xhi - xlo, 0.0, 0.0};
    cell_.h[1] = {xy, yhi - ylo, 0.0};
    cell_.h[2] = {xz, yz, zhi - zlo};
    origin_ = {xlo, ylo, zlo};
    if (!(xhi - xlo > 0) || !(yhi - ylo > 0) || !(zhi - zlo > 0))
      failHere("the box has no volume: its edges are " + shown(xhi - xlo) + ", " +
               shown(yhi - ylo) + " and " + shown(zhi - zlo) + " long");
  }

  std::array<double, 3> turned(const std::array<double, 3>& r) const {
    const auto& R = rotation_;
    return {R[0][0] * r[0] + R[0][1] * r[1] + R[0][2] * r[2],
            R[1][0] * r[0] + R[1][1] * r[1] + R[1][2] * r[2],
            R[2][0] * r[0] + R[2][1] * r[1] + R[2][2] * r[2]};
  }

  // The column names of ITEM: ATOMS.
  void columnsFrom(std::string_view header) {
    Columns c;
    c.header = std::string(header);
    std::string_view rest = header;
    for (std::string_view name = nextField(rest); !name.empty(); name = nextField(rest))
      c.names.emplace_back(name);
    c.role.assign(c.names.size(), kNone);
    auto find = [&](std::string_view name) {
      for (std::size_t i = 0; i < c.names.size(); ++i)
        if (c.names[i] == name) return static_cast<int>(i);
      return -1;
    };
    // Any of the four kinds of position columns; wrapped Cartesian first.
    static const char* const sets[4][3] = {
        {"x", "y", "z"}, {"xu", "yu", "zu"}, {"xs", "ys", "zs"}, {"xsu", "ysu", "zsu"}};
    int chosen = -1;
    for (int s = 0; s < 4 && chosen < 0; ++s)
      if (find(sets[s][0]) >= 0 && find(sets[s][1]) >= 0 && find(sets[s][2]) >= 0) chosen = s;
    if (chosen < 0)
      failHere("the atom columns " + quoted(trim(header)) +
               " hold no positions: x y z, xs ys zs, xu yu zu or xsu ysu zsu are needed");
    c.scaled = chosen >= 2;
    c.unwrapped = chosen == 1 || chosen == 3;
    for (int k = 0; k < 3; ++k) c.role[find(sets[chosen][k])] = static_cast<Role>(kX + k);
    if (const int i = find("id"); i >= 0) c.role[i] = kId, c.hasId = true;
    if (const int i = find("type"); i >= 0) c.role[i] = kType, c.hasType = true;
    if (const int i = find("element"); i >= 0) c.role[i] = kElement, c.hasElement = true;
    if (opts_.molecules) {
      if (const int i = find("mol"); i >= 0) c.role[i] = kMol, c.hasMol = true;
      if (const int i = find("mass"); i >= 0) c.role[i] = kMass, c.hasMass = true;
    }
    if (opts_.dynamics) {
      if (const int i = find("q"); i >= 0) c.role[i] = kCharge, c.hasCharge = true;
      // Velocities and image flags only as whole triples.
      const int vx = find("vx"), vy = find("vy"), vz = find("vz");
      if (vx >= 0 && vy >= 0 && vz >= 0) {
        c.role[vx] = kVx, c.role[vy] = kVy, c.role[vz] = kVz;
        c.hasVelocity = true;
      }
      const int ix = find("ix"), iy = find("iy"), iz = find("iz");
      if (ix >= 0 && iy >= 0 && iz >= 0) {
        c.role[ix] = kIx, c.role[iy] = kIy, c.role[iz] = kIz;
        c.hasImage = true;
      }
    }
    if (!c.hasType && !c.hasElement)
      failHere("the atom columns " + quoted(trim(header)) +
               " name the atoms' species in neither a 'type' nor an 'element' column");
    if (kindsSeen_ && c.hasType != byType_)
      failHere(std::string("the atom columns ") + quoted(trim(header)) +
               (byType_ ? " have lost the 'type' column of the first frame"
                        : " have gained a 'type' column the first frame lacked"));
    for (std::size_t i = 0; i < c.role.size(); ++i)
      if (c.role[i] != kNone) c.needed = static_cast<int>(i) + 1;
    columns_ = std::move(c);
    haveColumns_ = true;
  }

  [[noreturn]] void badNumber(long long atomLine, int col, std::string_view field,
                              const char* what) const {
    fail(atomLine, "column '" + escaped(columns_.names[static_cast<std::size_t>(col)]) + "' " +
                       what + ": " + quoted(field));
  }

  // What is wrong with an atom line (parseLine), said by lineFault.
  struct LineFault {
    enum Kind { kMissing, kNotNumber, kNotFinite, kNotWhole, kBadType } kind = kMissing;
    int col = 0;
    std::string_view field;
    std::int64_t value = 0;
  };

  // Atom line i into the tables (elements only with Elements): false, with
  // *bad saying why, at the first column that is not right.
  template <bool Elements>
  bool parseLine(std::string_view line, std::size_t i, double* xyz, std::int64_t* ids,
                 std::int32_t* types, LineFault* bad) {
    const char* p = line.data();
    const char* const e = p + line.size();
    const int needed = columns_.needed;
    const Role* role = columns_.role.data();
    for (int col = 0; col < needed; ++col) {
      while (p < e && (*p == ' ' || *p == '\t')) ++p;
      if (p == e) {
        *bad = {LineFault::kMissing, col, {}, 0};
        return false;
      }
      const char* s = p;
      const Role r = role[col];
      if (r >= kX || r == kMass || r == kCharge || (r >= kVx && r <= kVz)) {
        double v = 0;
        const bool number = numberField<true>(p, e, v);
        if (!number || !std::isfinite(v)) {
          *bad = {number ? LineFault::kNotFinite : LineFault::kNotNumber,
                  col,
                  {s, static_cast<std::size_t>(p - s)},
                  0};
          return false;
        }
        if (r == kMass)
          masses_[i] = v;
        else if (r == kCharge)
          charges_[i] = v;
        else if (r >= kVx && r <= kVz)
          velocities_[3 * i + (r - kVx)] = v;
        else
          xyz[3 * i + (r - kX)] = v;
        continue;
      }
      if (r == kId || r == kType || r == kMol || (r >= kIx && r <= kIz)) {
        std::int64_t v = 0;
        if (!integerField<true>(p, e, v)) {
          *bad = {LineFault::kNotWhole, col, {s, static_cast<std::size_t>(p - s)}, 0};
          return false;
        }
        if (r == kId) {
          ids[i] = v;
        } else if (r == kMol) {
          mols_[i] = v;
        } else if (r >= kIx && r <= kIz) {
          images_[3 * i + (r - kIx)] =
              static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
        } else {
          if (v < 1 || v > kLargestType) {
            *bad = {LineFault::kBadType, col, {}, v};
            return false;
          }
          types[i] = static_cast<std::int32_t>(v);
        }
        continue;
      }
      while (p < e && *p != ' ' && *p != '\t') ++p;
      if constexpr (Elements)
        if (r == kElement) elements_[i] = elementKind({s, static_cast<std::size_t>(p - s)});
    }
    return true;
  }

  [[noreturn]] void lineFault(const LineFault& bad, long long at) const {
    switch (bad.kind) {
      case LineFault::kMissing:
        fail(at, "the atom line has " + std::to_string(bad.col) + " columns; ITEM: ATOMS names " +
                     std::to_string(columns_.names.size()) + " and '" +
                     escaped(columns_.names[static_cast<std::size_t>(bad.col)]) + "' is missing");
      case LineFault::kNotNumber:
        badNumber(at, bad.col, bad.field, "is not a number");
      case LineFault::kNotFinite:
        badNumber(at, bad.col, bad.field, "is not a finite number");
      case LineFault::kNotWhole:
        badNumber(at, bad.col, bad.field, "is not a whole number");
      case LineFault::kBadType:
        break;
    }
    fail(at, "atom type " + std::to_string(bad.value) + " is not a LAMMPS type (1, 2, ...)");
  }

  // What one thread parsed of a block.
  struct Part {
    bool ok = true;
    std::size_t lines = 0;
    const char* stop = nullptr;  // after its last line
  };

  // At most `most` lines of [from, to) (whole lines of a block peekLines
  // gave), atom i the first. Not ok at the first line that is not a plain
  // atom line: the caller then reads the block again line by line, and
  // says what is wrong as it does.
  Part parseBlock(const char* from, const char* to, std::size_t i, std::size_t most, double* xyz) {
    Part part;
    LineFault bad;
    while (from < to && part.lines < most) {
      const char* nl =
          static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
      std::size_t len = static_cast<std::size_t>(nl - from);
      if (len >= LineSource::kLongestLine) return {false, 0, nullptr};
      if (len > 0 && from[len - 1] == '\r') --len;
      const std::string_view line(from, len);
      if (isItem(line) ||
          !parseLine<false>(line, i + part.lines, xyz, ids_.data(), types_.data(), &bad))
        return {false, 0, nullptr};
      ++part.lines;
      from = nl + 1;
    }
    part.stop = from;
    return part;
  }

  // Reads the atom lines: positions into the frame, still in line order,
  // ids, types and elements into the per-line tables.
  void atomLines(Frame& f, std::size_t n) {
    const Columns& c = columns_;
    const bool wantElements = c.hasElement && (!c.hasType || !typesSettled());
    double* xyz = nullptr;
    auto makeRoom = [&](std::size_t room) {
      ids_.resize(c.hasId ? room : 0);
      types_.resize(c.hasType ? room : 0);
      mols_.resize(c.hasMol ? room : 0);
      masses_.resize(c.hasMass ? room : 0);
      charges_.resize(c.hasCharge ? room : 0);
      velocities_.resize(c.hasVelocity ? 3 * room : 0);
      images_.resize(c.hasImage ? 3 * room : 0);
      elements_.resize(wantElements ? room : 0);
      f.xyz.resize(3 * room);
      xyz = f.xyz.data();
    };
    // An atom line holds every column named, each a character and a blank.
    std::size_t room = firstRoom(n, f.xyz.size() / 3, src_.bytesLeft(), 2 * c.names.size());
    makeRoom(room);
    elementText_.clear();
    lastElement_ = -1;
    std::size_t i = 0;
    if (opts_.threads > 1 && n >= kSharedLines && !wantElements)
      i = sharedLines(f, n, room, makeRoom);
    std::string_view line;
    LineFault bad;
    for (; i < n; ++i) {
      if (!src_.next(line)) truncated(static_cast<long long>(i), static_cast<long long>(n));
      if (i == room) makeRoom(room = moreRoom(n, room));
      if (isItem(line)) shortFrame(static_cast<long long>(i), static_cast<long long>(n), line);
      const bool ok = wantElements
                          ? parseLine<true>(line, i, xyz, ids_.data(), types_.data(), &bad)
                          : parseLine<false>(line, i, xyz, ids_.data(), types_.data(), &bad);
      if (!ok) {
        const long long at = src_.line();
        if (bad.kind == LineFault::kMissing && src_.lastUnterminated()) cutLine();
        lineFault(bad, at);
      }
    }
    if (src_.lastUnterminated()) cutLine();
  }

  // Atom lines of a large frame parsed on two threads, a buffer's block at
  // a time, its halves split at a line end: the reading of a frame of a
  // million atoms was most of its time. Returns the atom lines done; the
  // rest (a block with a line that is not right, the frame's last line
  // without a line end) is left to the line-by-line reading. Blocks are
  // parsed on the calling thread alone while the team counts.
  template <class MakeRoom>
  std::size_t sharedLines(Frame& f, std::size_t n, std::size_t& room, MakeRoom& makeRoom) {
    // The tables' fresh pages touched on both threads first: a page's first
    // touch has the system clear it (2 MB a huge page), and it fell to
    // whichever thread wrote there first, mostly the one with the second
    // half, which the other then waited for.
    auto touch = [&](auto& table, int t) {
      constexpr std::size_t kPage = 4096;
      char* bytes = reinterpret_cast<char*>(table.data());
      const std::size_t size = table.size() * sizeof(table[0]);
      for (std::size_t at = static_cast<std::size_t>(t) * kPage; at < size; at += 2 * kPage)
        bytes[at] = 0;
    };
    auto touchAll = [&](int t) {
      touch(f.xyz, t);
      touch(ids_, t);
      touch(types_, t);
    };
    if (!team::runIfFree(2, touchAll)) touchAll(0), touchAll(1);
    std::size_t i = 0;
    while (i < n) {
      const std::string_view block = src_.peekLines();
      if (block.empty()) break;
      // Room for every line the block could hold of the frame.
      while (room < n && room < i + block.size() / 2) makeRoom(room = moreRoom(n, room));
      const char* begin = block.data();
      const char* end = begin + block.size();
      const char* half = static_cast<const char*>(
          std::memchr(begin + block.size() / 2, '\n',
                      static_cast<std::size_t>(end - begin) - block.size() / 2));
      const char* mid = half ? half + 1 : end;
      const std::size_t left = std::min(n - i, room - i);
      const std::size_t firstLines = std::min(countLineEnds(begin, mid), left);
      Part parts[2];
      double* xyz = f.xyz.data();
      auto parse = [&](int t) {
        parts[t] = t == 0 ? parseBlock(begin, mid, i, left, xyz)
                          : parseBlock(mid, end, i + firstLines, left - firstLines, xyz);
      };
      if (!team::runIfFree(2, parse)) parse(0), parse(1);
      if (!parts[0].ok || !parts[1].ok) break;
      const std::size_t lines = parts[0].lines + parts[1].lines;
      if (lines == 0) break;
      src_.take(parts[1].lines > 0 ? parts[1].stop : parts[0].stop, lines);
      i += lines;
    }
    return i;
  }

  // Whether every type met so far has its kind (then the element column
  // need not be read again).
  bool typesSettled() const { return kindsSeen_; }

  // The index of an element name among the names met in this frame (line
  // order); the names become kinds in species().
  int elementKind(std::string_view name) {
    if (lastElement_ >= 0 && elementText_[static_cast<std::size_t>(lastElement_)] == name)
      return lastElement_;
    for (std::size_t k = 0; k < elementText_.size(); ++k)
      if (elementText_[k] == name) return lastElement_ = static_cast<int>(k);
    if (elementText_.size() >= Kinds::kMost) failHere(Kinds::tooMany());
    elementText_.emplace_back(name);
    return lastElement_ = static_cast<int>(elementText_.size() - 1);
  }

  // Atom i of the frame (in id order) is line perm_[i]; empty: line order.
  void order(std::size_t n, long long headerLineNo) {
    perm_.clear();
    if (!columns_.hasId) return;
    bool increasing = true;
    for (std::size_t i = 1; i < n && increasing; ++i) increasing = ids_[i] > ids_[i - 1];
    if (increasing) return;
    auto duplicate = [&](std::size_t line, std::int64_t id) {
      fail(src_.lineInFile(headerLineNo + 1 + static_cast<long long>(line)),
           "atom id " + std::to_string(id) + " appears twice in the frame");
    };
    perm_.assign(n, UINT32_MAX);
    const auto [lo, hi] = std::minmax_element(ids_.begin(), ids_.end());
    if (*lo >= 1 && *hi <= static_cast<std::int64_t>(n)) {
      // Ids 1..n (the usual case): each line goes straight to its place.
      for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t& slot = perm_[static_cast<std::size_t>(ids_[i] - 1)];
        if (slot != UINT32_MAX) duplicate(i, ids_[i]);
        slot = static_cast<std::uint32_t>(i);
      }
      return;
    }
    std::iota(perm_.begin(), perm_.end(), 0u);
    std::sort(perm_.begin(), perm_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return ids_[a] < ids_[b]; });
    for (std::size_t i = 1; i < n; ++i)
      if (ids_[perm_[i]] == ids_[perm_[i - 1]])
        duplicate(std::max(perm_[i], perm_[i - 1]), ids_[perm_[i]]);
  }

  // The kind of every atom (line order) into kindOfLine_.
  void species(std::size_t n) {
    kindOfLine_.resize(n);
    if (!kindsSeen_) {
      byType_ = columns_.hasType;
      kinds_.numeric = byType_;
    }
    if (byType_) {
      // New types: named by --types, else by their element, else by their
      // number; taken in the order of their numbers.
      std::vector<std::pair<std::int64_t, std::size_t>> fresh;  // type, first line
      for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = types_[i];
        if (static_cast<std::size_t>(t) >= typeKind_.size())
          typeKind_.resize(static_cast<std::size_t>(t) + 1, -1);
        if (typeKind_[static_cast<std::size_t>(t)] == -1) {
          typeKind_[static_cast<std::size_t>(t)] = -2;  // seen in this frame
          fresh.emplace_back(t, i);
        }
      }
      std::sort(fresh.begin(), fresh.end());
      for (const auto& [t, line] : fresh) {
        std::string name;
        if (const auto it = opts_.typeNames.find(t); it != opts_.typeNames.end())
          name = it->second;
        else if (!elements_.empty())
          name = elementText_[static_cast<std::size_t>(elements_[line])];
        else
          name = std::to_string(t);
        typeKind_[static_cast<std::size_t>(t)] = kindOf(name);
      }
      for (std::size_t i = 0; i < n; ++i)
        kindOfLine_[i] = static_cast<std::uint16_t>(typeKind_[static_cast<std::size_t>(types_[i])]);
    } else {
      std::vector<int> map(elementText_.size());
      for (std::size_t k = 0; k < elementText_.size(); ++k) map[k] = kindOf(elementText_[k]);
      for (std::size_t i = 0; i < n; ++i)
        kindOfLine_[i] = static_cast<std::uint16_t>(map[static_cast<std::size_t>(elements_[i])]);
    }
    kindsSeen_ = true;
    lastElement_ = -1;
  }

  // The frame's atoms in id order, positions Cartesian.
  void store(Frame& f, std::size_t n) {
    f.kind.resize(n);
    f.unwrapped = columns_.unwrapped;
    f.molecule.resize(columns_.hasMol ? n : 0);
    f.mass.resize(columns_.hasMass ? n : 0);
    f.charge.resize(columns_.hasCharge ? n : 0);
    f.velocity.resize(columns_.hasVelocity ? 3 * n : 0);
    f.image.resize(columns_.hasImage ? 3 * n : 0);
    f.id.resize(opts_.dynamics && columns_.hasId ? n : 0);
    const bool permuted = !perm_.empty();
    const auto& h = cell_.h;
    const double* src = f.xyz.data();
    if (permuted) {
      // Only frames whose lines are not in id order need the copy.
      pos_.assign(f.xyz.begin(), f.xyz.end());
      src = pos_.data();
    }
    double* out = f.xyz.data();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t from = permuted ? perm_[i] : i;
      f.kind[i] = kindOfLine_[from];
      if (columns_.hasMol) f.molecule[i] = mols_[from];
      if (columns_.hasMass) f.mass[i] = masses_[from];
      if (columns_.hasCharge) f.charge[i] = charges_[from];
      if (!f.id.empty()) f.id[i] = ids_[from];
      if (columns_.hasVelocity) {
        std::array<double, 3> v = {velocities_[3 * from], velocities_[3 * from + 1],
                                   velocities_[3 * from + 2]};
        if (rotate_) v = turned(v);
        for (int a = 0; a < 3; ++a) f.velocity[3 * i + a] = v[a];
      }
      if (columns_.hasImage)
        for (int a = 0; a < 3; ++a) f.image[3 * i + a] = images_[3 * from + a];
      const double* p = src + 3 * from;
      std::array<double, 3> r;
      if (columns_.scaled) {
        r = {origin_[0] + p[0] * h[0][0] + p[1] * h[1][0] + p[2] * h[2][0],
             origin_[1] + p[1] * h[1][1] + p[2] * h[2][1], origin_[2] + p[2] * h[2][2]};
      } else {
        r = {p[0], p[1], p[2]};
        if (rotate_) r = turned(r);
      }
      out[3 * i] = r[0];
      out[3 * i + 1] = r[1];
      out[3 * i + 2] = r[2];
    }
  }

  OpenOptions opts_;
  std::uint64_t end_;
  bool inRange_;
  bool started_ = false;
  bool done_ = false;
  std::int64_t atoms_ = -1;  // atoms of the first frame; -1 before it
  bool byType_ = false;
  Columns columns_;
  bool haveColumns_ = false;
  Cell cell_;
  std::array<double, 3> origin_{};
  std::array<std::array<double, 3>, 3> rotation_{};
  bool rotate_ = false;
  // Per-line tables of the frame being read.
  std::vector<std::int64_t, HugeAllocator<std::int64_t>> ids_;
  std::vector<std::int32_t, HugeAllocator<std::int32_t>> types_;
  std::vector<std::int64_t> mols_;            // with OpenOptions::molecules and a mol column
  std::vector<double> masses_;                // ... and a mass column
  std::vector<double> charges_, velocities_;  // with OpenOptions::dynamics
  std::vector<std::int32_t> images_;
  std::vector<double, HugeAllocator<double>>
      pos_;  // line-order positions of a frame to be reordered
  std::vector<int> elements_;
  std::vector<std::string> elementText_;
  int lastElement_ = -1;
  std::vector<std::uint16_t> kindOfLine_;
  std::vector<std::uint32_t> perm_;
  std::vector<int> typeKind_;  // kind of each type number; -1: not met yet, -2: met in this frame
};

}  // namespace

std::unique_ptr<Reader> openLammpsDump(const std::string& path, const OpenOptions& opts,
                                       std::uint64_t beginByte, std::uint64_t endByte) {
  return std::make_unique<LammpsDumpReader>(path, opts, beginByte, endByte);
}

}  // namespace korb::traj

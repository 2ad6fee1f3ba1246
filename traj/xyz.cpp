// XYZ files, plain and extended. A frame is
//
//   N                                   the atom count, alone on its line
//   comment                             free text; in extended XYZ key=value pairs:
//                                       Lattice="ax ay az bx by bz cx cy cz"
//                                       Properties=species:S:1:pos:R:3[:...]
//                                       pbc="T T T"
//   N atom lines                        symbol x y z (plain), or the Properties columns
//
// A lattice in any orientation is turned into the lower-triangular cell
// convention, the positions with it, so that lengths, angles and distances
// stay as the file gives them.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "traj/formats.h"
#include "traj/line_source.h"
#include "traj/text_fields.h"
#include "traj/text_reader.h"

namespace korb::traj {
namespace {

std::string lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

// The key=value pairs of an extended XYZ comment line (keys in lower case).
// Values may be quoted with "..." or {...}; a key without '=' is a flag and
// is left out. Free text around the pairs (a plain XYZ comment) does no harm.
std::vector<std::pair<std::string, std::string>> commentPairs(std::string_view s) {
  std::vector<std::pair<std::string, std::string>> kv;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    while (i < n && isBlank(s[i])) ++i;
    const std::size_t k0 = i;
    while (i < n && !isBlank(s[i]) && s[i] != '=') ++i;
    const std::string_view key = s.substr(k0, i - k0);
    std::size_t j = i;
    while (j < n && isBlank(s[j])) ++j;
    if (j >= n || s[j] != '=') continue;
    i = j + 1;
    while (i < n && isBlank(s[i])) ++i;
    std::string value;
    if (i < n && (s[i] == '"' || s[i] == '{')) {
      const char close = s[i] == '"' ? '"' : '}';
      ++i;
      while (i < n && s[i] != close) {
        if (s[i] == '\\' && i + 1 < n) ++i;
        value += s[i++];
      }
      if (i < n) ++i;
    } else {
      const std::size_t v0 = i;
      while (i < n && !isBlank(s[i])) ++i;
      value = std::string(s.substr(v0, i - v0));
    }
    if (!key.empty()) kv.emplace_back(lower(key), std::move(value));
  }
  return kv;
}

// Which columns of an atom line hold the species and the position.
struct Layout {
  std::string properties;  // the text it was made from
  int species = 0;
  int pos = 1;      // first of three
  int columns = 4;  // columns the Properties name (at least these are read)
};

class XyzReader final : public TextReader {
 public:
  XyzReader(const std::string& path, const OpenOptions& opts, std::uint64_t begin,
            std::uint64_t end)
      : TextReader(path, 0), opts_(opts), begin_(begin), end_(end) {
    kinds_.names = opts.knownKinds;
    if (begin > 0 && src_.gzip())
      throw ReadError(path, 0, 0,
                      "a byte range cannot be read from a gzip file; uncompress it first");
  }

 private:
  [[noreturn]] void endsEarly(const std::string& what) const {
    fail(src_.line() + 1, "the file ends " + what + ": the last frame is cut short");
  }

  // The count line of the next frame: false at the end of the file.
  bool countLine(std::int64_t& n) {
    std::string_view line;
    do {
      if (!src_.next(line)) return false;
    } while (trim(line).empty());
    if (!parseInteger(trim(line), n) || n < 0)
      failHere("expected the atom count (a whole number alone on its line), found " + quoted(line) +
               (frames_ == 0 && framesBefore_ == 0 ? " (is this an XYZ file?)" : ""));
    if (n == 0) failHere("the frame holds no atoms");
    if (atoms_ >= 0 && n != atoms_)
      failHere("the frame holds " + std::to_string(n) + " atoms, the first frame " +
               std::to_string(atoms_) + ": every frame must hold the same atoms");
    return true;
  }

  bool frame(Frame* f) override {
    if (done_) return false;
    std::int64_t n = 0;
    for (;;) {
      if (!countLine(n)) {
        done_ = true;
        if (frames_ == 0 && framesBefore_ == 0 && begin_ == 0 && end_ == LineSource::kToEnd)
          empty_ = true;
        return false;
      }
      if (src_.lineOffset() >= begin_) break;
      // Before a range: pass over the frame by its count. Frame headers are
      // walked from the file's start because only the counts say where a
      // frame begins; an atom line can look like a count line or a comment.
      std::string_view comment;
      if (!src_.next(comment)) endsEarly("before the comment line");
      if (const long long got = src_.skip(n); got < n)
        endsEarly("after " + std::to_string(got) + " of the " + std::to_string(n) + " atom lines");
      if (atoms_ < 0) atoms_ = n;
      ++framesBefore_;
    }
    if (src_.lineOffset() >= end_) {
      done_ = true;
      return false;
    }
    std::string_view comment;
    if (!src_.next(comment)) endsEarly("before the comment line");
    const auto count = static_cast<std::size_t>(n);
    if (!f) {
      const long long got = src_.skip(n);
      if (got < n)
        endsEarly("after " + std::to_string(got) + " of the " + std::to_string(n) + " atom lines");
      if (src_.lastUnterminated()) cutLine();
    } else {
      header(comment);
      atomLines(*f, count);
      species(count);
      store(*f, count);
    }
    if (atoms_ < 0) atoms_ = n;
    ++frames_;
    return true;
  }

  [[noreturn]] void cutLine() const {
    failHere("the file ends inside this atom line (no line end): the last frame is cut short");
  }

  // The comment line: cell, orientation and the atom-line layout.
  void header(std::string_view comment) {
    std::string latticeText, properties, pbc;
    bool hasLattice = false, hasProperties = false, hasPbc = false;
    for (auto& [key, value] : commentPairs(comment)) {
      if (key == "lattice") latticeText = value, hasLattice = true;
      if (key == "properties") properties = value, hasProperties = true;
      if (key == "pbc") pbc = value, hasPbc = true;
    }
    if (hasPbc) {
      std::string_view rest = pbc;
      int periodic = 0, fields = 0;
      for (std::string_view fld = nextField(rest); !fld.empty(); fld = nextField(rest)) {
        const std::string l = lower(fld);
        ++fields;
        if (l == "t" || l == "true" || l == "1")
          ++periodic;
        else if (!(l == "f" || l == "false" || l == "0"))
          fields = -100;
      }
      if (fields != 3)
        failHere("pbc=\"" + escaped(pbc) + "\" is not three flags such as \"T T T\"");
      if (periodic != 3)
        failHere("pbc=\"" + escaped(pbc) +
                 "\": the frame is not periodic in every direction, and only periodic frames "
                 "can be counted");
    }
    rotate_ = false;
    if (hasLattice) {
      if (latticeText != lastLattice_) {
        std::array<std::array<double, 3>, 3> m{};
        std::string_view rest = latticeText;
        int got = 0;
        for (std::string_view fld = nextField(rest); !fld.empty(); fld = nextField(rest)) {
          double v = 0;
          if (got == 9 || !parseDouble(fld, v) || !std::isfinite(v)) {
            got = -1;
            break;
          }
          m[static_cast<std::size_t>(got / 3)][static_cast<std::size_t>(got % 3)] = v;
          ++got;
        }
        if (got != 9) failHere("Lattice=\"" + escaped(latticeText) + "\" is not nine numbers");
        try {
          orientation_ = lattice::orientLattice(m);
        } catch (const std::invalid_argument& e) {
          failHere("Lattice=\"" + escaped(latticeText) + "\": " + e.what());
        }
        lastLattice_ = latticeText;
      }
      cell_ = orientation_.cell;
      rotate_ = !orientation_.identity;
    } else if (opts_.box) {
      cell_ = *opts_.box;
    } else {
      failHere(
          "the frame has no Lattice=\"...\" in its comment line: give the cell with "
          "--box a,b,c[,alpha,beta,gamma]");
    }
    if (!hasProperties) properties = "species:S:1:pos:R:3";
    if (properties != layout_.properties) layoutFrom(properties);
  }

  void layoutFrom(const std::string& text) {
    Layout l;
    l.properties = text;
    l.species = l.pos = -1;
    int column = 0;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
      const std::size_t at = text.find(':', start);
      parts.emplace_back(
          std::string_view(text).substr(start, at == std::string::npos ? at : at - start));
      if (at == std::string::npos) break;
      start = at + 1;
    }
    if (parts.size() % 3 != 0)
      failHere("Properties=" + escaped(text) + " is not a list of name:type:count");
    for (std::size_t i = 0; i < parts.size(); i += 3) {
      const std::string name = lower(parts[i]);
      const std::string type = lower(parts[i + 1]);
      std::int64_t count = 0;
      if (!parseInteger(parts[i + 2], count) || count < 1 ||
          (type != "s" && type != "r" && type != "i" && type != "l"))
        failHere("Properties=" + escaped(text) + ": " +
                 quoted(std::string(parts[i]) + ":" + std::string(parts[i + 1]) + ":" +
                        std::string(parts[i + 2])) +
                 " is not name:type:count (type S, R, I or L)");
      if (name == "species" && type == "s" && count == 1) l.species = column;
      if (name == "pos" && type == "r" && count == 3) l.pos = column;
      column += static_cast<int>(count);
    }
    if (l.species < 0) failHere("Properties=" + escaped(text) + " has no species:S:1 column");
    if (l.pos < 0) failHere("Properties=" + escaped(text) + " has no pos:R:3 columns");
    l.columns = std::max(l.species + 1, l.pos + 3);
    layout_ = std::move(l);
  }

  // Positions go straight into the frame; species texts into tokenOfLine_.
  void atomLines(Frame& f, std::size_t n) {
    double* xyz = nullptr;
    auto makeRoom = [&](std::size_t room) {
      f.xyz.resize(3 * room);
      tokenOfLine_.resize(room);
      xyz = f.xyz.data();
    };
    // An atom line holds a species and three numbers, each a character and
    // a blank.
    std::size_t room = firstRoom(n, f.xyz.size() / 3, src_.bytesLeft(), 8);
    makeRoom(room);
    tokens_.clear();
    last_ = -1;
    const int needed = layout_.columns;
    const int sp = layout_.species, p0 = layout_.pos;
    std::string_view line;
    for (std::size_t i = 0; i < n; ++i) {
      if (!src_.next(line))
        endsEarly("after " + std::to_string(i) + " of the " + std::to_string(n) + " atom lines");
      if (i == room) makeRoom(room = moreRoom(n, room));
      const char* p = line.data();
      const char* const e = p + line.size();
      for (int col = 0; col < needed; ++col) {
        while (p < e && (*p == ' ' || *p == '\t')) ++p;
        if (p == e) {
          if (src_.lastUnterminated()) cutLine();
          failHere("the atom line has " + std::to_string(col) + " fields, " +
                   std::to_string(needed) + " are needed (species and x y z" +
                   (layout_.properties == "species:S:1:pos:R:3"
                        ? ""
                        : ", Properties=" + escaped(layout_.properties)) +
                   ")");
        }
        const char* s = p;
        if (col >= p0 && col < p0 + 3) {
          double v = 0;
          static const char* const axis[3] = {"x", "y", "z"};
          const bool number = numberField<true>(p, e, v);
          const std::string_view field(s, static_cast<std::size_t>(p - s));
          if (!number)
            failHere(std::string("the ") + axis[col - p0] +
                     " position is not a number: " + quoted(field));
          if (!std::isfinite(v))
            failHere(std::string("the ") + axis[col - p0] +
                     " position is not a finite number: " + quoted(field));
          xyz[3 * i + static_cast<std::size_t>(col - p0)] = v;
          continue;
        }
        while (p < e && *p != ' ' && *p != '\t') ++p;
        if (col == sp)
          tokenOfLine_[i] = tokenIndex(std::string_view(s, static_cast<std::size_t>(p - s)));
      }
    }
    if (src_.lastUnterminated()) cutLine();
  }

  int tokenIndex(std::string_view t) {
    if (last_ >= 0 && tokens_[static_cast<std::size_t>(last_)] == t) return last_;
    for (std::size_t k = 0; k < tokens_.size(); ++k)
      if (tokens_[k] == t) return last_ = static_cast<int>(k);
    if (tokens_.size() >= Kinds::kMost) failHere(Kinds::tooMany());
    tokens_.emplace_back(t);
    return last_ = static_cast<int>(tokens_.size() - 1);
  }

  // The species met in this frame become kinds: numeric species (all of the
  // first frame's are whole numbers) in the order of their numbers, named
  // ones in the order of their first lines.
  void species(std::size_t n) {
    std::vector<std::size_t> order(tokens_.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::vector<std::int64_t> number(tokens_.size(), 0);
    bool allNumeric = true;
    for (std::size_t k = 0; k < tokens_.size(); ++k)
      allNumeric = parseInteger(tokens_[k], number[k]) && allNumeric;
    if (!kindsSeen_) kinds_.numeric = allNumeric;
    if (allNumeric)
      std::sort(order.begin(), order.end(),
                [&](std::size_t a, std::size_t b) { return number[a] < number[b]; });
    std::vector<int> map(tokens_.size());
    for (std::size_t k : order) {
      std::string name = tokens_[k];
      std::int64_t t = 0;
      if (parseInteger(name, t))
        if (const auto it = opts_.typeNames.find(t); it != opts_.typeNames.end()) name = it->second;
      map[k] = kindOf(name);
    }
    kindOfLine_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      kindOfLine_[i] = static_cast<std::uint16_t>(map[static_cast<std::size_t>(tokenOfLine_[i])]);
    kindsSeen_ = true;
  }

  void store(Frame& f, std::size_t n) {
    f.timestep = -1;
    f.cell = cell_;
    f.kind.assign(kindOfLine_.begin(), kindOfLine_.begin() + static_cast<std::ptrdiff_t>(n));
    if (!rotate_) return;
    const auto& R = orientation_.rotation;
    for (std::size_t i = 0; i < n; ++i) {
      double* o = &f.xyz[3 * i];
      const double p[3] = {o[0], o[1], o[2]};
      o[0] = R[0][0] * p[0] + R[0][1] * p[1] + R[0][2] * p[2];
      o[1] = R[1][0] * p[0] + R[1][1] * p[1] + R[1][2] * p[2];
      o[2] = R[2][0] * p[0] + R[2][1] * p[1] + R[2][2] * p[2];
    }
  }

  OpenOptions opts_;
  std::uint64_t begin_, end_;
  bool done_ = false;
  std::int64_t atoms_ = -1;
  Layout layout_;
  Cell cell_;
  std::string lastLattice_;
  lattice::Orientation orientation_;
  bool rotate_ = false;
  std::vector<std::string> tokens_;  // species texts met in this frame
  int last_ = -1;
  std::vector<int> tokenOfLine_;
  std::vector<std::uint16_t> kindOfLine_;
};

}  // namespace

std::unique_ptr<Reader> openXyz(const std::string& path, const OpenOptions& opts,
                                std::uint64_t beginByte, std::uint64_t endByte) {
  return std::make_unique<XyzReader>(path, opts, beginByte, endByte);
}

}  // namespace korb::traj

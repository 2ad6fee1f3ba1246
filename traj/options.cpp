/*
 * Turns the text of command-line options into the values the trajectory readers take, and writes
 * formats back as text for output headers. takeInputOption picks the parser by the option's name;
 * the parsers throw std::invalid_argument for text they cannot use, with the option named in the
 * message. No state is kept between calls: results leave as return values or through the caller's
 * references.
 */
#include "traj/options.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "lattice/lattice.h"
#include "records/records.h"
#include "traj/text_fields.h"

namespace korb::traj {
namespace {

// The parts are views into `text`, so its characters must outlive them. Empty parts are kept:
// "a,,b" gives three, a trailing separator adds an empty one, and empty text gives a single empty
// part.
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

}  // namespace

// Matches exactly, case included. The aliases do not survive a round trip: "nc" comes back from
// formatName as "netcdf".
std::optional<Format> formatFromName(const std::string& name) {
  if (name == "auto") return Format::Auto;
  if (name == "lammpstrj" || name == "lammps") return Format::LammpsDump;
  if (name == "xyz") return Format::Xyz;
  if (name == "snapshot") return Format::Snapshot;
  if (name == "xtc") return Format::Xtc;
  if (name == "trr") return Format::Trr;
  if (name == "dcd") return Format::Dcd;
  if (name == "netcdf" || name == "nc") return Format::NetCdf;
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
    case Format::Xtc:
      return "xtc";
    case Format::Trr:
      return "trr";
    case Format::Dcd:
      return "dcd";
    case Format::NetCdf:
      return "netcdf";
  }
  return "?";
}

std::map<long long, std::string> parseTypeNames(const std::string& text) {
  std::map<long long, std::string> names;
  for (std::string_view piece : splitAt(text, ',')) {
    const std::string_view p = trim(piece);
    // The first '=' divides the piece, so a name may itself hold one: "1=A=B" names type 1 "A=B".
    const std::size_t eq = p.find('=');
    std::int64_t type = 0;
    // Without '=' eq is npos, and eq + 1 would wrap to 0 and take the whole piece as the name.
    const std::string_view name = eq == std::string_view::npos ? "" : trim(p.substr(eq + 1));
    if (eq == std::string_view::npos || !parseInteger(trim(p.substr(0, eq)), type) ||
        name.empty() || name.find_first_of(" \t") != std::string_view::npos)
      throw std::invalid_argument("--types: " + quoted(p) +
                                  " is not TYPE=NAME (a type number, '=', a name without blanks)");
    if (type < 1)
      throw std::invalid_argument("--types: type " + std::to_string(type) +
                                  " is not a type number (1, 2, ...)");
    // emplace leaves an existing entry alone and reports it, so "1=K,1=Na" is refused instead of
    // one name silently winning.
    if (!names.emplace(type, std::string(name)).second)
      throw std::invalid_argument("--types: type " + std::to_string(type) + " is named twice");
  }
  return names;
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
  // Lengths alone mean right angles: 10,20,30 becomes 10,20,30,90,90,90.
  if (v.size() == 3) v.insert(v.end(), {90.0, 90.0, 90.0});
  try {
    return lattice::cellFromParameters(v[0], v[1], v[2], v[3], v[4], v[5]);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(std::string("--box: ") + e.what());
  }
}

// Each value is parsed in full before it is assigned, so a parser that throws leaves `format` and
// `open` as they were.
bool takeInputOption(const std::string& name, const std::string& value, Format& format,
                     OpenOptions& open) {
  if (name == "--format") {
    const auto f = formatFromName(value);
    if (!f)
      throw std::invalid_argument(std::string("--format takes ") + kFormatNames + ", not \"" +
                                  rec::shownText(value, 80) + "\"");
    format = *f;
  } else if (name == "--topology") {
    if (value.empty()) throw std::invalid_argument("--topology needs a file");
    open.topology = value;
  } else if (name == "--types") {
    open.typeNames = parseTypeNames(value);  // its messages name --types
  } else if (name == "--box") {
    open.box = parseBox(value);  // and --box
  } else {
    return false;
  }
  return true;
}

std::string inputsLine(const std::vector<std::string>& files, Format f,
                       const std::string& topology) {
  if (topology.empty()) return "";
  std::string s = "formats:";
  for (std::size_t k = 0; k < files.size(); ++k) {
    Format each = f;
    if (each == Format::Auto) {
      try {
        // If this throws ReadError, `each` stays Auto and the file is listed as "auto"; the header
        // line is still written.
        each = detectFormat(files[k]);
      } catch (const ReadError&) {
      }
    }
    s += (k ? ", " : " ") + files[k] + " " + formatName(each);
  }
  return s + "; atoms named by " + topology;
}

}  // namespace korb::traj

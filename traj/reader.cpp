#include "traj/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "traj/binary.h"
#include "traj/formats.h"
#include "traj/line_source.h"
#include "traj/text_fields.h"

namespace korb::traj {
namespace {
Format detectFrom(LineSource& src);
}

namespace {

// The binary formats by their first bytes: XTC and TRR frames start with
// their magic number (XDR, big-endian), DCD with a record of 84 bytes that
// holds "CORD" (4- or 8-byte record markers, either byte order), NetCDF with
// "CDF" and its version, or HDF5's signature (netCDF-4).
std::optional<Format> binaryFormat(const std::string& path) {
  unsigned char b[12] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const ssize_t got = ::pread(fd, b, sizeof b, 0);
  ::close(fd);
  if (got < 8) return std::nullopt;
  auto big = [&](int at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
  };
  auto little = [&](int at) {
    return static_cast<std::uint32_t>(b[at + 3]) << 24 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 1]) << 8 | b[at];
  };
  if (big(0) == 1995 || big(0) == 2023) return Format::Xtc;
  if (big(0) == 1993) return Format::Trr;
  if ((little(0) == 84 || big(0) == 84) && std::memcmp(b + 4, "CORD", 4) == 0) return Format::Dcd;
  if (got >= 12 && ((little(0) == 84 && little(4) == 0) || (big(0) == 0 && big(4) == 84)) &&
      std::memcmp(b + 8, "CORD", 4) == 0)
    return Format::Dcd;
  if (std::memcmp(b, "CDF", 3) == 0 && (b[3] == 1 || b[3] == 2 || b[3] == 5)) return Format::NetCdf;
  if (std::memcmp(b, "\x89HDF\r\n\x1a\n", 8) == 0) return Format::NetCdf;
  return std::nullopt;
}

}  // namespace

Format detectFormat(const std::string& path) {
  if (const auto f = binaryFormat(path)) return *f;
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
                        "with --format");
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
    case Format::Xtc:
      return openXtc(path, opts);
    case Format::Trr:
      return openTrr(path, opts);
    case Format::Dcd:
      return openDcd(path, opts);
    case Format::NetCdf:
      return openNetCdf(path, opts);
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
    case Format::Xtc:
      return openXtc(path, opts, beginByte, endByte);
    case Format::Trr:
      return openTrr(path, opts, beginByte, endByte);
    case Format::Dcd:
      return openDcd(path, opts, beginByte, endByte);
    case Format::NetCdf:
      return openNetCdf(path, opts, beginByte, endByte);
    default:
      throw ReadError(path, 0, 0, "a snapshot holds one frame; it cannot be split in byte ranges");
  }
}

}  // namespace korb::traj

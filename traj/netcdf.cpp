// NetCDF trajectories in the AMBER convention (AMBER, OpenMM, LAMMPS' dump
// netcdf, MDAnalysis): coordinates(frame, atom, spatial) in Å,
// cell_lengths and cell_angles (frame, 3) where the system is periodic,
// velocities (Å/ps times their scale_factor) where written. Read through
// the netCDF library (classic, 64-bit offset and netCDF-4 files alike).
#include <dlfcn.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "traj/binary.h"

namespace korb::traj {

namespace {

// The netCDF library, loaded when the first NetCDF file is opened: it
// brings some forty shared libraries with it (HDF5, curl, TLS, ...), whose
// loading would otherwise add about 17 ms to the start of every program
// on the trajectory readers, NetCDF or not.
struct Library {
  void* handle = nullptr;
  std::string why;
  int (*open)(const char*, int, int*) = nullptr;
  int (*close)(int) = nullptr;
  const char* (*strerror)(int) = nullptr;
  int (*inq_dimid)(int, const char*, int*) = nullptr;
  int (*inq_dimlen)(int, int, std::size_t*) = nullptr;
  int (*inq_varid)(int, const char*, int*) = nullptr;
  int (*inq_att)(int, int, const char*, nc_type*, std::size_t*) = nullptr;
  int (*get_att_text)(int, int, const char*, char*) = nullptr;
  int (*get_att_double)(int, int, const char*, double*) = nullptr;
  int (*get_vara_double)(int, int, const std::size_t*, const std::size_t*, double*) = nullptr;
};

const Library& library() {
  static const Library lib = [] {
    Library l;
    l.handle = ::dlopen(KORB_NETCDF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!l.handle) {
      const char* e = ::dlerror();
      l.why = std::string("NetCDF files need the netCDF library (") + KORB_NETCDF_SONAME +
              ", Debian libnetcdf): " + (e ? e : "not found");
      return l;
    }
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(l.handle, name));
      if (!fn && l.why.empty()) l.why = std::string("the netCDF library lacks ") + name;
    };
    bind(l.open, "nc_open");
    bind(l.close, "nc_close");
    bind(l.strerror, "nc_strerror");
    bind(l.inq_dimid, "nc_inq_dimid");
    bind(l.inq_dimlen, "nc_inq_dimlen");
    bind(l.inq_varid, "nc_inq_varid");
    bind(l.inq_att, "nc_inq_att");
    bind(l.get_att_text, "nc_get_att_text");
    bind(l.get_att_double, "nc_get_att_double");
    bind(l.get_vara_double, "nc_get_vara_double");
    return l;
  }();
  return lib;
}

// The header of a classic NetCDF file (CDF-1, CDF-2, CDF-5) walked before
// the library opens it: every count and length it declares must fit in the
// bytes that follow. The library allocates what a header declares, so a
// damaged header of a few bytes could otherwise ask for gigabytes. An empty
// string where the header holds together, else what does not.
std::string classicHeaderFault(const std::vector<unsigned char>& b) {
  if (b.size() < 4 || b[0] != 'C' || b[1] != 'D' || b[2] != 'F') return "";  // HDF5: not classic
  const bool wide = b[3] == 5;                                               // CDF-5: 8-byte counts
  std::size_t at = 4;
  const std::size_t n = b.size();
  auto take = [&](std::size_t bytes, std::uint64_t& v) {
    if (at + bytes > n) return false;
    v = 0;
    for (std::size_t k = 0; k < bytes; ++k) v = v << 8 | b[at + k];
    at += bytes;
    return true;
  };
  const std::size_t count = wide ? 8 : 4;
  std::uint64_t v = 0;
  auto name = [&]() {
    std::uint64_t len = 0;
    if (!take(count, len) || len > n - at) return false;
    at += (static_cast<std::size_t>(len) + 3) / 4 * 4;
    return at <= n;
  };
  // Bytes of one value of each external type (NC_BYTE .. NC_UINT64).
  auto typeSize = [](std::uint64_t t) -> std::size_t {
    static const std::size_t sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
    return t < 12 ? sizes[t] : 0;
  };
  auto attributes = [&]() {
    std::uint64_t tag = 0, items = 0;
    if (!take(4, tag) || !take(count, items)) return false;
    if (tag == 0) return items == 0;
    if (tag != 0x0C || items > n - at) return false;
    for (std::uint64_t k = 0; k < items; ++k) {
      std::uint64_t type = 0, values = 0;
      if (!name() || !take(4, type) || !take(count, values)) return false;
      const std::size_t size = typeSize(type);
      if (size == 0 || values > (n - at) / size) return false;
      at += (static_cast<std::size_t>(values) * size + 3) / 4 * 4;
      if (at > n) return false;
    }
    return true;
  };
  if (!take(wide ? 8 : 4, v)) return "its header is cut short";
  std::uint64_t tag = 0, items = 0;
  if (!take(4, tag) || !take(count, items) || (tag != 0 && tag != 0x0A) ||
      (tag == 0 && items != 0) || items > n - at)
    return "its list of dimensions is damaged";
  for (std::uint64_t k = 0; k < items; ++k)
    if (!name() || !take(count, v)) return "a dimension is damaged";
  if (!attributes()) return "its global attributes are damaged";
  if (!take(4, tag) || !take(count, items) || (tag != 0 && tag != 0x0B) ||
      (tag == 0 && items != 0) || items > n - at)
    return "its list of variables is damaged";
  for (std::uint64_t k = 0; k < items; ++k) {
    std::uint64_t dims = 0, type = 0, size = 0, begin = 0;
    if (!name() || !take(count, dims) || dims > (n - at) / count) return "a variable is damaged";
    at += static_cast<std::size_t>(dims) * count;
    if (!attributes() || !take(4, type) || !take(count, size) || !take(b[3] == 1 ? 4 : 8, begin))
      return "a variable is damaged";
  }
  return "";
}

class NetCdf final : public BinaryReader {
 public:
  NetCdf(const std::string& path, const OpenOptions& opts, std::uint64_t begin, std::uint64_t end)
      : BinaryReader(path, opts, "NetCDF") {
    // The classic header whole: the file up to its first data, at most the
    // whole file (a header is kilobytes).
    std::vector<unsigned char> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(size_, 1 << 20)));
    readAt(0, head.data(), head.size(), "the header");
    if (const std::string fault = classicHeaderFault(head); !fault.empty())
      fail("not a NetCDF file the reader can use: " + fault);
    if (!library().why.empty()) fail(library().why);
    check(nc().open(path.c_str(), NC_NOWRITE, &handle_.id), "cannot open it as NetCDF");
    nc_ = handle_.id;
    std::string conventions = text(NC_GLOBAL, "Conventions");
    if (conventions.find("AMBER") == std::string::npos)
      fail("not a trajectory in the AMBER convention (its Conventions attribute is \"" +
           conventions + "\")");
    frameCount_ = dimension("frame");
    const std::size_t atoms = dimension("atom");
    if (dimension("spatial") != 3) fail("the spatial dimension is not 3");
    coordinates_ = variable("coordinates", true);
    const std::string units = text(coordinates_, "units");
    if (!units.empty() && units.rfind("angstrom", 0) != 0)
      fail("coordinates in \"" + units + "\": only angstrom is read");
    lengths_ = variable("cell_lengths", false);
    angles_ = variable("cell_angles", false);
    velocities_ = variable("velocities", false);
    if (velocities_ >= 0) {
      double scale = 1;
      if (nc().get_att_double(nc_, velocities_, "scale_factor", &scale) == NC_NOERR) scale_ = scale;
    }
    atomsAre(static_cast<std::int64_t>(atoms));
    header_ = false;
    atoms_ = atoms;
    // Frames are indexed: a byte range takes the frames whose share of the
    // file, frame k at byte k * size / frames, begins in it.
    auto startOf = [&](std::size_t k) {
      return static_cast<std::uint64_t>(static_cast<long double>(k) * size_ / frameCount_);
    };
    std::size_t first = 0, last = frameCount_;
    while (first < frameCount_ && startOf(first) < begin) ++first;
    if (end != UINT64_MAX)
      for (last = first; last < frameCount_ && startOf(last) < end;) ++last;
    before_ = static_cast<long long>(first);
    frameCount_ = last;
  }

 private:
  static const Library& nc() { return library(); }
  void check(int status, const std::string& what) const {
    if (status != NC_NOERR) fail(what + " (" + nc().strerror(status) + ")");
  }
  std::size_t dimension(const char* name) const {
    int id = 0;
    std::size_t n = 0;
    check(nc().inq_dimid(nc_, name, &id), std::string("no dimension \"") + name + "\"");
    check(nc().inq_dimlen(nc_, id, &n), std::string("the dimension \"") + name + "\"");
    return n;
  }
  int variable(const char* name, bool required) const {
    int id = -1;
    const int status = nc().inq_varid(nc_, name, &id);
    if (status != NC_NOERR) {
      if (required) check(status, std::string("no variable \"") + name + "\"");
      return -1;
    }
    return id;
  }
  std::string text(int var, const char* name) const {
    std::size_t len = 0;
    nc_type type = 0;
    if (nc().inq_att(nc_, var, name, &type, &len) != NC_NOERR || type != NC_CHAR) return "";
    std::string out(len, '\0');
    if (nc().get_att_text(nc_, var, name, out.data()) != NC_NOERR) return "";
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
  }

  bool readFrame(Frame& f) override {
    const std::size_t k = static_cast<std::size_t>(before_ + frames_);
    if (k >= frameCount_) return false;
    f.xyz.resize(3 * atoms_);
    const std::size_t start[3] = {k, 0, 0}, count[3] = {1, atoms_, 3};
    check(nc().get_vara_double(nc_, coordinates_, start, count, f.xyz.data()),
          "cannot read the coordinates");
    f.velocity.clear();
    if (opts_.dynamics && velocities_ >= 0) {
      f.velocity.resize(3 * atoms_);
      check(nc().get_vara_double(nc_, velocities_, start, count, f.velocity.data()),
            "cannot read the velocities");
      for (double& v : f.velocity) v *= scale_;
    }
    if (lengths_ >= 0 && angles_ >= 0) {
      double l[3], a[3];
      const std::size_t cs[2] = {k, 0}, cc[2] = {1, 3};
      check(nc().get_vara_double(nc_, lengths_, cs, cc, l), "cannot read the cell lengths");
      check(nc().get_vara_double(nc_, angles_, cs, cc, a), "cannot read the cell angles");
      try {
        f.cell = lattice::cellFromParameters(l[0], l[1], l[2], a[0], a[1], a[2]);
      } catch (const std::invalid_argument&) {
        fail("the cell lengths and angles cannot close a cell");
      }
    } else {
      f.cell = boxOrFail();
    }
    for (const double x : f.xyz)
      if (!std::isfinite(x)) fail("a coordinate is not a finite number (a missing value?)");
    f.timestep = -1;
    return true;
  }

  bool skipFrame() override { return static_cast<std::size_t>(before_ + frames_) < frameCount_; }

  // Closed however the constructor ends.
  struct Handle {
    int id = -1;
    ~Handle() {
      if (id >= 0) library().close(id);
    }
  } handle_;
  int nc_ = -1;
  std::size_t frameCount_ = 0, atoms_ = 0;  // frameCount_: the end of the range
  int coordinates_ = -1, lengths_ = -1, angles_ = -1, velocities_ = -1;
  double scale_ = 1;
};

}  // namespace

std::unique_ptr<Reader> openNetCdf(const std::string& path, const OpenOptions& opts,
                                   std::uint64_t begin, std::uint64_t end) {
  return std::make_unique<NetCdf>(path, opts, begin, end);
}

}  // namespace korb::traj

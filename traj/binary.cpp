/*
 * Reads DCD and TRR trajectories by file offset and joins each frame to the atoms of a separate
 * topology file. The base class opens both files; its next() and skip() hand the work to the
 * format's readFrame() or skipFrame(), which moves offset_ past one frame, and then count that
 * frame in frames_. A frame is due while offset_ lies before both size_ and end_. DCD frames share
 * one size, so a range's first frame is computed, whereas TRR frames vary and their headers are
 * walked. Once header_ is cleared, faults carry a frame number built from before_ and frames_.
 */
#include "traj/binary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>

namespace korb::traj {

BinaryReader::BinaryReader(const std::string& path, const OpenOptions& opts, const char* what)
    : Reader(path), opts_(opts) {
  if (opts.topology.empty())
    throw ReadError(path, 0, 0,
                    std::string("a ") + what +
                        " file does not name its atoms: give --topology FILE (a .gro, a PDB, a "
                        "LAMMPS data file, or a frame of a LAMMPS dump or XYZ file)");
  // The topology is read before the trajectory is opened, so a refusal there leaves no descriptor
  // to close.
  topo_ = readTopology(opts.topology, opts);
  settleKinds(topo_, opts, kinds_, kind_);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw ReadError(path, 0, 0, std::string("cannot open the file: ") + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw ReadError(path, 0, 0, "is not a regular file: binary trajectories are read by offset");
  }
  // Taken once: the end tests compare with this size, so frames appended while reading are not
  // seen.
  size_ = static_cast<std::uint64_t>(st.st_size);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

BinaryReader::~BinaryReader() {
  if (fd_ >= 0) ::close(fd_);
}

// next() copies per-atom arrays from the topology beside the positions of the file, so the two
// counts must agree or a frame's arrays would differ in length.
void BinaryReader::atomsAre(std::int64_t atoms) {
  if (atoms != static_cast<std::int64_t>(topo_.atoms()))
    fail("the trajectory has " + std::to_string(atoms) + " atoms, the topology " + topo_.path +
         " " + std::to_string(topo_.atoms()));
}

// Reads at explicit offsets, so no file position is shared between calls. pread may return fewer
// bytes than asked, hence the loop until all n have arrived.
bool BinaryReader::readAt(std::uint64_t at, void* to, std::size_t n, const char* what) {
  if (at >= size_) {
    if (at == size_) return false;
    fail(std::string("the file is cut short before ") + what);
  }
  auto* p = static_cast<char*>(to);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, p + done, n - done, static_cast<off_t>(at + done));
    // A signal came before any byte was read: the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(std::string("cannot read the file: ") + std::strerror(errno));
    if (got == 0) fail(std::string("the file is cut short inside ") + what);
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void BinaryReader::fail(const std::string& why) const {
  // frames_ counts the finished frames, so the faulty one is the next: with before_ 40 and frames_
  // 2 the message names frame 43.
  throw ReadError(path_, header_ ? 0 : before_ + frames_ + 1, 0, why);
}

Cell BinaryReader::boxOrFail() const {
  if (!opts_.box) fail("the frame carries no cell: give it with --box a,b,c[,alpha,beta,gamma]");
  return *opts_.box;
}

Cell BinaryReader::cellFromRows(const double v[3][3]) const {
  // GROMACS keeps a along x and b in the xy plane, as our cells do: the
  // lengths and angles give the same vectors.
  const double a = std::hypot(v[0][0], v[0][1], v[0][2]);
  const double b = std::hypot(v[1][0], v[1][1], v[1][2]);
  const double c = std::hypot(v[2][0], v[2][1], v[2][2]);
  // One vector of zero length is enough to fall back to --box. The negated test also catches NaN,
  // and it keeps the cosines below from dividing by zero.
  if (!(a > 0 && b > 0 && c > 0)) return boxOrFail();  // no box written
  auto cosine = [](const double* x, const double* y, double lx, double ly) {
    return (x[0] * y[0] + x[1] * y[1] + x[2] * y[2]) / (lx * ly);
  };
  try {
    // The angles go in the order alpha (b, c), beta (a, c), gamma (a, b).
    return lattice::cellFromCosines(a, b, c, cosine(v[1], v[2], b, c), cosine(v[0], v[2], a, c),
                                    cosine(v[0], v[1], a, b));
  } catch (const std::invalid_argument&) {
    fail("the box is not a cell");
  }
}

// f may still hold an earlier frame, so every field the format does not set is assigned or cleared
// here. The kinds are the same for each frame, settled once in the constructor.
bool BinaryReader::next(Frame& f) {
  if (!readFrame(f)) return false;
  f.kind = kind_;
  f.unwrapped = false;
  f.molecule = opts_.molecules ? topo_.molecule : std::vector<std::int64_t>();
  f.mass = opts_.molecules ? topo_.mass : std::vector<double>();
  f.charge = opts_.dynamics ? topo_.charge : std::vector<double>();
  f.image.clear();
  f.id.clear();
  // Counted only after success: until then fail() and the DCD time step rely on frames_ being the
  // number of frames before this one.
  ++frames_;
  return true;
}

bool BinaryReader::skip() {
  if (!skipFrame()) return false;
  // Skipped frames count too, which keeps later frame numbers and DCD time steps right.
  ++frames_;
  return true;
}

namespace {

// n floats stored at p in `big` or little byte order, times `scale`, into
// out[0], out[stride], ...: the byte order settled once, not per number.
void floatsInto(const unsigned char* p, std::size_t n, bool big, double scale, double* out,
                std::size_t stride) {
  if (big == (std::endian::native == std::endian::big)) {
    for (std::size_t i = 0; i < n; ++i) {
      float v;
      std::memcpy(&v, p + 4 * i, 4);
      out[stride * i] = scale * v;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t u;
      // The bytes are swapped as an integer and only then taken as a float. memcpy is used because
      // p need not be aligned.
      std::memcpy(&u, p + 4 * i, 4);
      out[stride * i] = scale * std::bit_cast<float>(__builtin_bswap32(u));
    }
  }
}

// DCD (CHARMM, NAMD, LAMMPS): Fortran records, each framed by its length
// before and after (4 or 8 bytes, either byte order). A header of three
// records (control words, titles, the atom count), then per frame an
// optional unit-cell record (6 doubles), the X, Y and Z records (floats)
// and, in 4-D files, a fourth one.
class Dcd final : public BinaryReader {
 public:
  Dcd(const std::string& path, const OpenOptions& opts, std::uint64_t begin, std::uint64_t end)
      : BinaryReader(path, opts, "DCD") {
    unsigned char head[16];
    if (!readAt(0, head, 16, "its header")) fail("the file is empty");
    // The marker's width and byte order are found by trying all four layouts. A little-endian
    // 8-byte 84 also starts like a 4-byte one, but zeros follow where "CORD" is due, so this test
    // passes it on.
    if (fromBytes<std::int32_t>(head, false) == 84 && std::memcmp(head + 4, "CORD", 4) == 0) {
      big_ = false, marker_ = 4;
    } else if (fromBytes<std::int32_t>(head, true) == 84 && std::memcmp(head + 4, "CORD", 4) == 0) {
      big_ = true, marker_ = 4;
    } else if (fromBytes<std::int64_t>(head, false) == 84 &&
               std::memcmp(head + 8, "CORD", 4) == 0) {
      big_ = false, marker_ = 8;
    } else if (fromBytes<std::int64_t>(head, true) == 84 && std::memcmp(head + 8, "CORD", 4) == 0) {
      big_ = true, marker_ = 8;
    } else {
      fail("not a DCD file: it does not start with a record of 84 bytes holding \"CORD\"");
    }
    std::uint64_t at = 0;
    std::vector<unsigned char> control = record(at, 84, "the control record");
    std::int32_t icntrl[20];
    // The record is "CORD" and 20 integers, 4 + 20 * 4 = 84 bytes; the integers start after the
    // four letters.
    for (int k = 0; k < 20; ++k) icntrl[k] = fromBytes<std::int32_t>(&control[4 + 4 * k], big_);
    // The cell and fourth-dimension flags are heeded only where the last control word is not zero.
    const bool charmm = icntrl[19] != 0;
    hasCell_ = charmm && icntrl[10] != 0;
    fourD_ = charmm && icntrl[11] != 0;
    start_ = icntrl[1];
    every_ = icntrl[2];
    if (icntrl[8] != 0)
      fail("the file has " + std::to_string(icntrl[8]) +
           " fixed atoms, whose frames store only the free ones: not read");
    // The titles: a count and 80 bytes each.
    const std::uint64_t titles = length(at, "the title record");
    at += marker_ + titles + marker_;
    const std::vector<unsigned char> count = record(at, 4, "the atom-count record");
    atoms_ = fromBytes<std::int32_t>(count.data(), big_);
    if (atoms_ <= 0) fail("the atom count is " + std::to_string(atoms_));
    atomsAre(atoms_);
    // From here on a fault belongs to a frame, no longer to the file's header.
    header_ = false;
    first_ = offset_ = at;
    // Every record counts both its markers. With 1000 atoms, 4-byte markers and a cell in 3-D, a
    // coordinate record takes 8 + 4000 = 4008 bytes and the frame 56 + 3 * 4008 = 12080.
    const std::uint64_t coord = 2 * marker_ + 4 * static_cast<std::uint64_t>(atoms_);
    frameBytes_ = (hasCell_ ? 2 * marker_ + 48 : 0) + coord * (fourD_ ? 4 : 3);
    // Frames have one size: a range's first frame is found by division.
    if (begin > first_) {
      // Rounded up, as a frame begun before `begin` belongs to the range before. With frames of
      // 12080 bytes, a `begin` 12080 past first_ gives 1 and one 12081 past it gives 2.
      before_ = static_cast<long long>((begin - first_ + frameBytes_ - 1) / frameBytes_);
      // Held at size_, so a range that starts after the last frame ends at once, and size_ -
      // offset_ cannot wrap around in readFrame().
      offset_ = std::min(size_, first_ + static_cast<std::uint64_t>(before_) * frameBytes_);
    }
    end_ = end;
  }

 private:
  // The length a record's leading marker gives.
  std::uint64_t length(std::uint64_t at, const char* what) {
    unsigned char m[8];
    readAt(at, m, marker_, what);
    const std::int64_t n =
        marker_ == 4 ? fromBytes<std::int32_t>(m, big_) : fromBytes<std::int64_t>(m, big_);
    // No record can be longer than the file; the bound also keeps a wild length from carrying the
    // offset far past the end.
    if (n < 0 || static_cast<std::uint64_t>(n) > size_)
      fail(std::string(what) + " gives a length of " + std::to_string(n) + " bytes");
    return static_cast<std::uint64_t>(n);
  }
  // A record of `n` bytes at `at` (advanced past it), its markers checked.
  std::vector<unsigned char> record(std::uint64_t& at, std::uint64_t n, const char* what) {
    const std::uint64_t len = length(at, what);
    if (len != n)
      fail(std::string(what) + " holds " + std::to_string(len) + " bytes where " +
           std::to_string(n) + " belong");
    // The closing marker is read together with the contents and cut off again once it has been
    // checked.
    std::vector<unsigned char> out(n + marker_);
    readAt(at + marker_, out.data(), out.size(), what);
    const std::uint64_t after =
        marker_ == 4 ? static_cast<std::uint64_t>(fromBytes<std::int32_t>(&out[n], big_))
                     : static_cast<std::uint64_t>(fromBytes<std::int64_t>(&out[n], big_));
    if (after != n) fail(std::string(what) + " ends with a marker that differs from its start");
    out.resize(n);
    at += 2 * marker_ + n;
    return out;
  }

  bool readFrame(Frame& f) override {
    // Either the file ended cleanly or the next frame begins in the next range.
    if (offset_ == size_ || offset_ >= end_) return false;
    if (size_ - offset_ < frameBytes_)
      fail("the file is cut short inside the frame (" + std::to_string(size_ - offset_) + " of " +
           std::to_string(frameBytes_) + " bytes)");
    bytes_.resize(frameBytes_);
    readAt(offset_, bytes_.data(), frameBytes_, "the frame");
    std::uint64_t at = 0;
    // Checks the markers of the record at `at`, steps past it and returns its contents. Calls must
    // follow the file's order: cell, X, Y, Z, fourth dimension. The pointers stay inside bytes_
    // because frameBytes_ is the sum of these same records.
    auto body = [&](std::uint64_t n, const char* what) {
      const unsigned char* m = &bytes_[at];
      const std::uint64_t a =
          marker_ == 4 ? fromBytes<std::uint32_t>(m, big_) : fromBytes<std::uint64_t>(m, big_);
      const std::uint64_t b = marker_ == 4 ? fromBytes<std::uint32_t>(m + marker_ + n, big_)
                                           : fromBytes<std::uint64_t>(m + marker_ + n, big_);
      if (a != n || b != n)
        fail(std::string(what) + ": its record markers say " + std::to_string(a) + " and " +
             std::to_string(b) + " bytes where " + std::to_string(n) + " belong");
      const unsigned char* p = m + marker_;
      at += 2 * marker_ + n;
      return p;
    };
    if (hasCell_) {
      const unsigned char* c = body(48, "the unit-cell record");
      double u[6];
      for (int k = 0; k < 6; ++k) u[k] = fromBytes<double>(c + 8 * k, big_);
      // a, gamma, b, beta, alpha, c; the angles as cosines where all three
      // lie within [-1, 1] (NAMD and LAMMPS write cosines, CHARMM degrees).
      const bool cosines = std::fabs(u[1]) <= 1 && std::fabs(u[3]) <= 1 && std::fabs(u[4]) <= 1;
      // Three zeros are taken as cosines, that is right angles; 90, 90, 90 lie outside [-1, 1] and
      // are taken as degrees.
      try {
        f.cell = cosines ? lattice::cellFromCosines(u[0], u[2], u[5], u[4], u[3], u[1])
                         : lattice::cellFromParameters(u[0], u[2], u[5], u[4], u[3], u[1]);
      } catch (const std::invalid_argument&) {
        fail("the unit cell is not one (lengths and angles cannot close a cell)");
      }
    } else {
      f.cell = boxOrFail();
    }
    const std::size_t n = static_cast<std::size_t>(atoms_);
    f.xyz.resize(3 * n);
    // Each axis has its own record, spread here over the x, y, z triples: the Y record fills
    // places 1, 4, 7 and so on.
    for (int axis = 0; axis < 3; ++axis)
      floatsInto(body(4 * n, "a coordinate record"), n, big_, 1.0, f.xyz.data() + axis, 3);
    if (fourD_) body(4 * n, "the fourth-dimension record");
    // Frames hold no step of their own, so it is worked out from the header: start_ 1000, every_
    // 500, before_ 2 and frames_ 1 give 1000 + 3 * 500 = 2500. Without a positive interval it
    // stays -1, unnamed.
    f.timestep = every_ > 0 ? start_ + static_cast<std::int64_t>(before_ + frames_) * every_ : -1;
    f.velocity.clear();
    offset_ += frameBytes_;
    return true;
  }

  // The fixed frame size lets a frame be passed by arithmetic alone, with the end tests of
  // readFrame().
  bool skipFrame() override {
    if (offset_ == size_ || offset_ >= end_) return false;
    if (size_ - offset_ < frameBytes_)
      fail("the file is cut short inside the frame (" + std::to_string(size_ - offset_) + " of " +
           std::to_string(frameBytes_) + " bytes)");
    offset_ += frameBytes_;
    return true;
  }

  bool big_ = false, hasCell_ = false, fourD_ = false;
  // marker_ is the width of a length marker in bytes, first_ the offset of the first frame.
  std::uint64_t marker_ = 4, first_ = 0, frameBytes_ = 0;
  std::int32_t atoms_ = 0, start_ = 0, every_ = 0;
};

// TRR (GROMACS full precision): XDR (big-endian) frames, each a header
// (magic 1993, the version string, the sizes of its blocks, the atom count,
// step, time) and then the box, virial, pressure, positions, velocities and
// forces that it holds, in float or double. Lengths in nm.
class Trr final : public BinaryReader {
 public:
  Trr(const std::string& path, const OpenOptions& opts, std::uint64_t begin, std::uint64_t end)
      : BinaryReader(path, opts, "TRR") {
    // A TRR file has no header of its own, so even a fault in the walk below is a frame's.
    header_ = false;
    // A range starts at the first frame at or after `begin`: the headers
    // are walked from the file's start (a few bytes read a frame).
    Header h;
    while (offset_ < begin && header(h)) {
      offset_ += h.bytes + h.data;
      ++before_;
    }
    end_ = end;
  }

 private:
  struct Header {
    std::uint64_t bytes = 0;  // the header's
    std::int32_t sizes[13] = {};
    int real = 4;
    std::int64_t step = 0;
    std::uint64_t data = 0;  // the blocks' bytes
  };
  // In the order of the 13 integers in the file. kAtoms and kStep index a count and a step, not
  // sizes in bytes.
  enum { kIr, kE, kBox, kVir, kPres, kTop, kSym, kX, kV, kF, kAtoms, kStep, kNre };

  // The header at offset_; `ahead` bytes of the file from offset_ on are in
  // bytes_ already (0: none).
  bool header(Header& h, std::size_t ahead = 0) {
    // 24 bytes of magic, two lengths and the version string, then 13 integers of 4 bytes.
    unsigned char own[24 + 52];
    const unsigned char* b = own;
    if (offset_ >= end_) return false;
    if (ahead >= sizeof own) {
      b = bytes_.data();
    } else if (!readAt(offset_, own, 24, "the frame header")) {
      return false;
    }
    const std::int32_t magic = fromBytes<std::int32_t>(b, true);
    if (magic != 1993)
      fail("not a TRR frame (it starts with " + std::to_string(magic) + ", not 1993)");
    const std::int32_t slen = fromBytes<std::int32_t>(b + 4, true);
    const std::int32_t len = fromBytes<std::int32_t>(b + 8, true);
    if (slen != 13 || len != 12 || std::memcmp(b + 12, "GMX_trn_file", 12) != 0)
      fail("the frame header lacks the version string GMX_trn_file");
    // Read apart from the first 24 bytes, so that a short file of another kind is refused for its
    // magic number and not as cut short.
    if (b == own) readAt(offset_ + 24, own + 24, 52, "the frame header");
    for (int k = 0; k < 13; ++k) h.sizes[k] = fromBytes<std::int32_t>(b + 24 + 4 * k, true);
    const std::int64_t atoms = h.sizes[kAtoms];
    if (atoms <= 0) fail("the frame holds " + std::to_string(atoms) + " atoms");
    for (int k : {kIr, kE, kTop, kSym})
      if (h.sizes[k] != 0) fail("the frame holds the old input or topology blocks: not read");
    // The precision from a block's size: 9 numbers of a box, 3 an atom.
    h.real = h.sizes[kBox] ? h.sizes[kBox] / 9
             : h.sizes[kX] ? h.sizes[kX] / static_cast<std::int32_t>(3 * atoms)
             : h.sizes[kV] ? h.sizes[kV] / static_cast<std::int32_t>(3 * atoms)
             : h.sizes[kF] ? h.sizes[kF] / static_cast<std::int32_t>(3 * atoms)
                           : 4;
    // A box of 36 bytes gives 4, one of 72 gives 8. The division drops remainders, so 40 bytes
    // would also give 4; the exact size checks below refuse it.
    if (h.real != 4 && h.real != 8) fail("the block sizes fit neither float nor double numbers");
    for (int k : {kBox, kVir, kPres})
      if (h.sizes[k] != 0 && h.sizes[k] != 9 * h.real)
        fail("a 3x3 block of " + std::to_string(h.sizes[k]) + " bytes");
    for (int k : {kX, kV, kF})
      if (h.sizes[k] != 0 && h.sizes[k] != 3 * atoms * h.real)
        fail("a block of " + std::to_string(h.sizes[k]) + " bytes for " + std::to_string(atoms) +
             " atoms");
    h.step = h.sizes[kStep];
    // Two more numbers in the frame's own precision end the header: 84 bytes in all with floats,
    // 92 with doubles.
    h.bytes = 24 + 52 + 2 * static_cast<std::uint64_t>(h.real);
    h.data = 0;
    for (int k : {kBox, kVir, kPres, kX, kV, kF}) h.data += static_cast<std::uint64_t>(h.sizes[k]);
    // Checked before anything moves offset_, since skipping never touches the blocks and would
    // otherwise step past the end.
    if (offset_ + h.bytes + h.data > size_)
      fail("the file is cut short inside the frame (" + std::to_string(size_ - offset_) + " of " +
           std::to_string(h.bytes + h.data) + " bytes)");
    // The first header met sets the atom count and is held against the topology; later ones are
    // held against that count.
    if (!settled_) {
      atomsAre(atoms);
      settled_ = true;
      atoms_ = atoms;
    } else if (atoms != atoms_) {
      fail("the frame holds " + std::to_string(atoms) + " atoms, the first " +
           std::to_string(atoms_));
    }
    return true;
  }

  bool readFrame(Frame& f) override {
    // Frames are mostly of one size: the whole of the next is read at once
    // where the last one's size says how much that is.
    std::size_t ahead = 0;
    if (last_ > 0 && offset_ < end_ && offset_ + last_ <= size_) {
      bytes_.resize(last_);
      readAt(offset_, bytes_.data(), last_, "the frame");
      ahead = last_;
    }
    Header h;
    if (!header(h, ahead)) return false;
    if (h.sizes[kX] == 0) fail("the frame holds no positions");
    last_ = h.bytes + h.data;
    // The guess was too short, or none was made: the blocks are read in full. After a guess that
    // was too long the surplus bytes are ignored.
    if (ahead < last_) {
      bytes_.resize(last_);
      readAt(offset_ + h.bytes, bytes_.data() + h.bytes, h.data, "the frame");
    }
    auto number = [&](const unsigned char* p) {
      return h.real == 4 ? static_cast<double>(fromBytes<float>(p, true))
                         : fromBytes<double>(p, true);
    };
    // count numbers at `from`, nm, into out in A.
    auto block = [&](const unsigned char* from, std::size_t count, double* out) {
      if (h.real == 4) {
        floatsInto(from, count, true, 10.0, out, 1);
      } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = 10 * fromBytes<double>(from + 8 * i, true);
      }
    };
    const unsigned char* p = bytes_.data() + h.bytes;
    if (h.sizes[kBox]) {
      double v[3][3];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) v[r][c] = 10 * number(p + h.real * (3 * r + c));
      f.cell = cellFromRows(v);
    } else {
      f.cell = boxOrFail();
    }
    // Virial and pressure are stepped over; an absent block has size 0 and moves nothing.
    p += h.sizes[kBox] + h.sizes[kVir] + h.sizes[kPres];
    const std::size_t n = static_cast<std::size_t>(atoms_);
    f.xyz.resize(3 * n);
    block(p, 3 * n, f.xyz.data());
    p += h.sizes[kX];
    f.velocity.clear();
    // Velocities are stored in nm/ps, so the same factor of 10 gives Å/ps.
    if (opts_.dynamics && h.sizes[kV]) {
      f.velocity.resize(3 * n);
      block(p, 3 * n, f.velocity.data());
    }
    f.timestep = h.step;
    offset_ += h.bytes + h.data;
    return true;
  }

  bool skipFrame() override {
    Header h;
    if (!header(h)) return false;
    offset_ += h.bytes + h.data;
    return true;
  }

  bool settled_ = false;
  std::int64_t atoms_ = 0;
  std::size_t last_ = 0;  // bytes of the last frame read
};

}  // namespace

// The header is read during construction, so a file that is not DCD is refused here.
std::unique_ptr<Reader> openDcd(const std::string& path, const OpenOptions& opts,
                                std::uint64_t begin, std::uint64_t end) {
  return std::make_unique<Dcd>(path, opts, begin, end);
}

// With `begin` 0 no frame header is read yet: a file that is not TRR is refused at the first
// next() or skip().
std::unique_ptr<Reader> openTrr(const std::string& path, const OpenOptions& opts,
                                std::uint64_t begin, std::uint64_t end) {
  return std::make_unique<Trr>(path, opts, begin, end);
}

}  // namespace korb::traj

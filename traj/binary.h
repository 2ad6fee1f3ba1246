// What the readers of binary trajectories (XTC, TRR, DCD, NetCDF) share:
// the file read by offset, numbers in either byte order, and the atoms
// named by a topology file (they carry only positions).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "traj/reader.h"
#include "traj/topology.h"

namespace korb::traj {

// A 4- or 8-byte number stored in `big` or little byte order.
template <typename T>
T fromBytes(const unsigned char* p, bool big) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if (big != (std::endian::native == std::endian::big)) {
    if constexpr (sizeof(T) == 4) {
      v = std::bit_cast<T>(__builtin_bswap32(std::bit_cast<std::uint32_t>(v)));
    } else {
      v = std::bit_cast<T>(__builtin_bswap64(std::bit_cast<std::uint64_t>(v)));
    }
  }
  return v;
}

class BinaryReader : public Reader {
 public:
  ~BinaryReader() override;
  bool next(Frame& f) override;
  bool skip() override;
  const Kinds& kinds() const override { return kinds_; }
  long long bytesRead() const override { return static_cast<long long>(offset_); }

 protected:
  // Opens the file and reads the topology (--topology, required: `what`
  // names the format in the refusal).
  BinaryReader(const std::string& path, const OpenOptions& opts, const char* what);
  // The format's part: the next frame's positions (Å, three an atom), cell
  // and step into f (velocities with opts_.dynamics where the file has
  // them, Å/ps); false at the end of the file.
  virtual bool readFrame(Frame& f) = 0;
  virtual bool skipFrame() = 0;
  // The trajectory's atom count, checked against the topology's.
  void atomsAre(std::int64_t atoms);
  // n bytes at `at` into `to`: false where the file ends exactly at `at`;
  // a refusal (this frame, "cut short") where it ends inside them.
  bool readAt(std::uint64_t at, void* to, std::size_t n, const char* what);
  [[noreturn]] void fail(const std::string& why) const;
  // The frame's cell where the file gives none: --box, else a refusal.
  Cell boxOrFail() const;
  // The cell of three vectors (rows, Å); --box where they are all zero.
  Cell cellFromRows(const double v[3][3]) const;

  OpenOptions opts_;
  // Reading a byte range (openTrajectoryRange): the frames that begin
  // before end_; before_ frames of the file lie before the range where the
  // format tells (0 where it does not: XTC), for the frame numbers of
  // messages. header_: a fault now is the file's, frame 0.
  std::uint64_t end_ = UINT64_MAX;
  long long before_ = 0;
  bool header_ = true;
  int fd_ = -1;
  std::uint64_t size_ = 0;            // of the file when opened
  std::uint64_t offset_ = 0;          // of the next frame
  std::vector<unsigned char> bytes_;  // one frame's, or a record's

 private:
  Topology topo_;
  Kinds kinds_;
  std::vector<std::uint16_t> kind_;
};

// The readers, of a whole file or of the frames that begin in the bytes
// [begin, end) (see openTrajectoryRange).
std::unique_ptr<Reader> openDcd(const std::string& path, const OpenOptions& opts,
                                std::uint64_t begin = 0, std::uint64_t end = UINT64_MAX);
std::unique_ptr<Reader> openTrr(const std::string& path, const OpenOptions& opts,
                                std::uint64_t begin = 0, std::uint64_t end = UINT64_MAX);
std::unique_ptr<Reader> openXtc(const std::string& path, const OpenOptions& opts,
                                std::uint64_t begin = 0, std::uint64_t end = UINT64_MAX);
std::unique_ptr<Reader> openNetCdf(const std::string& path, const OpenOptions& opts,
                                   std::uint64_t begin = 0, std::uint64_t end = UINT64_MAX);

}  // namespace korb::traj

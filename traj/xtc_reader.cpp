// XTC trajectories: frames of variable length (their positions compressed
// to a chosen precision), found one after the other from their headers
// (traj/xtc.h decodes them). Lengths in nm, turned into Å here.
#include <algorithm>

#include "traj/binary.h"
#include "traj/xtc.h"

namespace korb::traj {

namespace {

class Xtc final : public BinaryReader {
 public:
  Xtc(const std::string& path, const OpenOptions& opts, std::uint64_t begin, std::uint64_t end)
      : BinaryReader(path, opts, "XTC") {
    header_ = false;
    if (begin > 0) findFrameFrom(begin);
    end_ = end;
  }

 private:
  // The bytes from offset_ on, at least `want` of them where the file has
  // them, in the window buffer; a pointer to offset_'s byte and how many
  // follow it.
  std::size_t window(std::size_t want, const unsigned char** p) {
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, size_ - offset_));
    if (offset_ < start_ || offset_ + want > start_ + bytes_.size()) {
      const std::size_t take = static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max<std::size_t>(want, kChunk), size_ - offset_));
      bytes_.resize(take);
      readAt(offset_, bytes_.data(), take, "the frame");
      start_ = offset_;
    }
    *p = bytes_.data() + (offset_ - start_);
    return static_cast<std::size_t>(start_ + bytes_.size() - offset_);
  }

  // The size of a well-formed frame of `atoms` atoms at `at`; 0 if there is
  // none there.
  std::size_t frameAt(std::uint64_t at, std::int32_t atoms) {
    const std::uint64_t keep = offset_;
    offset_ = at;
    std::size_t bytes = 0;
    for (std::size_t want = 4096;; want *= 4) {
      const unsigned char* p = nullptr;
      const std::size_t n = window(want, &p);
      xtc::Header h;
      const xtc::Result r = xtc::frameSize(p, n, h);
      if (r.ok) {
        bytes = h.atoms == atoms ? r.bytes : 0;
        break;
      }
      if (offset_ + n >= size_) break;
    }
    offset_ = keep;
    return bytes;
  }

  // A range's first frame: the first offset at or after `begin` (frames
  // lie on 4-byte words from the file's start) holding the magic number, a
  // well-formed header of the first frame's atom count, and another frame
  // (or the file's end) right after it: compressed bytes that happen to
  // look like one header are not followed by a second.
  void findFrameFrom(std::uint64_t begin) {
    const unsigned char* p = nullptr;
    std::size_t n = 0;
    xtc::Header first;
    offset_ = 0;
    if (!frame(first, &p, &n)) return;
    for (std::uint64_t at = (begin + 3) / 4 * 4; at + 4 <= size_; at += 4) {
      offset_ = at;
      window(4, &p);
      const std::uint32_t word = static_cast<std::uint32_t>(p[0]) << 24 |
                                 static_cast<std::uint32_t>(p[1]) << 16 |
                                 static_cast<std::uint32_t>(p[2]) << 8 | p[3];
      if (word != 1995 && word != 2023) continue;
      const std::size_t bytes = frameAt(at, first.atoms);
      if (bytes > 0 && (at + bytes == size_ || frameAt(at + bytes, first.atoms) > 0)) {
        offset_ = at;
        return;
      }
    }
    offset_ = size_;
  }

  // The next frame's header and size; false at the end of the file.
  bool frame(xtc::Header& h, const unsigned char** p, std::size_t* n) {
    if (offset_ >= size_ || offset_ >= end_) return false;
    for (std::size_t want = 4096;; want *= 4) {
      *n = window(want, p);
      const xtc::Result r = xtc::frameSize(*p, *n, h);
      if (r.ok) {
        *n = r.bytes;
        break;
      }
      if (offset_ + *n >= size_) fail(r.reason);  // the whole rest of the file was there
    }
    if (!settled_) {
      atomsAre(h.atoms);
      atoms_ = h.atoms;
      settled_ = true;
    } else if (h.atoms != atoms_) {
      fail("the frame holds " + std::to_string(h.atoms) + " atoms, the first " +
           std::to_string(atoms_));
    }
    return true;
  }

  bool readFrame(Frame& f) override {
    xtc::Header h;
    const unsigned char* p = nullptr;
    std::size_t n = 0;
    if (!frame(h, &p, &n)) return false;
    const xtc::Result r = xtc::decode(p, n, h, floats_, nullptr);
    if (!r.ok) fail(r.reason);
    f.xyz.resize(floats_.size());
    for (std::size_t i = 0; i < floats_.size(); ++i) f.xyz[i] = 10.0 * floats_[i];
    double v[3][3];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) v[a][b] = 10.0 * h.box[a][b];
    f.cell = cellFromRows(v);
    f.timestep = h.step;
    f.velocity.clear();
    offset_ += n;
    return true;
  }

  bool skipFrame() override {
    xtc::Header h;
    const unsigned char* p = nullptr;
    std::size_t n = 0;
    if (!frame(h, &p, &n)) return false;
    offset_ += n;
    return true;
  }

  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::uint64_t start_ = 0;  // file offset of bytes_[0]
  std::vector<float> floats_;
  bool settled_ = false;
  std::int32_t atoms_ = 0;
};

}  // namespace

std::unique_ptr<Reader> openXtc(const std::string& path, const OpenOptions& opts,
                                std::uint64_t begin, std::uint64_t end) {
  return std::make_unique<Xtc>(path, opts, begin, end);
}

}  // namespace korb::traj

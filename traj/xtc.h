// Reading GROMACS XTC frames: pure functions over bytes already in memory,
// for a trajectory reader to wrap. Nothing here opens files or keeps state.
//
// A frame is XDR (big-endian, 4-byte words):
//
//   magic 1995 (or 2023)    2023 differs only in a 64-bit byte count below
//   atoms, step, time       int, int, float
//   box                     9 floats, the three cell vectors as rows, nm
//   atoms                   again
//   atoms <= 9:  3 * atoms floats, nm, as written
//   atoms >= 10: precision (float), the integer range of the coordinates
//                (3 ints low, 3 ints high), the first small-step index (int),
//                the byte count (int, or 64-bit for 2023), the bit-packed
//                coordinates, zero padding to 4 bytes.
//
// Damaged input gives a Result that is not ok (or, where the damage still
// makes a well-formed bit stream, some coordinates); it never reads outside
// the n bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korb::traj::xtc {

struct Header {
  std::int32_t atoms = 0;
  std::int64_t step = 0;
  float time = 0;
  float box[3][3] = {};  // rows are the cell vectors, nm
};

struct Result {
  bool ok = false;
  std::size_t bytes = 0;  // the whole frame, padding included: the next frame starts there
  std::string reason;     // why not ok
};

// The frame that starts at p (n bytes from p on may be read): its header and
// its size, without decoding the coordinates; for skipping frames and for
// finding frame starts. Not ok when the frame is cut short by n, the magic is
// wrong, the atom count is negative, disagrees with its repetition or is more
// than the compressed bytes can hold.
Result frameSize(const unsigned char* p, std::size_t n, Header& h);

// The frame at p decoded: 3 floats per atom (nm) into xyz, which is resized
// to 3 * h.atoms (no allocation when it already has that size). *precision
// (may be null) gets the frame's precision, e.g. 1000, or 0 for the
// uncompressed frames of at most 9 atoms, which carry none. On failure h and
// xyz hold whatever was read so far.
Result decode(const unsigned char* p, std::size_t n, Header& h, std::vector<float>& xyz,
              float* precision);

}  // namespace korb::traj::xtc

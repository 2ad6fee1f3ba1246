// The XTC coordinate code, read back. Coordinates are integers (nm times the
// precision) offset from the frame's minimum, packed as a bit stream, first
// bit highest, in groups of
//
//   a full triple   the three integers packed together (see below); when a
//                   range exceeds 2^24, each in its own bit width instead
//   1 bit           1: a run code follows; 0: the previous group's number of
//                   close atoms holds (0 before the first code)
//   5 bits, if so   3 * close + change, change 0/1/2 meaning the small-step
//                   index goes down/stays/goes up after this group
//   close triples   each a step from the atom before it, plus half the step
//                   size, packed in "small-step index" bits
//
// The first close atom is stored ahead of the full one (for water the
// hydrogen packs better than the oxygen), so a group comes out as close-1,
// full, close-2, close-3 ...; each close step is from the atom just before
// it in that order, close-1 from the full one.
//
// Three integers a < s0, b < s1, c < s2 are packed as the number
// (a * s1 + b) * s2 + c, in as many bits as the product s0 * s1 * s2 has,
// the bits grouped in bytes of which the first read is the lowest (the last,
// partial one highest).
#include "traj/xtc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace korb::traj::xtc {
namespace {

__extension__ typedef unsigned __int128 U128;

constexpr std::int32_t kMagic = 1995;
// GROMACS 2023 on: the same frame with a 64-bit byte count, for systems
// whose compressed frames can pass 2 GB.
constexpr std::int32_t kMagicWide = 2023;
constexpr std::size_t kHeaderBytes = 56;  // magic .. the repeated atom count
constexpr std::int32_t kMaxPlain = 9;     // up to this many atoms are plain floats

// Sizes of the close-step code, about 2^(i/3) each so that a triple below
// entry i fits i bits; the entries below 9 are never used.
constexpr int kFirstSmall = 9;
constexpr int kLastSmall = 72;
constexpr std::array<std::uint32_t, kLastSmall + 1> kSmallSizes = {
    0,        0,        0,       0,       0,       0,       0,       0,       0,       8,
    10,       12,       16,      20,      25,      32,      40,      50,      64,      80,
    101,      128,      161,     203,     256,     322,     406,     512,     645,     812,
    1024,     1290,     1625,    2048,    2580,    3250,    4096,    5060,    6501,    8192,
    10321,    13003,    16384,   20642,   26007,   32768,   41285,   52015,   65536,   82570,
    104031,   131072,   165140,  208063,  262144,  330280,  416127,  524287,  660561,  832255,
    1048576,  1321122,  1664510, 2097152, 2642245, 3329021, 4194304, 5284491, 6658042, 8388607,
    10568983, 13316085, 16777216};
// A full range above this gets one bit width per axis instead of a packed triple.
constexpr std::uint64_t kMaxPackedRange = 0xffffff;
// One load of 64 bits at any bit offset holds this many whole bits.
constexpr int kMaxFastBits = 57;

std::uint32_t be32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}
std::int32_t int32At(const unsigned char* p) {
  return static_cast<std::int32_t>(be32(p));
}
float floatAt(const unsigned char* p) {
  return std::bit_cast<float>(be32(p));
}

// Division by a number fixed for the frame, as a multiplication: with
// s = 63 + floor(log2 d) and m = ceil(2^s / d), m * d exceeds 2^s by less
// than d, too little to push any n below 2^62 past the next quotient (the
// packed values stay below 2^57). For d >= 2, s >= 64, so the quotient is
// the high word of n * m shifted by s - 64; d = 1 doubles n instead.
struct Divisor {
  std::uint64_t m = 0;
  int pre = 0;
  int post = 0;
  constexpr Divisor() = default;
  constexpr explicit Divisor(std::uint64_t d) {
    const int l = static_cast<int>(std::bit_width(d)) - 1;
    m = static_cast<std::uint64_t>(((U128(1) << (63 + l)) + d - 1) / d);
    pre = l == 0 ? 1 : 0;
    post = l == 0 ? 0 : l - 1;
  }
  std::uint64_t quotient(std::uint64_t n) const {
    return static_cast<std::uint64_t>((U128(n << pre) * m) >> 64) >> post;
  }
  // The same for d >= 2 (every close-step size).
  std::uint64_t quotientAbove1(std::uint64_t n) const {
    return static_cast<std::uint64_t>((U128(n) * m) >> 64) >> post;
  }
};

// A packed number of `bits` bits (at most kMaxFastBits) out of the 64 bits
// that start with it. Byte-swapped, the whole bytes are in place; the
// partial last one has its bits at the top of the next byte.
struct Unpack {
  int bits = 0;
  int partialShift = 8;
  std::uint64_t wholeMask = 0;
  std::uint64_t partialMask = 0;
  constexpr Unpack() = default;
  constexpr explicit Unpack(int b) : bits(b), partialShift(8 - b % 8) {
    if (b > kMaxFastBits) return;  // read byte by byte instead
    wholeMask = (1ull << (b / 8 * 8)) - 1;
    partialMask = ((1ull << (b % 8)) - 1) << (b / 8 * 8);
  }
  std::uint64_t operator()(std::uint64_t w) const {
    const std::uint64_t swapped = __builtin_bswap64(w);
    return (swapped & wholeMask) | ((swapped >> partialShift) & partialMask);
  }
};

// The close-step code at one index.
struct Small {
  std::uint32_t size = 0;  // each step + half lies in [0, size)
  std::uint32_t half = 0;
  Unpack unpack;
  Divisor div;
};

constexpr std::array<Small, kLastSmall + 1> makeSmall() {
  std::array<Small, kLastSmall + 1> t{};
  for (int i = kFirstSmall; i <= kLastSmall; ++i) {
    t[i].size = kSmallSizes[i];
    t[i].half = kSmallSizes[i] / 2;
    t[i].unpack = Unpack(i);
    t[i].div = Divisor(kSmallSizes[i]);
  }
  return t;
}
constexpr std::array<Small, kLastSmall + 1> kSmall = makeSmall();

// Reads a bit stream of `bits` bits; may load up to `loadable` bytes (past
// the stream: the padding and whatever follows in the caller's buffer), so
// that nearly every read is one unaligned load. Reading past the stream only
// moves the position past the end, which the caller checks per group.
class BitReader {
 public:
  BitReader(const unsigned char* d, std::size_t loadable, std::uint64_t bits)
      : d_(d), loadable_(loadable), end_(bits) {}

  // The 64 bits from the position on, the first highest; at least 57 of them
  // real, zeros past what may be loaded.
  std::uint64_t peek() const {
    const std::uint64_t b = pos_ >> 3;
    std::uint64_t w = 0;
    if (b + 8 <= loadable_) [[likely]] {
      std::memcpy(&w, d_ + b, 8);
      w = __builtin_bswap64(w);
    } else {
      for (std::uint64_t k = 0; k < 8; ++k) w = (w << 8) | (b + k < loadable_ ? d_[b + k] : 0u);
    }
    return w << (pos_ & 7);
  }
  void skip(int bits) { pos_ += static_cast<std::uint64_t>(bits); }
  // 1..32 bits as an unsigned number.
  std::uint32_t take(int bits) {
    const auto v = static_cast<std::uint32_t>(peek() >> (64 - bits));
    skip(bits);
    return v;
  }
  bool overrun() const { return pos_ > end_; }

 private:
  const unsigned char* d_;
  std::size_t loadable_;
  std::uint64_t end_;
  std::uint64_t pos_ = 0;
};

// A packed triple too wide for one load: read byte by byte, lowest first.
void unpackWide(BitReader& in, int bits, const std::uint64_t size[3], std::uint32_t v[3]) {
  U128 n = 0;
  int shift = 0;
  for (; bits > 8; bits -= 8, shift += 8) n |= U128(in.take(8)) << shift;
  n |= U128(in.take(bits)) << shift;
  const U128 q = n / size[2];
  const U128 a = q / size[1];
  v[2] = static_cast<std::uint32_t>(n - q * size[2]);
  v[1] = static_cast<std::uint32_t>(q - a * size[1]);
  // A damaged stream can pack a number beyond the range; the caller refuses it.
  v[0] = a >= size[0] ? ~0u : static_cast<std::uint32_t>(a);
}

Result failed(std::string why) {
  Result r;
  r.reason = std::move(why);
  return r;
}

Result cutShort(std::size_t need, std::size_t have) {
  return failed("cut short: the frame needs " + std::to_string(need) + " bytes, " +
                std::to_string(have) + " left");
}

// Where the coordinates of a compressed frame lie.
struct Layout {
  std::size_t head = 0;   // bytes before the packed coordinates
  std::size_t count = 0;  // bytes of packed coordinates
};

Result parse(const unsigned char* p, std::size_t n, Header& h, Layout& at) {
  if (n < 4) return cutShort(kHeaderBytes, n);
  const std::int32_t magic = int32At(p);
  if (magic != kMagic && magic != kMagicWide)
    return failed("not an XTC frame (magic 1995 or 2023 expected, found " + std::to_string(magic) +
                  ")");
  if (n < kHeaderBytes) return cutShort(kHeaderBytes, n);
  h.atoms = int32At(p + 4);
  h.step = int32At(p + 8);
  h.time = floatAt(p + 12);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) h.box[i][j] = floatAt(p + 16 + 4 * (3 * i + j));
  if (h.atoms < 0) return failed("negative atom count " + std::to_string(h.atoms));
  const std::int32_t again = int32At(p + 52);
  if (again != h.atoms)
    return failed("atom count " + std::to_string(h.atoms) + " in the header but " +
                  std::to_string(again) + " before the coordinates");

  Result r;
  if (h.atoms <= kMaxPlain) {
    r.bytes = kHeaderBytes + 12 * static_cast<std::size_t>(h.atoms);
    if (n < r.bytes) return cutShort(r.bytes, n);
    r.ok = true;
    return r;
  }
  // precision, 3 low, 3 high, small-step index: 8 words; then the count.
  at.head = kHeaderBytes + 32 + (magic == kMagicWide ? 8 : 4);
  if (n < at.head) return cutShort(at.head, n);
  std::int64_t count = 0;
  if (magic == kMagicWide)
    count = static_cast<std::int64_t>((std::uint64_t(be32(p + at.head - 8)) << 32) |
                                      be32(p + at.head - 4));
  else
    count = int32At(p + at.head - 4);
  if (count < 0) return failed("negative byte count " + std::to_string(count));
  const std::size_t room = n - at.head;
  if (static_cast<std::uint64_t>(count) > room - room % 4)
    return cutShort(at.head + ((static_cast<std::uint64_t>(count) + 3) & ~std::uint64_t(3)), n);
  at.count = static_cast<std::size_t>(count);
  // Every atom costs at least 2 bits (a full triple of 1 bit and its flag;
  // close steps take 9 or more): a larger count is damage, not a frame.
  if (static_cast<std::uint64_t>(h.atoms) > 4 * static_cast<std::uint64_t>(at.count))
    return failed("atom count " + std::to_string(h.atoms) + " cannot fit in " +
                  std::to_string(at.count) + " bytes of coordinates");
  r.bytes = at.head + ((at.count + 3) & ~std::size_t(3));
  r.ok = true;
  return r;
}

inline void put(float* out, const std::uint32_t c[3], float scale) {
  out[0] = static_cast<float>(static_cast<std::int32_t>(c[0])) * scale;
  out[1] = static_cast<float>(static_cast<std::int32_t>(c[1])) * scale;
  out[2] = static_cast<float>(static_cast<std::int32_t>(c[2])) * scale;
}

// How a frame stores its full triples.
enum class Full {
  Packed,      // one packed number of at most kMaxFastBits
  PackedWide,  // one packed number of more bits
  Separate,    // a range of more than 2^24: each integer in its own width
};

// What a frame's packed coordinates are read with.
struct Code {
  std::uint32_t low[3];
  std::uint64_t size[3];
  int fullBits = 0;
  int axisBits[3] = {0, 0, 0};
  Unpack fullUnpack;
  Divisor div1, div2;
  float scale = 0;
  int smallIdx = 0;
};

// Decodes the atoms from the bit stream into out (3 floats each); ok or why not.
template <Full kFull>
Result unpackAtoms(const Code& code, BitReader& in, std::size_t atoms, float* out) {
  int smallIdx = code.smallIdx;
  const Small* sm = &kSmall[static_cast<std::size_t>(smallIdx)];
  const float scale = code.scale;
  int run = 0;
  std::size_t i = 0;
  std::uint32_t c[3];
  while (i < atoms) {
    bool bad = false;
    std::uint64_t after = 0;  // the bits after a narrow packed triple, read with it
    if constexpr (kFull == Full::Packed) {
      const std::uint64_t word = in.peek();
      const std::uint64_t v = code.fullUnpack(word);
      in.skip(code.fullBits);
      after = word << code.fullBits;
      const std::uint64_t t = code.div2.quotient(v);
      const std::uint64_t a = code.div1.quotient(t);
      c[2] = static_cast<std::uint32_t>(v - t * code.size[2]);
      c[1] = static_cast<std::uint32_t>(t - a * code.size[1]);
      c[0] = static_cast<std::uint32_t>(a);
      bad = a >= code.size[0];
    } else if constexpr (kFull == Full::PackedWide) {
      unpackWide(in, code.fullBits, code.size, c);
      bad = c[0] >= code.size[0];
    } else {
      for (int k = 0; k < 3; ++k) {
        c[k] = in.take(code.axisBits[k]);
        bad |= c[k] >= code.size[k];
      }
    }
    c[0] += code.low[0];
    c[1] += code.low[1];
    c[2] += code.low[2];

    int change = 0;
    const std::uint64_t w =
        kFull == Full::Packed && code.fullBits <= kMaxFastBits - 6 ? after : in.peek();
    if (w >> 63) {
      const int runCode = static_cast<int>(w >> 58) & 31;
      change = runCode % 3 - 1;
      run = runCode - runCode % 3;
      in.skip(6);
    } else {
      in.skip(1);
    }

    if (run > 0) {
      const auto close = static_cast<std::size_t>(run / 3);
      if (close > atoms - i - 1)
        return failed("a run of " + std::to_string(close) + " close atoms after atom " +
                      std::to_string(i) + " passes the atom count");
      if (smallIdx < kFirstSmall || smallIdx > kLastSmall)
        return failed("small-step index " + std::to_string(smallIdx) + " outside 9..72");
      const Small cur = *sm;  // kept in registers through the run
      const std::uint32_t size = cur.size;
      std::uint32_t prev[3] = {c[0], c[1], c[2]};
      float* o = out + 3 * i;
      for (std::size_t k = 0; k < close; ++k) {
        std::uint32_t s[3];
        if (cur.unpack.bits <= kMaxFastBits) [[likely]] {
          const std::uint64_t v = cur.unpack(in.peek());
          in.skip(cur.unpack.bits);
          const std::uint64_t t = cur.div.quotientAbove1(v);
          const std::uint64_t a = cur.div.quotientAbove1(t);
          s[2] = static_cast<std::uint32_t>(v - t * size);
          s[1] = static_cast<std::uint32_t>(t - a * size);
          s[0] = static_cast<std::uint32_t>(a);
        } else {
          const std::uint64_t sizes[3] = {size, size, size};
          unpackWide(in, cur.unpack.bits, sizes, s);
        }
        bad |= s[0] >= size;
        for (int j = 0; j < 3; ++j) prev[j] += s[j] - cur.half;
        put(o, prev, scale);
        o += 3;
        if (k == 0) {
          put(o, c, scale);
          o += 3;
        }
      }
      i += close + 1;
    } else {
      put(out + 3 * i, c, scale);
      ++i;
    }
    if (change != 0) {
      // May leave 9..72 for a while; refused only if a run then needs it.
      smallIdx += change;
      if (smallIdx >= kFirstSmall && smallIdx <= kLastSmall)
        sm = &kSmall[static_cast<std::size_t>(smallIdx)];
    }
    if (in.overrun()) return failed("the packed coordinates end before the last atom");
    if (bad) return failed("a packed coordinate outside its range (damaged data)");
  }
  Result r;
  r.ok = true;
  return r;
}

}  // namespace

Result frameSize(const unsigned char* p, std::size_t n, Header& h) {
  Layout at;
  return parse(p, n, h, at);
}

Result decode(const unsigned char* p, std::size_t n, Header& h, std::vector<float>& xyz,
              float* precision) {
  Layout at;
  Result r = parse(p, n, h, at);
  if (!r.ok) return r;
  if (precision) *precision = 0;
  const auto atoms = static_cast<std::size_t>(h.atoms);
  xyz.resize(3 * atoms);
  float* out = xyz.data();

  if (h.atoms <= kMaxPlain) {
    for (std::size_t k = 0; k < 3 * atoms; ++k) out[k] = floatAt(p + kHeaderBytes + 4 * k);
    return r;
  }

  const unsigned char* q = p + kHeaderBytes;
  const float prec = floatAt(q);
  if (!(prec > 0) || !std::isfinite(prec))
    return failed("precision " + std::to_string(prec) + " is not a positive number");
  if (precision) *precision = prec;
  Code code;
  // As GROMACS scales: by the reciprocal, rounded to float through double.
  code.scale = static_cast<float>(1.0 / static_cast<double>(prec));
  for (int k = 0; k < 3; ++k) {
    const std::int32_t lo = int32At(q + 4 + 4 * k);
    const std::int32_t hi = int32At(q + 16 + 4 * k);
    if (hi < lo)
      return failed("empty coordinate range " + std::to_string(lo) + ".." + std::to_string(hi));
    code.low[k] = static_cast<std::uint32_t>(lo);
    code.size[k] = static_cast<std::uint64_t>(std::int64_t(hi) - lo + 1);
  }
  code.smallIdx = int32At(q + 28);
  if (code.smallIdx < kFirstSmall || code.smallIdx > kLastSmall)
    return failed("small-step index " + std::to_string(code.smallIdx) + " outside 9..72");

  Full full = Full::Packed;
  const std::uint64_t* size = code.size;
  if (size[0] > kMaxPackedRange || size[1] > kMaxPackedRange || size[2] > kMaxPackedRange) {
    full = Full::Separate;
    // As the writer counts: up to and with the highest set bit, at most 32.
    for (int k = 0; k < 3; ++k) code.axisBits[k] = std::min(32, int(std::bit_width(size[k])));
  } else {
    // The bits of the product of the three sizes (each below 2^24).
    const U128 product = U128(size[0]) * size[1] * size[2];
    const auto top = static_cast<std::uint64_t>(product >> 64);
    code.fullBits = top != 0 ? 64 + int(std::bit_width(top))
                             : int(std::bit_width(static_cast<std::uint64_t>(product)));
    if (code.fullBits > kMaxFastBits) full = Full::PackedWide;
    code.fullUnpack = Unpack(full == Full::Packed ? code.fullBits : 0);
    code.div1 = Divisor(size[1]);
    code.div2 = Divisor(size[2]);
  }

  BitReader in(p + at.head, n - at.head, 8 * static_cast<std::uint64_t>(at.count));
  const Result done = full == Full::Packed ? unpackAtoms<Full::Packed>(code, in, atoms, out)
                      : full == Full::PackedWide
                          ? unpackAtoms<Full::PackedWide>(code, in, atoms, out)
                          : unpackAtoms<Full::Separate>(code, in, atoms, out);
  return done.ok ? r : done;
}

}  // namespace korb::traj::xtc

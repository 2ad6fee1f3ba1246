// Random walks as a LAMMPS text dump on stdout, for timing korb-msd
// (bench/msd_bench.sh):
//   msd_gen ATOMS FRAMES [SEED]
// Two species (type 1 the first half of the ids, type 2 the rest) start
// uniformly in a cubic 40 A cell and take Gaussian steps of 0.1 A a frame in
// each coordinate; the positions are written unwrapped (xu yu zu, 4
// decimals), time step 10 x the frame's index. The memory case pipes some
// 10^9 atom lines straight into korb-msd, so the writer must outrun the
// reader: fixed-point digits by hand and one large fwrite at a time, never
// printf per number.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kBox = 40.0;  // A
constexpr double kStep = 0.1;  // A, standard deviation a frame a coordinate
constexpr int kStepsAFrame = 10;

// xoshiro256**: fast, and good enough for a walk nobody fits a law to.
struct Rng {
  std::uint64_t s[4];
  explicit Rng(std::uint64_t seed) {
    // splitmix64 spreads a small seed over the whole state.
    for (auto& w : s) {
      seed += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      w = z ^ (z >> 31);
    }
  }
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t next() {
    const std::uint64_t r = rotl(s[1] * 5, 7) * 9, t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return r;
  }
  // Uniform on [0, 1), 53 bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Two standard normals at once (Marsaglia's polar method: no sine or cosine).
  void normals(double* a, double* b) {
    double u, v, q;
    do {
      u = 2 * uniform() - 1;
      v = 2 * uniform() - 1;
      q = u * u + v * v;
    } while (q >= 1 || q == 0);
    const double f = std::sqrt(-2 * std::log(q) / q);
    *a = u * f;
    *b = v * f;
  }
};

// Output gathered in a large block and written whole.
class Out {
 public:
  Out() : buf_(std::size_t{8} << 20) {}
  // Room for at least n more bytes.
  char* room(std::size_t n) {
    if (used_ + n > buf_.size()) flush();
    return buf_.data() + used_;
  }
  void advance(char* to) { used_ = static_cast<std::size_t>(to - buf_.data()); }
  void flush() {
    if (used_ && std::fwrite(buf_.data(), 1, used_, stdout) != used_) {
      std::perror("msd_gen: writing");
      std::exit(1);
    }
    used_ = 0;
  }

 private:
  std::vector<char> buf_;
  std::size_t used_ = 0;
};

// x with 4 decimals, rounded half away from zero as printf's "%.4f" does up
// to the last bit (never visible at these magnitudes); at most 24 bytes.
char* fixed4(char* p, double x) {
  long long v = std::llround(x * 1e4);
  if (v < 0) {
    *p++ = '-';
    v = -v;
  }
  p = std::to_chars(p, p + 20, v / 10000).ptr;
  int frac = static_cast<int>(v % 10000);
  p[0] = '.';
  p[4] = static_cast<char>('0' + frac % 10), frac /= 10;
  p[3] = static_cast<char>('0' + frac % 10), frac /= 10;
  p[2] = static_cast<char>('0' + frac % 10), frac /= 10;
  p[1] = static_cast<char>('0' + frac);
  return p + 5;
}

bool whole(const char* text, long long least, long long* v) {
  const char* end = text + std::strlen(text);
  const auto r = std::from_chars(text, end, *v);
  return r.ec == std::errc() && r.ptr == end && *v >= least;
}

}  // namespace

int main(int argc, char** argv) {
  long long atoms = 0, frames = 0, seed = 1;
  if (argc < 3 || argc > 4 || !whole(argv[1], 2, &atoms) || !whole(argv[2], 1, &frames) ||
      (argc == 4 && !whole(argv[3], 0, &seed)) || atoms > 100'000'000) {
    std::fprintf(stderr,
                 "usage: msd_gen ATOMS FRAMES [SEED]   (ATOMS 2..1e8, FRAMES >= 1):\n"
                 "  a LAMMPS dump of Gaussian random walks (0.1 A a frame), types 1 and 2,\n"
                 "  cubic 40 A cell, unwrapped xu yu zu, on stdout\n");
    return 2;
  }
  Rng rng(static_cast<std::uint64_t>(seed));
  const std::size_t n = static_cast<std::size_t>(atoms);
  std::vector<double> xyz(3 * n), step(3 * n + 1);
  for (double& v : xyz) v = kBox * rng.uniform();
  char head[512];
  const int headLen = std::snprintf(head, sizeof head,
                                    "ITEM: NUMBER OF ATOMS\n%lld\nITEM: BOX BOUNDS pp pp pp\n"
                                    "0.0000000000000000e+00 %.16e\n0.0000000000000000e+00 %.16e\n"
                                    "0.0000000000000000e+00 %.16e\nITEM: ATOMS id type xu yu zu\n",
                                    atoms, kBox, kBox, kBox);
  Out out;
  for (long long f = 0; f < frames; ++f) {
    if (f > 0) {
      // The steps drawn apart from the writing: a tight loop of its own.
      for (std::size_t k = 0; k < 3 * n; k += 2) rng.normals(&step[k], &step[k + 1]);
      for (std::size_t k = 0; k < 3 * n; ++k) xyz[k] += kStep * step[k];
    }
    char* p = out.room(64 + static_cast<std::size_t>(headLen));
    static constexpr char kTimestep[] = "ITEM: TIMESTEP\n";
    std::memcpy(p, kTimestep, sizeof kTimestep - 1);
    p += sizeof kTimestep - 1;
    p = std::to_chars(p, p + 24, f * kStepsAFrame).ptr;
    *p++ = '\n';
    std::memcpy(p, head, static_cast<std::size_t>(headLen));
    out.advance(p + headLen);
    for (std::size_t i = 0; i < n; ++i) {
      // id, type and three numbers of at most 24 bytes each.
      p = out.room(128);
      p = std::to_chars(p, p + 24, static_cast<long long>(i) + 1).ptr;
      *p++ = ' ';
      *p++ = 2 * i < n ? '1' : '2';
      for (int a = 0; a < 3; ++a) {
        *p++ = ' ';
        p = fixed4(p, xyz[3 * i + a]);
      }
      *p++ = '\n';
      out.advance(p);
    }
  }
  out.flush();
  if (std::fflush(stdout) != 0) {
    std::perror("msd_gen: writing");
    return 1;
  }
  return 0;
}

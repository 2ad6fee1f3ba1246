// The distance kernels of the cell list: plain, 256- and 512-bit vectors.
// Each computes the plain loop's distances, roots and boxes bit for bit.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__x86_64__)
// GCC 12's 512-bit intrinsics start from a deliberately undefined register
// (`__Y = __Y`), which its own warnings then report inside the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "count/detail.h"

namespace korb::count::detail {

namespace {

constexpr int kBlock = 128;
constexpr int kNoLimit = std::numeric_limits<int>::max();

// Where the processor has them, 256- and 512-bit vectors compute the
// distances (not under the sanitizers, which do not follow masked loads).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define KORB_HAVE_VECTOR_KERNELS 1
#else
#define KORB_HAVE_VECTOR_KERNELS 0
#endif

// Squared distances from (px, py, pz) to the slots [q0, q0 + m): the
// minimum image by rounding, or (Shifted) the run's own shift taken off.
template <bool Oblique, bool Shifted>
inline void squaredDistances(const Count& c, int q0, int m, double px, double py, double pz,
                             const double* shift, double* sq) {
  const double *xs = c.xs, *ys = c.ys, *zs = c.zs;
  for (int t = 0; t < m; ++t) {
    if constexpr (Shifted)
      sq[t] = shiftedSquare<Oblique>(c.m, (xs[q0 + t] - px) - shift[0],
                                     (ys[q0 + t] - py) - shift[1], (zs[q0 + t] - pz) - shift[2]);
    else
      sq[t] = squaredDistance<Oblique, integerPartSmall>(c.m, xs[q0 + t] - px, ys[q0 + t] - py,
                                                         zs[q0 + t] - pz);
  }
}

// The kept squared distances r[0..kept) (those <= limitSq) into the tally:
// their roots (correctly rounded, so the values of the plain loop), boxes
// trunc(scale r); a distance beyond `found` is neither counted nor nearest.
inline void tallyKept(const Count& c, double* r, int* box, int kept, Tally& t) {
  for (int u = 0; u < kept; ++u) {
    r[u] = std::sqrt(r[u]);
    box[u] = boxOf(r[u], c.scale);
  }
  for (int u = 0; u < kept; ++u) {
    if (!(r[u] <= c.found)) continue;
    if (r[u] < t.near) t.near = r[u];
    if (box[u] >= c.lo && box[u] <= c.hi) ++t.col[box[u]];
  }
}

// The partners' slots before `before`, block by block: f(q0, m, shift) for
// blocks of at most kBlock.
template <typename Block>
inline void forEachBlock(const Partners& pt, int before, Tally& t, Block&& f) {
  for (int k = 0; k < pt.count; ++k) {
    const int first = pt.segments[k].first, last = std::min(pt.segments[k].last, before);
    for (int q0 = first; q0 < last; q0 += kBlock) {
      const int m = std::min(kBlock, last - q0);
      t.examined += m;
      f(q0, m, pt.segments[k].shift);
    }
  }
}

// Without vectors beyond what the compiler chooses: the atoms out of reach
// (most of them, unpredictably) are left behind without a branch per pair.
template <bool Oblique, bool Shifted>
void homePlain(const Count& c, const Partners& pt, int hs, int he, Tally& t) {
  double sq[kBlock], r[kBlock];
  int box[kBlock];
  for (int p = hs; p < he; ++p) {
    const double px = c.xs[p], py = c.ys[p], pz = c.zs[p];
    forEachBlock(pt, pt.like ? p : kNoLimit, t, [&](int q0, int m, const double* shift) {
      squaredDistances<Oblique, Shifted>(c, q0, m, px, py, pz, shift, sq);
      int kept = 0;
      for (int u = 0; u < m; ++u) {
        r[kept] = sq[u];
        kept += sq[u] <= c.limitSq ? 1 : 0;
      }
      tallyKept(c, r, box, kept, t);
    });
  }
}

#if KORB_HAVE_VECTOR_KERNELS
// The partners' runs cut into pieces of at most `width` slots, in slot
// order, and one more piece after the last (read ahead, never computed);
// their number.
int cutIntoPieces(const Partners& pt, int width) {
  static constexpr double kNoShift[3] = {0.0, 0.0, 0.0};
  Lanes* lanes = pt.lanes;
  int n = 0, before = 0;
  for (int k = 0; k < pt.count; ++k) {
    const Segment& run = pt.segments[k];
    for (int q = run.first; q < run.last; q += width) {
      const int count = std::min(width, run.last - q);
      lanes[n++] = {q, before, static_cast<std::uint8_t>(count),
                    static_cast<std::uint8_t>((1u << count) - 1), run.shift};
      before += count;
    }
  }
  lanes[n] = {0, before, 0, 0, kNoShift};
  return n;
}

// 256-bit vectors, built like the 512-bit kernel below (pieces of four,
// loads one piece ahead, the cells' minimum images where they tell them;
// one home atom at a time):
// the same operations lane by lane (no fused multiply-add: AVX2 without
// FMA); the kept squares packed by a permutation chosen by the comparison's
// mask and tallied in batches.
#define KORB_AVX2_LAMBDA __attribute__((target("avx2"), always_inline))

// d minus its nearest integer, halves away from zero, as minimumImage (the
// rounding towards zero gives the integer part exactly).
__attribute__((target("avx2"), always_inline)) inline __m256d imageAvx2(__m256d d) {
  const __m256d half = _mm256_or_pd(_mm256_and_pd(d, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
  return _mm256_sub_pd(
      d, _mm256_round_pd(_mm256_add_pd(d, half), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

template <bool Oblique, bool Shifted>
__attribute__((target("avx2"))) void homeAvx2(const Count& c, const Partners& pt, int hs, int he,
                                              Tally& t) {
  // For each mask of four lanes: the 32-bit halves of the kept lanes first.
  static const auto kPack = [] {
    std::array<std::array<int, 8>, 16> p{};
    for (int mask = 0; mask < 16; ++mask) {
      int n = 0;
      for (int lane = 0; lane < 4; ++lane)
        if (mask & (1 << lane)) {
          p[mask][2 * n] = 2 * lane;
          p[mask][2 * n + 1] = 2 * lane + 1;
          ++n;
        }
    }
    return p;
  }();
  const Lanes* lanes = pt.lanes;
  const int nl = cutIntoPieces(pt, 4);
  constexpr int kPending = 256;
  double pending[kPending + 4];
  int box[kPending + 4];
  int np = 0;
  const double *xs = c.xs, *ys = c.ys, *zs = c.zs;
  const __m256d ea = _mm256_set1_pd(c.m.a), eb = _mm256_set1_pd(c.m.b), ec = _mm256_set1_pd(c.m.c);
  const __m256d limit = _mm256_set1_pd(c.limitSq);
  int end = pt.like ? 0 : nl;
  long long examined = 0;
  struct Loaded {
    __m256d x, y, z, sx, sy, sz;
    int count;
  };
  auto load = [&](const Lanes& l) KORB_AVX2_LAMBDA {
    Loaded v;
    v.x = _mm256_loadu_pd(xs + l.first);
    v.y = _mm256_loadu_pd(ys + l.first);
    v.z = _mm256_loadu_pd(zs + l.first);
    if constexpr (Shifted) {
      v.sx = _mm256_set1_pd(l.shift[0]);
      v.sy = _mm256_set1_pd(l.shift[1]);
      v.sz = _mm256_set1_pd(l.shift[2]);
    }
    v.count = l.count;
    return v;
  };
  for (int p = hs; p < he; ++p) {
    const __m256d vpx = _mm256_set1_pd(xs[p]), vpy = _mm256_set1_pd(ys[p]),
                  vpz = _mm256_set1_pd(zs[p]);
    auto piece = [&](const Loaded& v, int count) KORB_AVX2_LAMBDA {
      __m256d dx = _mm256_sub_pd(v.x, vpx), dy = _mm256_sub_pd(v.y, vpy),
              dz = _mm256_sub_pd(v.z, vpz);
      if constexpr (Shifted) {
        dx = _mm256_sub_pd(dx, v.sx), dy = _mm256_sub_pd(dy, v.sy), dz = _mm256_sub_pd(dz, v.sz);
      } else {
        dx = imageAvx2(dx), dy = imageAvx2(dy), dz = imageAvx2(dz);
      }
      const __m256d X = _mm256_mul_pd(dx, ea), Y = _mm256_mul_pd(dy, eb), Z = _mm256_mul_pd(dz, ec);
      __m256d sq = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(X, X), _mm256_mul_pd(Y, Y)),
                                 _mm256_mul_pd(Z, Z));
      if constexpr (Oblique) {
        const __m256d two = _mm256_set1_pd(2.0);
        sq = _mm256_add_pd(
            sq, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(two, Y), Z), _mm256_set1_pd(c.m.ca)));
        sq = _mm256_add_pd(
            sq, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(two, X), Z), _mm256_set1_pd(c.m.cb)));
        sq = _mm256_add_pd(
            sq, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(two, X), Y), _mm256_set1_pd(c.m.cg)));
      }
      // Ordered comparison: a NaN is not kept, as in the plain loop.
      const int mask =
          _mm256_movemask_pd(_mm256_cmp_pd(sq, limit, _CMP_LE_OQ)) & ((1 << count) - 1);
      const __m256i perm = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPack[mask].data()));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pending + np),
                          _mm256_permutevar8x32_epi32(_mm256_castpd_si256(sq), perm));
      np += __builtin_popcount(static_cast<unsigned>(mask));
      examined += count;
      if (np >= kPending) {
        tallyKept(c, pending, box, np, t);
        np = 0;
      }
    };
    const int before = pt.like ? p : kNoLimit;
    while (end < nl && lanes[end].first < before) ++end;
    const int whole = pt.like ? end - 1 : end;
    if (whole < 0) continue;
    Loaded next = load(lanes[0]);
    for (int k = 0; k < whole; ++k) {
      const Loaded now = next;
      next = load(lanes[k + 1]);
      piece(now, now.count);
    }
    if (whole < end) piece(next, std::min(next.count, before - lanes[whole].first));
  }
  tallyKept(c, pending, box, np, t);
  t.examined += examined;
}

#define KORB_AVX512 __attribute__((target("avx512f,avx512dq"), always_inline)) inline
#define KORB_AVX512_LAMBDA __attribute__((target("avx512f,avx512dq"), always_inline))

// d minus its nearest integer, halves away from zero, as minimumImage: the
// truncation by rounding towards zero gives the integer part exactly (a
// zero may carry the other sign, which the square does not see).
KORB_AVX512 __m512d imageAvx512(__m512d d) {
  const __m512d half = _mm512_or_pd(_mm512_and_pd(d, _mm512_set1_pd(-0.0)), _mm512_set1_pd(0.5));
  return _mm512_sub_pd(
      d, _mm512_roundscale_pd(_mm512_add_pd(d, half), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

// The kept squared distances pending[0..n) into the tally, eight at a time:
// lanes that are not counted go to col[-1] (never merged), the nearest
// distance is a lane-wise minimum.
KORB_AVX512 void tallyAvx512(const Count& c, const double* pending, int n, __m512d& nearest,
                             Tally& t) {
  const __m512d found = _mm512_set1_pd(c.found), scale = _mm512_set1_pd(c.scale);
  const __m512d lo = _mm512_set1_pd(c.lo), beyond = _mm512_set1_pd(c.hi + 1.0);
  const __m512i none = _mm512_set1_epi64(-1);
  alignas(64) std::int64_t box[8];
  for (int u = 0; u < n; u += 8) {
    const int lanes = std::min(8, n - u);
    const __mmask8 valid = static_cast<__mmask8>((1u << lanes) - 1);
    const __m512d r = _mm512_sqrt_pd(_mm512_maskz_loadu_pd(valid, pending + u));
    const __mmask8 ok = _mm512_mask_cmp_pd_mask(valid, r, found, _CMP_LE_OQ);
    nearest = _mm512_mask_min_pd(nearest, ok, nearest, r);
    // trunc(scale r) lies in lo..hi exactly when lo <= scale r < hi + 1.
    const __m512d v = _mm512_mul_pd(scale, r);
    const __mmask8 in = _mm512_mask_cmp_pd_mask(_mm512_mask_cmp_pd_mask(ok, v, lo, _CMP_GE_OQ), v,
                                                beyond, _CMP_LT_OQ);
    // Every lane, the empty ones into col[-1]: no test of the lane count.
    _mm512_store_si512(box, _mm512_mask_cvttpd_epi64(none, in, v));
    for (int l = 0; l < 8; ++l) ++t.col[box[l]];
  }
}

// 512-bit vectors: eight distances at a time straight from the partners'
// slots. The runs are cut once per cell into pieces of eight, so that each
// home atom goes through one loop; whole vectors are loaded and the lanes
// beyond a piece masked (the mask cut with the piece), and two home atoms
// share each loaded piece. The kept squares are packed by the comparison's
// mask and tallied in batches.
//   Shifted: the minimum image is the run's own shift (the cells tell it,
//   see Grid::shifts), taken off the difference as the rounding would.
// Each piece's positions are loaded while the one before is computed: the
// store of the packed squares goes where the previous count says, and a
// load behind a store whose place is not yet known would wait for it. The
// loop goes two pieces a turn, each loaded into its own registers, so no
// piece is copied from one set of registers to another. The batches are
// made room for before a home pair's pieces rather than checked at each,
// and the pairs examined are counted from the pieces' offsets.
template <bool Oblique, bool Shifted>
__attribute__((target("avx512f,avx512dq"))) void homeAvx512(const Count& c, const Partners& pt,
                                                            int hs, int he, Tally& t) {
  const Lanes* lanes = pt.lanes;
  const int nl = cutIntoPieces(pt, 8);

  // Two batches of kept squares, one for each of the two home atoms that
  // share a piece: each store goes where its own batch's count says, so
  // the two atoms' stores do not wait on each other's counts. A stretch of
  // at most kStretch pieces adds at most eight squares a piece to each.
  constexpr int kPending = 1024, kStretch = 32;
  alignas(64) double pending[2][kPending + 8];
  int np[2] = {0, 0};
  const double *xs = c.xs, *ys = c.ys, *zs = c.zs;
  const __m512d ea = _mm512_set1_pd(c.m.a), eb = _mm512_set1_pd(c.m.b), ec = _mm512_set1_pd(c.m.c);
  const __m512d limit = _mm512_set1_pd(c.limitSq);
  __m512d nearest = _mm512_set1_pd(t.near);
  int end = 0;  // like pairs: the pieces that start before the home atom
  long long examined = 0;

  struct Loaded {
    __m512d x, y, z, sx, sy, sz;
    __mmask8 valid;
  };
  auto load = [&](const Lanes& l) KORB_AVX512_LAMBDA {
    Loaded v;
    v.x = _mm512_loadu_pd(xs + l.first);
    v.y = _mm512_loadu_pd(ys + l.first);
    v.z = _mm512_loadu_pd(zs + l.first);
    if constexpr (Shifted) {
      v.sx = _mm512_set1_pd(l.shift[0]);
      v.sy = _mm512_set1_pd(l.shift[1]);
      v.sz = _mm512_set1_pd(l.shift[2]);
    }
    v.valid = l.valid;
    return v;
  };
  struct Home {
    __m512d x, y, z;
  };
  auto home = [&](int p) KORB_AVX512_LAMBDA {
    return Home{_mm512_set1_pd(xs[p]), _mm512_set1_pd(ys[p]), _mm512_set1_pd(zs[p])};
  };
  // The squared distances of one home atom to a piece's atoms.
  auto squares = [&](const Loaded& v, const Home& h) KORB_AVX512_LAMBDA {
    __m512d dx = _mm512_sub_pd(v.x, h.x), dy = _mm512_sub_pd(v.y, h.y),
            dz = _mm512_sub_pd(v.z, h.z);
    if constexpr (Shifted) {
      dx = _mm512_sub_pd(dx, v.sx), dy = _mm512_sub_pd(dy, v.sy), dz = _mm512_sub_pd(dz, v.sz);
    } else {
      dx = imageAvx512(dx), dy = imageAvx512(dy), dz = imageAvx512(dz);
    }
    const __m512d X = _mm512_mul_pd(dx, ea), Y = _mm512_mul_pd(dy, eb), Z = _mm512_mul_pd(dz, ec);
    // The plain loop's terms in its order: ((X X + Y Y) + Z Z) + ...
    __m512d sq =
        _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(X, X), _mm512_mul_pd(Y, Y)), _mm512_mul_pd(Z, Z));
    if constexpr (Oblique) {
      const __m512d two = _mm512_set1_pd(2.0);
      sq = _mm512_add_pd(
          sq, _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(two, Y), Z), _mm512_set1_pd(c.m.ca)));
      sq = _mm512_add_pd(
          sq, _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(two, X), Z), _mm512_set1_pd(c.m.cb)));
      sq = _mm512_add_pd(
          sq, _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(two, X), Y), _mm512_set1_pd(c.m.cg)));
    }
    return sq;
  };
  // The squares of the valid lanes kept where within reach (ordered
  // comparison: a NaN is not kept, as in the plain loop).
  auto keep = [&](int b, __m512d sq, __mmask8 valid) KORB_AVX512_LAMBDA {
    const __mmask8 kept = _mm512_mask_cmp_pd_mask(valid, sq, limit, _CMP_LE_OQ);
    _mm512_storeu_pd(pending[b] + np[b], _mm512_maskz_compress_pd(kept, sq));
    np[b] += __builtin_popcount(kept);
  };
  // Room in batch b for `pieces` more pieces.
  auto room = [&](int b, int pieces) KORB_AVX512_LAMBDA {
    if (np[b] + 8 * pieces > kPending) {
      tallyAvx512(c, pending[b], np[b], nearest, t);
      np[b] = 0;
    }
  };
  // Whole pieces [k0, k1) for one home atom (`two`: and a second, each
  // piece loaded once for both), a stretch at a time.
  auto pieces = [&]<bool Two>(const Home& h0, const Home& h1, int k0, int k1) KORB_AVX512_LAMBDA {
    auto both = [&](const Loaded& v) KORB_AVX512_LAMBDA {
      keep(0, squares(v, h0), v.valid);
      if constexpr (Two) keep(1, squares(v, h1), v.valid);
    };
    examined += (Two ? 2 : 1) * static_cast<long long>(lanes[k1].before - lanes[k0].before);
    for (int s0 = k0; s0 < k1; s0 += kStretch) {
      const int s1 = std::min(k1, s0 + kStretch);
      room(0, s1 - s0);
      if constexpr (Two) room(1, s1 - s0);
      Loaded a = load(lanes[s0]);
      int k = s0;
      for (; k + 2 <= s1; k += 2) {
        const Loaded b = load(lanes[k + 1]);
        both(a);
        a = load(lanes[k + 2]);
        both(b);
      }
      if (k < s1) both(a);
    }
  };
  auto pieces1 = [&](const Home& h, int k0, int k1)
                     KORB_AVX512_LAMBDA { pieces.template operator()<false>(h, h, k0, k1); };
  auto pieces2 = [&](const Home& h0, const Home& h1, int k0, int k1)
                     KORB_AVX512_LAMBDA { pieces.template operator()<true>(h0, h1, k0, k1); };
  // A like pair's home atom stops at its own slot: the pieces before the
  // one that reaches it are whole, that one is cut at the slot.
  auto reach = [&](int before) {
    while (end < nl && lanes[end].first < before) ++end;
    return end - 1;  // the cut piece; -1: none
  };
  auto cut = [&](const Home& h, int k, int before) KORB_AVX512_LAMBDA {
    const int count = std::min<int>(lanes[k].count, before - lanes[k].first);
    room(0, 1);
    keep(0, squares(load(lanes[k]), h), static_cast<__mmask8>((1u << count) - 1));
    examined += count;
  };
  for (int p = hs; p < he; p += 2) {
    const bool two = p + 1 < he;
    const Home h0 = home(p), h1 = home(two ? p + 1 : p);
    if (!pt.like) {
      if (two)
        pieces2(h0, h1, 0, nl);
      else
        pieces1(h0, 0, nl);
      continue;
    }
    // The runs are in slot order, and p + 1 reaches at least as far as p.
    const int w0 = reach(p);
    if (w0 >= 0) {
      if (two)
        pieces2(h0, h1, 0, w0);
      else
        pieces1(h0, 0, w0);
      cut(h0, w0, p);
    }
    if (!two) continue;
    const int w1 = reach(p + 1);
    if (w1 >= 0) {
      pieces1(h1, std::max(w0, 0), w1);
      cut(h1, w1, p + 1);
    }
  }
  tallyAvx512(c, pending[0], np[0], nearest, t);
  tallyAvx512(c, pending[1], np[1], nearest, t);
  t.near = std::min(t.near, _mm512_reduce_min_pd(nearest));
  t.examined += examined;
}

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
bool haveAvx512() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  return yes;
}
#endif

}  // namespace

bool kernelAvailableHere(Kernel k) {
  switch (k) {
    case Kernel::Best:
    case Kernel::Plain:
      return true;
#if KORB_HAVE_VECTOR_KERNELS
    case Kernel::Avx2:
      return haveAvx2();
    case Kernel::Avx512:
      return haveAvx512();
#else
    case Kernel::Avx2:
    case Kernel::Avx512:
      return false;
#endif
  }
  return false;
}

namespace {

template <bool Oblique>
HomeKernel kernelFor(Kernel wanted, bool shifts, bool shiftedPlain) {
#if KORB_HAVE_VECTOR_KERNELS
  if ((wanted == Kernel::Best || wanted == Kernel::Avx512) && haveAvx512())
    return shifts ? homeAvx512<Oblique, true> : homeAvx512<Oblique, false>;
  if ((wanted == Kernel::Best || wanted == Kernel::Avx2) && haveAvx2())
    return shifts ? homeAvx2<Oblique, true> : homeAvx2<Oblique, false>;
#else
  (void)wanted, (void)shifts;
#endif
  return shiftedPlain ? homePlain<Oblique, true> : homePlain<Oblique, false>;
}

}  // namespace

HomeKernel homeKernel(Kernel wanted, bool oblique, bool shifts, bool shiftedPlain) {
  return oblique ? kernelFor<true>(wanted, shifts, shiftedPlain)
                 : kernelFor<false>(wanted, shifts, shiftedPlain);
}

int piecesNeeded(const Segment* s, int count) {
  int n = 0;
  for (int k = 0; k < count; ++k) n += (s[k].last - s[k].first + 3) / 4;
  return n + 1;
}

}  // namespace korb::count::detail

/*
 * Parses eight fixed-point fields of one record together, each in its own 64-bit lane, and rejects
 * the whole row if any field is not plain. The PlainRowShape constructor turns column positions
 * into byte indices, masks and powers of ten once. readPlainRow checks shape, record length and
 * processor, and only then may readRow512 apply those tables to the record's first 128 bytes.
 * Builds without the vector instructions answer false, which leaves the record to the caller's
 * other read.
 */
#include "records/plain_row.h"

#include <algorithm>

#include "records/fixed_words.h"

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define KORB_PLAIN_ROW_VECTORS 1
// GCC 12's 512-bit intrinsics start from a deliberately undefined register
// (`__Y = __Y`), which its own warnings then report inside the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#define KORB_PLAIN_ROW_VECTORS 0
#endif

namespace korb::rec {

PlainRowShape::PlainRowShape(const std::array<Field, 8>& fields) {
  using namespace detail::words;
  usable = true;
  for (int k = 0; k < 8; ++k) {
    const Field& f = fields[static_cast<std::size_t>(k)];
    const int n = f.width - f.decimals - 1;  // columns of the integer part
    // At least 8 columns keep the last-eight-bytes window inside the field, and ending by column
    // 128 keeps each index within the two loaded vectors. At most 16 columns less the point leave
    // 15 digits, so the joined number stays below 10^15, which a double holds exactly.
    if (f.column < 0 || f.width < 8 || f.width > 16 || f.decimals < 1 || f.decimals > 8 || n < 1 ||
        n > 8 || f.column + f.width > 128) {
      // The tables are filled only up to the failing field, so usable must be tested before they
      // are read.
      usable = false;
      return;
    }
    end = std::max(end, static_cast<std::size_t>(f.column + f.width));
    for (int j = 0; j < 8; ++j) {
      head[8 * k + j] = static_cast<std::uint8_t>(f.column + j);
      frac[8 * k + j] = static_cast<std::uint8_t>(f.column + f.width - 8 + j);
      point[8 * k + j] = static_cast<std::uint8_t>(f.column + n);
    }
    // For F10.3 at column 20, n is 6: head covers 20..27, frac 22..29, point 26. keep marks the
    // low 6 bytes, fracKeep the top 3, and shift is 16 bits. n == 8 stands apart because shifting
    // a 64-bit word by 64 is undefined.
    keep[k] = n == 8 ? kHigh : kHigh & ((std::uint64_t{1} << (8 * n)) - 1);
    fracKeep[k] = kHigh << (8 * (8 - f.decimals));
    shift[k] = static_cast<std::uint64_t>(8 * (8 - n));
    scale[k] = detail::kPow10i[static_cast<std::size_t>(f.decimals)];
    divisor[k] = detail::kPow10[static_cast<std::size_t>(f.decimals)];
  }
}

#if KORB_PLAIN_ROW_VECTORS

namespace {

// Enables the instructions for single functions, so the rest of the file still runs on processors
// without them.
#define KORB_ROW_TARGET __attribute__((target("avx512f,avx512bw,avx512dq,avx512vbmi")))
#define KORB_ROW_INLINE KORB_ROW_TARGET __attribute__((always_inline)) inline

// The helpers of fixed_words.h lane by lane (each a 64-bit word).
KORB_ROW_INLINE __m512i ones(char c) {
  return _mm512_set1_epi64(
      static_cast<long long>(detail::words::kOnes * static_cast<unsigned char>(c)));
}
KORB_ROW_INLINE __m512i high() {
  return _mm512_set1_epi64(static_cast<long long>(detail::words::kHigh));
}
KORB_ROW_INLINE __m512i notHigh() {
  return _mm512_set1_epi64(static_cast<long long>(~detail::words::kHigh));
}
// 0x80 in every byte of x that is zero.
KORB_ROW_INLINE __m512i zeroBytes(__m512i x) {
  // The largest byte sum is 0x7F + 0x7F = 0xFE, so no carry reaches a neighbouring byte and each
  // byte's answer is exact.
  const __m512i t = _mm512_add_epi64(_mm512_and_si512(x, notHigh()), notHigh());
  return _mm512_andnot_si512(_mm512_or_si512(t, x), high());
}
KORB_ROW_INLINE __m512i bytesEqual(__m512i w, char c) {
  return zeroBytes(_mm512_xor_si512(w, ones(c)));
}
// 0x80 in every byte that is '0'..'9'.
KORB_ROW_INLINE __m512i digitBytes(__m512i w) {
  const __m512i x = _mm512_xor_si512(w, ones('0'));
  // After the xor a digit is 0..9. Adding 118 takes 9 to 127 but 10 to 128, so the high bit marks
  // a non-digit; or-ing x in also rules out bytes of 0x80 and up.
  const __m512i t = _mm512_add_epi64(
      _mm512_and_si512(x, notHigh()),
      _mm512_set1_epi64(static_cast<long long>(detail::words::kOnes * (128 - 10))));
  return _mm512_andnot_si512(_mm512_or_si512(t, x), high());
}
// 0x80 per byte to 0xFF per byte: (m >> 7) * 255.
KORB_ROW_INLINE __m512i fullBytes(__m512i m) {
  const __m512i t = _mm512_srli_epi64(m, 7);
  return _mm512_sub_epi64(_mm512_slli_epi64(t, 8), t);
}
// Eight digit values (byte 0 the most significant) to their number.
KORB_ROW_INLINE __m512i eightDigits(__m512i v) {
  // Times ten plus the next byte makes two-digit pairs in bytes 0, 2, 4 and 6: 12345678 gives 12,
  // 34, 56, 78. The upper halves of the products then hold 12 * 1000000 + 56 * 100 and 34 * 10000
  // + 78, whose sum is the number.
  v = _mm512_add_epi64(_mm512_add_epi64(_mm512_slli_epi64(v, 3), _mm512_slli_epi64(v, 1)),
                       _mm512_srli_epi64(v, 8));
  const __m512i pairs = _mm512_set1_epi64(0x000000FF000000FFll);
  const __m512i a =
      _mm512_mullo_epi64(_mm512_and_si512(v, pairs), _mm512_set1_epi64(100 + (1000000ll << 32)));
  const __m512i b = _mm512_mullo_epi64(_mm512_and_si512(_mm512_srli_epi64(v, 16), pairs),
                                       _mm512_set1_epi64(1 + (10000ll << 32)));
  return _mm512_and_si512(_mm512_srli_epi64(_mm512_add_epi64(a, b), 32),
                          _mm512_set1_epi64(0xFFFFFFFFll));
}

KORB_ROW_TARGET bool readRow512(const char* p, std::size_t size, const PlainRowShape& s,
                                double* out) {
  // Bytes outside the mask are not read and become zero, so a record may end anywhere in the 128
  // bytes. Full blocks are handled apart because a shift by 64 is undefined.
  const __mmask64 first = size >= 64 ? ~__mmask64{0} : (__mmask64{1} << size) - 1;
  const __mmask64 second = size >= 128 ? ~__mmask64{0}
                           : size > 64 ? (__mmask64{1} << (size - 64)) - 1
                                       : 0;
  const __m512i lo = _mm512_maskz_loadu_epi8(first, p),
                hi = _mm512_maskz_loadu_epi8(second, p + 64);
  const __m512i head = _mm512_permutex2var_epi8(lo, _mm512_load_si512(s.head), hi);
  const __m512i frac = _mm512_permutex2var_epi8(lo, _mm512_load_si512(s.frac), hi);
  const __m512i dot = _mm512_permutex2var_epi8(lo, _mm512_load_si512(s.point), hi);
  const __m512i keep = _mm512_load_si512(s.keep), fracKeep = _mm512_load_si512(s.fracKeep);
  const __m512i zero = _mm512_setzero_si512();

  const __m512i fracValue =
      eightDigits(_mm512_and_si512(_mm512_xor_si512(frac, ones('0')), fullBytes(fracKeep)));
  const __m512i digit = _mm512_and_si512(digitBytes(head), keep);
  const __m512i blank = _mm512_and_si512(bytesEqual(head, ' '), keep);
  const __m512i minus = _mm512_and_si512(bytesEqual(head, '-'), keep);
  const __m512i sign = _mm512_or_si512(minus, _mm512_and_si512(bytesEqual(head, '+'), keep));
  // Byte 0 is the leftmost column, so the lowest set bit marks the first digit; it is zero when
  // the integer part has none, as in "  .500".
  const __m512i firstDigit = _mm512_and_si512(digit, _mm512_sub_epi64(zero, digit));
  const __m512i blankOrSign = _mm512_or_si512(blank, sign);
  const __m512i one = _mm512_set1_epi64(1);
  __mmask8 ok = _mm512_cmpeq_epi64_mask(_mm512_and_si512(digitBytes(frac), fracKeep), fracKeep);
  ok &= _mm512_cmpeq_epi64_mask(_mm512_or_si512(digit, blankOrSign), keep);
  // Clearing the lowest set bit must leave nothing, so a field has at most one sign.
  ok &= _mm512_cmpeq_epi64_mask(_mm512_and_si512(sign, _mm512_sub_epi64(sign, one)), zero);
  // No blank or sign may follow the first digit: "1 2" and "1-2" fail, while "- 12" passes.
  ok &= _mm512_cmpeq_epi64_mask(firstDigit, zero) |
        _mm512_cmpeq_epi64_mask(_mm512_andnot_si512(_mm512_sub_epi64(firstDigit, one), blankOrSign),
                                zero);
  ok &= _mm512_cmpeq_epi64_mask(_mm512_and_si512(dot, _mm512_set1_epi64(0xFF)),
                                _mm512_set1_epi64('.'));
  if (ok != 0xFF) return false;

  // Blanks, signs and bytes past the integer part become 0, and the shift moves the units digit
  // into the last byte. With F10.3, "   -12.345" gives 12, then 12 * 1000 + 345 = 12345, divided
  // by 1000.
  const __m512i intDigits =
      _mm512_sllv_epi64(_mm512_and_si512(_mm512_xor_si512(head, ones('0')), fullBytes(digit)),
                        _mm512_load_si512(s.shift));
  const __m512i mant = _mm512_add_epi64(
      _mm512_mullo_epi64(eightDigits(intDigits), _mm512_load_si512(s.scale)), fracValue);
  // mant < 10^16 < 2^53: the conversion is exact and the one division
  // rounds correctly, as in fixedWordsReal.
  __m512d v = _mm512_div_pd(_mm512_cvtepi64_pd(mant), _mm512_load_pd(s.divisor));
  const __mmask8 neg = _mm512_cmpneq_epi64_mask(minus, zero);
  // Setting the sign bit instead of subtracting from zero keeps the minus of "-0.000".
  v = _mm512_mask_or_pd(v, neg, v, _mm512_set1_pd(-0.0));
  _mm512_storeu_pd(out, v);
  return true;
}

}  // namespace

bool plainRowAvailable() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512dq") &&
                          __builtin_cpu_supports("avx512vbmi");
  return yes;
}

bool readPlainRow(std::string_view record, const PlainRowShape& shape, double out[8]) {
  // The processor test must come before the call, since readRow512 would stop the program with an
  // illegal instruction elsewhere. The length test ensures that the indexed bytes belong to the
  // record.
  if (!shape.usable || record.size() < shape.end || !plainRowAvailable()) return false;
  return readRow512(record.data(), record.size(), shape, out);
}

#else

bool plainRowAvailable() {
  return false;
}

bool readPlainRow(std::string_view, const PlainRowShape&, double*) {
  return false;
}

#endif

}  // namespace korb::rec

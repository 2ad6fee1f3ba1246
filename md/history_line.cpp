#include "md/history_line.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "md/history_record.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace korb::md::hist {
namespace {

// Columns lo..hi-1 as a mask.
Mask columns(int lo, int hi) {
  Mask m = 0;
  for (int c = lo; c < hi; ++c) m |= Mask{1} << c;
  return m;
}

// The last n bytes of a word (the first character is the low byte).
std::uint64_t lastBytes(int n) {
  return n == 0 ? 0 : ~0ULL << (8 * (8 - n));
}

}  // namespace

LineShape shapeOf(const rec::Layout& layout) {
  LineShape s;
  int col = 0;
  s.fast = true;
  for (const rec::Item& it : layout.items()) {
    if (it.op == rec::Op::Skip) {
      col += it.width;
      continue;
    }
    if (it.op != rec::Op::Fixed || s.n + it.repeat > static_cast<int>(s.f.size()))
      throw std::logic_error("history layout " + layout.text() +
                             ": only Fw.d and nX items expected");
    for (int k = 0; k < it.repeat; ++k, col += it.width) {
      const int point = it.width - it.decimals - 1;
      s.f[s.n] = {col, it.width, it.decimals};
      // The one-pass read takes up to 8 digits on each side of the point
      // and 15 in all.
      if (it.width > 16 || point < 0 || point > 8 || it.decimals < 1 || it.decimals > 8) {
        s.fast = false;
      } else {
        s.integer |= columns(col, col + point);
        s.points |= Mask{1} << (col + point);
        s.fraction |= columns(col + point + 1, col + it.width);
        s.keepInteger[s.n] = lastBytes(point);
        s.keepFraction[s.n] = lastBytes(it.decimals);
      }
      ++s.n;
    }
  }
  s.width = static_cast<std::size_t>(col);
  if (s.width > kMaxWidth)
    throw std::logic_error("history layout " + layout.text() + " is too wide");
  s.all = columns(0, col);
  return s;
}

Line::Line() {
  text.fill(' ');
  digits.fill(0);
}

namespace {

// The column classes of a line, each a mask (column 1 in bit 0).
struct Classes {
  Mask blank = 0, sign = 0, minus = 0, digit = 0, point = 0;
};

#if defined(__SSE2__)
// All kMaxWidth columns in a fixed number of steps, so that every shift is
// a constant; columns beyond the width are masked by the caller. `dig`
// receives the digit values (0 elsewhere).
Classes classify16(const char* cols, char* dig) {
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  std::uint64_t m[5][2] = {};  // blank, sign, minus, digit, point; columns 0-63, 64-127
  constexpr int kSteps = static_cast<int>(kMaxWidth / 16);
  for (int i = 0; i < kSteps; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cols + 16 * i));
    const __m128i v = _mm_sub_epi8(x, zero);
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_max_epu8(v, nine), nine);
    const __m128i isMinus = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
    const __m128i isSign = _mm_or_si128(isMinus, _mm_cmpeq_epi8(x, _mm_set1_epi8('+')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dig + 16 * i), _mm_and_si128(v, isDigit));
    const __m128i classes[5] = {_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), isSign, isMinus, isDigit,
                                _mm_cmpeq_epi8(x, _mm_set1_epi8('.'))};
    for (int k = 0; k < 5; ++k)
      m[k][i / 4] |=
          static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(classes[k])))
          << (16 * (i % 4));
  }
  const auto join = [](const std::uint64_t* w) { return (static_cast<Mask>(w[1]) << 64) | w[0]; };
  return {join(m[0]), join(m[1]), join(m[2]), join(m[3]), join(m[4])};
}

// The same 32 columns at a time, on processors that have it: the history
// read classifies every column of hundreds of megabytes.
__attribute__((target("avx2"))) Classes classify32(const char* cols, char* dig) {
  const __m256i zero = _mm256_set1_epi8('0'), nine = _mm256_set1_epi8(9);
  std::uint64_t m[5][2] = {};
  constexpr int kSteps = static_cast<int>(kMaxWidth / 32);
  for (int i = 0; i < kSteps; ++i) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + 32 * i));
    const __m256i v = _mm256_sub_epi8(x, zero);
    const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_max_epu8(v, nine), nine);
    const __m256i isMinus = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('-'));
    const __m256i isSign = _mm256_or_si256(isMinus, _mm256_cmpeq_epi8(x, _mm256_set1_epi8('+')));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dig + 32 * i), _mm256_and_si256(v, isDigit));
    const __m256i classes[5] = {_mm256_cmpeq_epi8(x, _mm256_set1_epi8(' ')), isSign, isMinus,
                                isDigit, _mm256_cmpeq_epi8(x, _mm256_set1_epi8('.'))};
    for (int k = 0; k < 5; ++k)
      m[k][i / 2] |=
          static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(classes[k])))
          << (32 * (i % 2));
  }
  const auto join = [](const std::uint64_t* w) { return (static_cast<Mask>(w[1]) << 64) | w[0]; };
  return {join(m[0]), join(m[1]), join(m[2]), join(m[3]), join(m[4])};
}

// 64 and 32 columns, the classes straight into masks.
__attribute__((target("avx512bw,avx512vl"))) Classes classify64(const char* cols, char* dig) {
  static_assert(kMaxWidth == 96, "one step of 64 columns and one of 32");
  const __m512i x = _mm512_loadu_si512(cols);
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + 64));
  const __m512i v = _mm512_sub_epi8(x, _mm512_set1_epi8('0'));
  const __m256i w = _mm256_sub_epi8(y, _mm256_set1_epi8('0'));
  const __mmask64 dx = _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(9));
  const __mmask32 dy = _mm256_cmple_epu8_mask(w, _mm256_set1_epi8(9));
  _mm512_storeu_si512(dig, _mm512_maskz_mov_epi8(dx, v));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dig + 64), _mm256_maskz_mov_epi8(dy, w));
  const auto both = [](std::uint64_t lo, std::uint32_t hi) {
    return (static_cast<Mask>(hi) << 64) | lo;
  };
  Classes k;
  k.blank = both(_mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(' ')),
                 _mm256_cmpeq_epi8_mask(y, _mm256_set1_epi8(' ')));
  k.minus = both(_mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('-')),
                 _mm256_cmpeq_epi8_mask(y, _mm256_set1_epi8('-')));
  k.sign = k.minus | both(_mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('+')),
                          _mm256_cmpeq_epi8_mask(y, _mm256_set1_epi8('+')));
  k.digit = both(dx, dy);
  k.point = both(_mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('.')),
                 _mm256_cmpeq_epi8_mask(y, _mm256_set1_epi8('.')));
  return k;
}
#endif

Classes classify1(const char* cols, char* dig, std::size_t width) {
  Classes k;
  for (std::size_t c = 0; c < width; ++c) {
    const char x = cols[c];
    const unsigned v = static_cast<unsigned>(static_cast<unsigned char>(x)) - unsigned{'0'};
    const Mask bit = Mask{1} << c;
    dig[c] = v < 10 ? static_cast<char>(v) : 0;
    if (v < 10) k.digit |= bit;
    if (x == ' ') k.blank |= bit;
    if (x == '-') k.minus |= bit;
    if (x == '-' || x == '+') k.sign |= bit;
    if (x == '.') k.point |= bit;
  }
  return k;
}

Classify chosenClassify() {
#if defined(__SSE2__)
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return Classify::Widest;
  if (__builtin_cpu_supports("avx2")) return Classify::Wide;
  return Classify::Sse2;
#else
  return Classify::Plain;
#endif
}

// The choice for this processor, made once.
Classify classifyHere() {
  static const Classify how = chosenClassify();
  return how;
}

}  // namespace

void prepare(Line& line, std::string_view text, const LineShape& shape) {
  prepare(line, text, shape, classifyHere());
}

namespace {

// The classes of the columns at `cols` (kMaxWidth of them readable, only
// shape.width counted) into the line, and whether it is plain.
void classifyInto(Line& line, const char* cols, const LineShape& shape, Classify how) {
  char* dig = line.digits.data() + kSlack;
  Classes k;
#if defined(__SSE2__)
  if (how == Classify::Widest)
    k = classify64(cols, dig);
  else if (how == Classify::Wide)
    k = classify32(cols, dig);
  else if (how == Classify::Sse2)
    k = classify16(cols, dig);
  else
#endif
    k = classify1(cols, dig, shape.width);
  const Mask all = shape.all;
  line.blank = k.blank & all;
  line.sign = k.sign & all;
  line.minus = k.minus & all;
  line.digit = k.digit & all;
  line.point = k.point & all;

  // Every field at once: the points in their columns and nowhere else, the
  // decimals all digits, and before each point blanks, then at most one
  // sign, then digits (no blank or sign after a non-blank).
  const Mask inFields = shape.integer | shape.points | shape.fraction;
  const Mask nonBlank = ~line.blank & shape.integer;
  line.plain = shape.fast && (line.point & inFields) == shape.points &&
               (line.digit & shape.fraction) == shape.fraction &&
               ((line.blank | line.sign | line.digit) & shape.integer) == shape.integer &&
               ((line.blank | line.sign) & shape.integer & (nonBlank << 1)) == 0;
}

}  // namespace

void prepare(Line& line, std::string_view text, const LineShape& shape, Classify how) {
  char* cols = line.text.data() + kSlack;
  const std::size_t n = std::min(text.size(), shape.width);
  std::memcpy(cols, text.data(), n);
  if (n < shape.width) std::memset(cols + n, ' ', shape.width - n);
  classifyInto(line, cols, shape, how);
}

bool preparePlaced(Line& line, const char* at, const LineShape& shape) {
  classifyInto(line, at, shape, classifyHere());
  // Every column one of the classes (so none is a line end) and the line
  // plain: its text is never needed.
  const Mask known = line.blank | line.sign | line.digit | line.point;
  return line.plain && (known & shape.all) == shape.all;
}

void readFields(const Line& line, const LineShape& shape, double* values) {
  for (int k = 0; k < shape.n; ++k) values[k] = fieldValue(line, shape, k);
}

RecordLayout::RecordLayout(std::array<rec::Layout, kLines> l) : lines(std::move(l)) {
  int base = 0;
  for (int k = 0; k < kLines; ++k) {
    shapes[k] = shapeOf(lines[k]);
    first[k] = base;
    base += shapes[k].n;
  }
  if (base != 44) throw std::logic_error("a history record holds 44 values");
}

std::size_t RecordLayout::fullBytes() const {
  std::size_t bytes = 0;
  for (const LineShape& shape : shapes) bytes += shape.width + 1;
  return bytes;
}

const RecordLayout& narrowLayout() {
  static const RecordLayout l({rec::Layout("(F8.2,7F8.4)"), rec::Layout("(8F9.2)"),
                               rec::Layout("(F9.5,F9.3,3F9.5,3F9.5)"), rec::Layout("(10F8.2)"),
                               rec::Layout("(10F8.3)")});
  return l;
}

const RecordLayout& wideLayout() {
  static const RecordLayout l({rec::Layout("(F10.3,7F10.5)"), rec::Layout("(8F10.3)"),
                               rec::Layout("(F10.6,F10.4,3F10.6,3F10.6)"), rec::Layout("(10F9.3)"),
                               rec::Layout("(10F9.3)")});
  return l;
}

void recordToHVAL(const Record& rec, const RecordLayout& layout, RunRecord& r) {
  for (int line = 0; line < kLines; ++line)
    readFields(rec[line], layout.shapes[line], r.HVAL.at(layout.first[line] + 1));
}

}  // namespace korb::md::hist

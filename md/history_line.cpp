#include "md/history_line.h"

#include "md/history_record.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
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

void prepare(Line& line, std::string_view text, const LineShape& shape) {
  char* cols = line.text.data() + kSlack;
  const std::size_t n = std::min(text.size(), shape.width);
  std::memcpy(cols, text.data(), n);
  if (n < shape.width) std::memset(cols + n, ' ', shape.width - n);

  Mask blank = 0, sign = 0, minus = 0, digit = 0, point = 0;
  char* dig = line.digits.data() + kSlack;
#if defined(__SSE2__)
  // All kMaxWidth columns in a fixed number of 16-column steps, so that
  // every shift is a constant; columns beyond the width are masked below.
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
  blank = join(m[0]);
  sign = join(m[1]);
  minus = join(m[2]);
  digit = join(m[3]);
  point = join(m[4]);
#else
  for (std::size_t c = 0; c < shape.width; ++c) {
    const char x = cols[c];
    const unsigned v = static_cast<unsigned>(static_cast<unsigned char>(x)) - unsigned{'0'};
    const Mask bit = Mask{1} << c;
    dig[c] = v < 10 ? static_cast<char>(v) : 0;
    if (v < 10) digit |= bit;
    if (x == ' ') blank |= bit;
    if (x == '-') minus |= bit;
    if (x == '-' || x == '+') sign |= bit;
    if (x == '.') point |= bit;
  }
#endif
  const Mask all = shape.all;
  line.blank = blank & all;
  line.sign = sign & all;
  line.minus = minus & all;
  line.digit = digit & all;
  line.point = point & all;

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

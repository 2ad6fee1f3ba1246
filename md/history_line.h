// One line of a history record, checked and read in a single pass.
//
// A history file holds tens of millions of fields. Nearly every line is
// written by the MD program itself: in each field blanks, an optional sign,
// digits, the point in its column and the decimals after it. Such a line is
// recognised by classifying its columns once (blank, sign, digit, point)
// and comparing the masks with the line's layout, which checks every field
// at once; a selected field's value is then formed from its digits. Any
// other line (a value in exponent form, blanks between digits, a field that
// is not a number) is read field by field by the rules of rec::parseReal,
// which also gives the message for a bad field. Both ways give the same
// values to the last bit.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/records.h"

namespace korb::md::hist {

__extension__ using Mask = unsigned __int128;  // one bit per column, column 1 in bit 0

inline constexpr std::size_t kMaxWidth =
    96;                                    // widest line layout taken (columns, a multiple of 16)
inline constexpr std::size_t kSlack = 16;  // room before and after the columns

struct Field {
  int col = 0;  // 0-based first column
  int width = 0;
  int decimals = 0;
};

// A line layout of Fw.d fields (and nX), as masks of its columns.
struct LineShape {
  std::array<Field, 10> f{};
  int n = 0;
  std::size_t width = 0;  // columns the layout spans
  bool fast = false;      // every field short enough for the one-pass read
  Mask integer = 0;       // columns before each field's point
  Mask points = 0;        // each field's point
  Mask fraction = 0;      // columns after each field's point
  Mask all = 0;           // columns 1..width
  std::array<std::uint64_t, 10> keepInteger{}, keepFraction{};
};

// Throws std::logic_error for a layout other than Fw.d and nX items, or
// wider than kMaxWidth.
LineShape shapeOf(const rec::Layout& layout);

// A line's columns, blank-padded to its layout's width, with their classes.
struct Line {
  alignas(16) std::array<char, kSlack + kMaxWidth + kSlack> text;
  alignas(16) std::array<char, kSlack + kMaxWidth + kSlack> digits;  // digit values, 0 elsewhere
  Mask blank = 0, sign = 0, minus = 0, digit = 0, point = 0;
  bool plain = false;  // every field as the MD programs write it
  Line();
  const char* cols() const { return text.data() + kSlack; }
};

// Copies the line's text (cut or padded to shape.width), classifies its
// columns and sets `plain`.
void prepare(Line& line, std::string_view text, const LineShape& shape);

// The same for a line of exactly shape.width columns read where it lies
// (kMaxWidth bytes readable from `at`), without copying it: true when the
// line is plain and every column is a blank, sign, digit or point (so the
// line ends after its width only if the byte there ends it). Otherwise the
// line must be prepared from its text as above; its text is not kept here.
bool preparePlaced(Line& line, const char* at, const LineShape& shape);

// How the columns are classified: 64, 32 or 16 at a time, or one by one.
// All give the same Line; prepare() takes the widest the processor has.
enum class Classify { Widest, Wide, Sse2, Plain };
void prepare(Line& line, std::string_view text, const LineShape& shape, Classify how);

namespace detail {

static_assert(std::endian::native == std::endian::little, "digit words assume little-endian bytes");

inline constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
inline constexpr std::uint64_t kPow10i[] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};

inline std::uint64_t load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// The value of eight digit bytes 0..9, the first (low) byte the most
// significant; non-digit bytes are zero and read as leading zeros.
inline std::uint64_t eightDigits(std::uint64_t v) {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
}

}  // namespace detail

// The value of field k. Throws rec::Error when the field is not a number.
inline double fieldValue(const Line& line, const LineShape& shape, int k) {
  using namespace detail;
  const Field& f = shape.f[k];
  if (!line.plain)
    return rec::parseReal(std::string_view(line.cols() + f.col, f.width), f.decimals);
  const char* dig = line.digits.data() + kSlack + f.col;
  const int point = f.width - f.decimals - 1;
  const std::uint64_t ip = eightDigits(load8(dig + point - 8) & shape.keepInteger[k]);
  const std::uint64_t fp = eightDigits(load8(dig + f.width - 8) & shape.keepFraction[k]);
  // At most 15 digits: exact as an integer and as a double, and 10^d is
  // exact too, so the division rounds once, as rec::parseReal's does.
  const double v = static_cast<double>(ip * kPow10i[f.decimals] + fp) / kPow10[f.decimals];
  const bool negative = ((line.minus >> f.col) & ((Mask{1} << f.width) - 1)) != 0;
  return negative ? -v : v;
}

// Reads every field of a line that is not plain, so that a bad field is
// found; values[k] receives field k.
void readFields(const Line& line, const LineShape& shape, double* values);

}  // namespace korb::md::hist

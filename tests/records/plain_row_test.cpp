// Eight fixed-point fields read at once with vectors against the word-wise
// parse of one field at a time: over many generated records, plain fields
// and fields spoilt by one character, both must take and refuse the same
// records and give the same values bit for bit.

#include "records/plain_row.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>

#include "records/fixed_words.h"

namespace korb::rec {
namespace {

using Field = PlainRowShape::Field;

// The snapshot's atom lines (short and long: positions, velocities, the
// first two of the third triple), and fields of every width and integer
// part the parse takes.
const std::array<Field, 8> kShort = {
    {{0, 9, 7}, {9, 9, 7}, {18, 9, 7}, {28, 8, 6}, {36, 8, 6}, {44, 8, 6}, {53, 9, 6}, {62, 9, 6}}};
const std::array<Field, 8> kLong = {{{0, 10, 8},
                                     {10, 10, 8},
                                     {20, 10, 8},
                                     {31, 9, 7},
                                     {40, 9, 7},
                                     {49, 9, 7},
                                     {59, 10, 6},
                                     {69, 10, 6}}};
const std::array<Field, 8> kMixed = {{{0, 8, 1},
                                      {8, 16, 7},
                                      {24, 16, 8},
                                      {40, 12, 3},
                                      {52, 9, 1},
                                      {61, 14, 5},
                                      {80, 10, 4},
                                      {112, 16, 7}}};

// A field of the plain shape: blanks, maybe a sign, digits, the point, d
// digits; now and then spoilt by one character anywhere in it.
std::string fieldText(const Field& f, std::mt19937& rng, bool spoil) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = f.width - f.decimals - 1;
  std::string integer;
  const int sign = pick(0, 3);  // none, '-', '+', none
  const int digits = pick(sign == 1 || sign == 2 ? 0 : 1, sign == 1 || sign == 2 ? n - 1 : n);
  for (int k = 0; k < digits; ++k) integer += static_cast<char>('0' + pick(0, 9));
  if (sign == 1) integer.insert(0, 1, '-');
  if (sign == 2) integer.insert(0, 1, '+');
  std::string text(static_cast<std::size_t>(n) - integer.size(), ' ');
  text += integer;
  text += '.';
  for (int k = 0; k < f.decimals; ++k) text += static_cast<char>('0' + pick(0, 9));
  if (spoil) {
    static const char kBad[] = {' ', '-', '+', 'x', 'E', '.', '\t', '5', '0', ',', 'D'};
    text[static_cast<std::size_t>(pick(0, f.width - 1))] = kBad[pick(0, sizeof kBad - 1)];
  }
  return text;
}

std::string recordOf(const std::array<Field, 8>& shape, std::mt19937& rng, bool spoil) {
  std::string r;
  const int spoilt = spoil ? std::uniform_int_distribution<int>(0, 7)(rng) : -1;
  for (int k = 0; k < 8; ++k) {
    const Field& f = shape[static_cast<std::size_t>(k)];
    if (static_cast<int>(r.size()) < f.column)
      r.append(static_cast<std::size_t>(f.column) - r.size(), ' ');
    r += fieldText(f, rng, k == spoilt);
  }
  r += "  1";  // what follows the fields is not read
  return r;
}

TEST(PlainRow, SameAsTheWordParseFieldByField) {
  if (!plainRowAvailable()) GTEST_SKIP() << "the processor lacks 512-bit byte permutes";
  std::mt19937 rng(20261216);
  for (const auto* fields : {&kShort, &kLong, &kMixed}) {
    const PlainRowShape shape(*fields);
    ASSERT_TRUE(shape.usable);
    int taken = 0, refused = 0;
    for (int round = 0; round < 20000; ++round) {
      const std::string rec = recordOf(*fields, rng, round % 4 == 3);
      bool want = true;
      double expect[8];
      for (int k = 0; k < 8; ++k) {
        const Field& f = (*fields)[static_cast<std::size_t>(k)];
        want &=
            detail::fixedWordsReal(std::string_view(rec).substr(static_cast<std::size_t>(f.column),
                                                                static_cast<std::size_t>(f.width)),
                                   f.decimals, expect[k]);
      }
      double got[8];
      const bool ok = readPlainRow(rec, shape, got);
      ASSERT_EQ(ok, want) << "[" << rec << "]";
      if (!ok) {
        ++refused;
        continue;
      }
      ++taken;
      for (int k = 0; k < 8; ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(expect[k]))
            << "field " << k << " of [" << rec << "]";
    }
    // Both ways were exercised.
    EXPECT_GT(taken, 10000);
    EXPECT_GT(refused, 1000);
  }
}

TEST(PlainRow, ShortRecordsAndShapesItCannotTakeAreRefused) {
  const PlainRowShape shape(kShort);
  std::mt19937 rng(7);
  const std::string rec = recordOf(kShort, rng, false);
  double out[8];
  if (plainRowAvailable()) {
    EXPECT_TRUE(readPlainRow(rec, shape, out));
  }
  EXPECT_FALSE(readPlainRow(std::string_view(rec).substr(0, shape.end - 1), shape, out));
  for (const Field bad : {Field{0, 7, 3}, Field{0, 17, 7}, Field{0, 9, 0}, Field{0, 9, 9},
                          Field{0, 12, 2}, Field{120, 9, 7}}) {
    std::array<Field, 8> fields = kShort;
    fields[0] = bad;
    const PlainRowShape s(fields);
    EXPECT_FALSE(s.usable) << bad.column << " " << bad.width << " " << bad.decimals;
    EXPECT_FALSE(readPlainRow(rec, s, out));
  }
}

}  // namespace
}  // namespace korb::rec

// Eight fixed-point fields of a record read at once, one field to each
// 64-bit lane of a 512-bit vector: the word-wise parse of fixed_words.h
// (the integer part and the fraction each one word, checked and converted
// with bit operations) done for the eight fields side by side. For the hot
// loop of a reader whose records put their fields at known columns (a
// snapshot's atom lines): a field of any shape but the plain one, or a
// record too short, and the caller reads the record as before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korb::rec {

// Where eight Fw.d fields of a record lie, and the tables the vector read
// uses, made once from them.
struct PlainRowShape {
  struct Field {
    int column;    // 0-based
    int width;     // w
    int decimals;  // d
  };
  explicit PlainRowShape(const std::array<Field, 8>& fields);

  // Every field of 8..16 columns with 1..8 decimals and an integer part of
  // 1..8 columns (what fixedWordsReal takes), ending by column 128.
  bool usable = false;
  std::size_t end = 0;  // a record shorter than this is not read
  // Byte indices into the record's first 128 bytes: for each lane the first
  // eight bytes of its field, the last eight, and its point (lane byte 0).
  alignas(64) std::uint8_t head[64] = {}, frac[64] = {}, point[64] = {};
  alignas(64) std::uint64_t keep[8] = {}, fracKeep[8] = {}, shift[8] = {}, scale[8] = {};
  alignas(64) double divisor[8] = {};
};

// Whether this processor has the vectors readPlainRow needs (512-bit, with
// byte permutes).
bool plainRowAvailable();

// The eight fields of `record` where `shape` puts them into out[0..8), each
// of the plain shape fixedWordsReal takes ([blanks][sign]digits, the point,
// d digits), with the values it gives bit for bit. false where a field has
// any other shape, the record is shorter than shape.end, the shape is not
// usable or the processor lacks the vectors (out is then undefined).
bool readPlainRow(std::string_view record, const PlainRowShape& shape, double out[8]);

}  // namespace korb::rec

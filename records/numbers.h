// Number text both ways, without streams or locale: the building blocks of
// the record engine (fixed.cpp, free.cpp). Internal to records/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korb::rec::detail {

// Outcome of a field conversion. The engine turns a failure into an Error
// that names the record and the columns; these functions only judge text.
enum class Parse : std::uint8_t { Ok, NotNumber, OutOfRange };

// Fortran input rules: blanks anywhere are ignored, an all-blank field is 0,
// a real without a point has `decimals` implied decimals, exponents are
// written E, D (either case) or as a bare sign after the digits.
Parse toInt(std::string_view field, int& v);
Parse toReal(std::string_view field, int decimals, double& v);
Parse toReal4(std::string_view field, int decimals, float& v);

// Append one right-justified field of width w to out (see write()).
void putI(std::string& out, long v, int w);
void putF(std::string& out, double v, int w, int d);
void putE(std::string& out, double v, int w, int d, char letter = 'E');
void putA(std::string& out, std::string_view s, int w);  // w = 0: s whole

// Free format: the fewest digits that read back to v (see writeFree()).
void putFreeReal(std::string& out, double v, bool real4);

// s in double quotes, for messages.
std::string quoted(std::string_view s);

// A record without a trailing CR.
inline std::string_view stripCR(std::string_view r) {
  if (!r.empty() && r.back() == '\r') r.remove_suffix(1);
  return r;
}

}  // namespace korb::rec::detail

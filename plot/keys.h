// Extended keys (reported as 0 or 224, then a second code) as the keys of
// the numeric keypad they share: the arrows, Home, End, PgUp, PgDn and
// Insert stand on the keypad's digits, so a cursor driven by digits works
// with the arrows and whatever the NumLock state is.
#pragma once

namespace korb::plot {

inline constexpr int kExtendedKey = 224;
inline constexpr int kFunctionKey = 0;

// The keypad digit ('0'..'9') of an extended key's second code, or 0 for a
// key that stands on no digit (Delete, F keys).
constexpr int keypadDigit(int code) {
  switch (code) {
    case 71: return '7';  // Home
    case 72: return '8';  // Up
    case 73: return '9';  // PgUp
    case 75: return '4';  // Left
    case 77: return '6';  // Right
    case 79: return '1';  // End
    case 80: return '2';  // Down
    case 81: return '3';  // PgDn
    case 82: return '0';  // Insert
    default: return 0;
  }
}

// The cursor step of a graph's movement keys: 1 and 3 one point, 4 and 6
// ten, 7 and 9 fifty (left and right); 0 for any other key.
constexpr int cursorStep(int key) {
  switch (key) {
    case '1': return -1;
    case '3': return 1;
    case '4': return -10;
    case '6': return 10;
    case '7': return -50;
    case '9': return 50;
    default: return 0;
  }
}

}  // namespace korb::plot

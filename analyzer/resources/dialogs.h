// The analyzer's dialog resources, as tables (positions in dialog units).
#pragma once

#include "plot/dialog.h"

namespace korb::analyzer::res {

const plot::DialogDef& dialog(int id);  // 109, 114, 117, 120 (and those added later)

// Control ids used by the program.
inline constexpr int IDC_DIRECTORY = 1032;  // dialog 117: current directory field
inline constexpr int IDC_FILENAME = 1053;   // dialog 114: typed file name
inline constexpr int IDC_PROMPT = 1054;     // dialog 114: prompt text

// Dialog 101, the Display Menu.
inline constexpr int IDC_ALL = 1017;
inline constexpr int IDC_SAVE = 1018;
inline constexpr int IDC_END = 1019;
inline constexpr int IDC_CANCEL_MENU = 1001;
// Pair buttons 1..15, top to bottom, and the nearest-distance text beside each.
inline constexpr int kPairButtons[15] = {1000, 3,    4,    5,    7,    6,    1022, 1023,
                                         1024, 1025, 1026, 1027, 1028, 1029, 1030};
inline constexpr int kPairTexts[15] = {1061, 1063, 1064, 1065, 1066, 1067, 1068, 1069,
                                       1070, 1071, 1072, 1073, 1074, 1075, 1076};

// Dialog 107, the file names of "save all in file".
inline constexpr int IDC_PCF_NAME = 1031;
inline constexpr int IDC_RCN_NAME = 1032;

}  // namespace korb::analyzer::res

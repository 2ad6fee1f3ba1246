/*
 * Holds the fixed layouts of the analyzer's dialogs and hands them out by number. Six layouts are
 * kept as constants; five are written out as plain tables, while the Display Menu is put together
 * by code because its fifteen pair rows follow one pattern. Callers pass a number to dialog() and
 * get a reference to the shared constant, from which they build their own plot::Dialog to fill in
 * and run. Control ids need to be distinct only inside one dialog: 1032 is the directory field of
 * 117 and also the RCN file name of 107.
 */
#include "analyzer/resources/dialogs.h"

#include <map>

#include "base/console.h"

namespace korb::analyzer::res {

namespace {

using plot::ControlType;
using plot::DialogDef;

// Dialog 109: how the cursor of a g(r) graph is driven.
const DialogDef kCursorUsage{
    109,
    "Cursor usage (Infomation)",
    0, 0, 220, 210,
    {
        {1001, ControlType::Text, "Cursor Operation on PCF graph", 12, 8, 196, 10},
        {1002, ControlType::Group, "Cursor moving (ten key)", 10, 22, 200, 70},
        {1003, ControlType::Text, "<<<- [7] 8 [9]->>>", 24, 36, 170, 10},
        {1004, ControlType::Text, " <<-[4] 5 [6]->>", 24, 48, 170, 10},
        {1005, ControlType::Text, "  <-[1] 2 [3]->", 24, 60, 170, 10},
        // The extended keys stand on the keypad's digits.
        {1012, ControlType::Text, "or Home PgUp, Left Right, End PgDn", 24, 74, 180, 10},
        {1006, ControlType::Group, "functions", 10, 96, 200, 84},
        {1007, ControlType::Text, "[M] : mark", 24, 110, 170, 10},
        {1008, ControlType::Text, "[E] : expanding area", 24, 122, 170, 10},
        {1009, ControlType::Text, "[A] : set point for calclulate area ", 24, 134, 170, 10},
        {1010, ControlType::Text, "[S] : show the value", 24, 146, 170, 10},
        {1011, ControlType::Text, "[Q] : quit from the analysis mode", 24, 158, 170, 10},
        {1, ControlType::DefaultButton, "OK", 46, 188, 50, 14},
        {2, ControlType::Button, "Close", 124, 188, 50, 14},
    }};

// Dialog 114: the file-name question every Read Data command asks.
const DialogDef kSetFileName{114,
                             "Set file name",
                             0, 0, 220, 74,
                             {
                                 {IDC_PROMPT, ControlType::Text, "Input a file name", 10, 10, 200, 10},
                                 {IDC_FILENAME, ControlType::Edit, "", 10, 26, 200, 13},
                                 {1, ControlType::DefaultButton, "OK", 46, 50, 50, 14},
                                 {2, ControlType::Button, "Cancel", 124, 50, 50, 14},
                             }};

// Dialog 117: the working directory, where later file names are read.
const DialogDef kDirectory{117,
                           "Dialog",
                           0, 0, 260, 70,
                           {
                               {1031, ControlType::Text, "Current directory : ", 10, 10, 240, 10},
                               {IDC_DIRECTORY, ControlType::Edit, "", 10, 24, 240, 13},
                               {1, ControlType::DefaultButton, "OK", 66, 48, 50, 14},
                               {2, ControlType::Button, "Cancel", 144, 48, 50, 14},
                           }};

// Dialog 120: the layout of a pair-list file, for a user about to write one.
const DialogDef kPairListFormat{
    120,
    "Dialog",
    0, 0, 300, 206,
    {
        {1201, ControlType::Text, "Pair List File Format", 10, 8, 280, 10},
        {1202, ControlType::Text, "Give the file name on the command line:", 10, 24, 280, 10},
        {1203, ControlType::Text, "    korb-qel04 korb_auto_xxxx.dat", 10, 34, 280, 10},
        {1204, ControlType::Text, "Line 1    : format number 1 in columns 1-2, then a comment", 10, 50,
         280, 10},
        {1205, ControlType::Text, "Lines 2-7 : six comment lines (not read)", 10, 60, 280, 10},
        {1206, ControlType::Text, "Line 8 on : one pair a line: a number in columns 1-2,", 10, 70,
         280, 10},
        {1207, ControlType::Text, "            the first symbol in columns 4-7,", 10, 80, 280, 10},
        {1208, ControlType::Text, "            the second symbol in columns 9-12", 10, 90, 280, 10},
        {1209, ControlType::Text, "At most 10 pairs; with fewer, end the list with a blank line.",
         10, 100, 280, 10},
        {1210, ControlType::Text, "Symbols match in any case (na, NA and Na are Na).", 10, 110, 280,
         10},
        {1211, ControlType::Group, "Example", 10, 124, 280, 54},
        {1212, ControlType::Text, " 1 pairs of a NaCl melt", 20, 136, 260, 10},
        {1213, ControlType::Text, "(six comment lines)", 20, 146, 260, 10},
        {1214, ControlType::Text, " 1 Na   Cl", 20, 156, 260, 10},
        {1215, ControlType::Text, " 2 Cl   Cl", 20, 166, 260, 10},
        {1, ControlType::DefaultButton, "OK", 86, 186, 50, 14},
        {2, ControlType::Button, "Cancel", 164, 186, 50, 14},
    }};


// Dialog 101: the Display Menu. Pair buttons and their distance texts are
// filled at run time, one row each.
DialogDef makeDisplayMenu() {
  // Builds the menu in two steps: the fixed controls are assigned first, then the pair rows and
  // the bitmap are appended. The assignment replaces the whole control list, so anything appended
  // ahead of it would be lost. The finished list has 6 + 2 * 15 + 1 = 37 controls.
  DialogDef d{101, "Display Menu", 350, 20, 175, 271, {}};
  // The caption and the bitmap both carry the id -1, so an id lookup cannot tell them apart; a
  // control that has to be addressed at run time needs an id of its own.
  d.controls = {
      {-1, ControlType::Text, "Element Pair", 12, 5, 40, 10},
      {IDC_ALL, ControlType::DefaultButton, "all", 5, 15, 50, 14},
      {1060, ControlType::Text, "Nearest distance /nm", 59, 16, 58, 10},
      {IDC_SAVE, ControlType::Button, "save all in file", 113, 31, 44, 14},
      {IDC_END, ControlType::Button, "End program", 113, 48, 45, 14},
      {IDC_CANCEL_MENU, ControlType::Button, "Cancel this dialog", 110, 67, 55, 14},
  };
  // The tops of the buttons are listed because the spacing is uneven: rows 1 to 11 are 15 units
  // apart (30 to 180), the next three steps are 16 (196, 212, 228) and the last is 15 (243). A
  // button is 14 units high, so the spacing cannot go below 14 without overlap, and the last one
  // ends at 243 + 14 = 257, inside the dialog height of 271.
  const int buttonY[15] = {30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180, 196, 212, 228, 243};
  // Each text stands one unit below the top of its button, so a change to one list needs the same
  // change in the other.
  const int textY[15] = {31, 46, 61, 76, 91, 106, 121, 136, 151, 166, 181, 197, 213, 229, 244};
  // Fifteen rows are enough for the pairs of five kinds, 5 * 6 / 2 = 15. The count is tied to the
  // lengths of kPairButtons, kPairTexts and both position lists, and all of them must change
  // together.
  for (int k = 0; k < 15; ++k) {
    // The id has to come from the table, not from arithmetic on k, since the ids are not
    // consecutive: row 1 is 1000, row 5 is 7 and row 6 is 6. Pair p sits at index p - 1.
    d.controls.push_back({kPairButtons[k], ControlType::Button, "", 5, buttonY[k], 50, 14});
    d.controls.push_back({kPairTexts[k], ControlType::Text, "", 61, textY[k], 36, 10});
  }
  // Placed to the right of the distance texts, which end at 61 + 36 = 97, so that the picture at
  // 99 does not cover the lowest rows.
  d.controls.push_back({-1, ControlType::Bitmap, "", 99, 229, 69, 31});
  return d;
}
// Built once during static initialization, unlike a table the compiler could lay down whole, and
// not changed afterwards.
const DialogDef kDisplayMenu = makeDisplayMenu();

// Dialog 107: names of the two table files for the chosen pairs.
const DialogDef kCreateFiles{
    107,
    "Create PCF/RCN data files",
    100, 50, 175, 82,
    {
        {1, ControlType::DefaultButton, "Create", 117, 7, 50, 14},
        {2, ControlType::Button, "Cancel", 117, 25, 50, 14},
        {1037, ControlType::Text, "Set file names", 7, 7, 78, 13},
        {1058, ControlType::Text, "Pair correlation function", 14, 19, 80, 8},
        {IDC_PCF_NAME, ControlType::Edit, "", 19, 30, 90, 13},
        {1059, ControlType::Text, "Running coordination number", 13, 48, 95, 8},
        {IDC_RCN_NAME, ControlType::Edit, "", 19, 58, 90, 13},
    }};

}  // namespace

// The reference stays valid for the whole run, because the layouts have static storage. Texts
// typed or set at run time belong in the caller's plot::Dialog, not here.
const plot::DialogDef& dialog(int id) {
  // The map is made at the first call and stores addresses, not copies. A new dialog must be
  // entered here as well as defined above, under the same number as its first field, or the lookup
  // ends the program.
  static const std::map<int, const DialogDef*> all = {
      {101, &kDisplayMenu}, {107, &kCreateFiles}, {109, &kCursorUsage}, {114, &kSetFileName}, {117, &kDirectory}, {120, &kPairListFormat}};
  auto it = all.find(id);
  // An unknown number is a programming error, not a user error. The return below relies on
  // stopProgram not coming back, since the end iterator must not be dereferenced.
  if (it == all.end()) stopProgram("Dialog resource " + std::to_string(id) + " is not defined");
  return *it->second;
}

}  // namespace korb::analyzer::res

// The analyzer's menu bar as a table, in the order the items are appended
// (the first item of each menu number is its title). Texts are exact,
// trailing blanks included.
#pragma once

#include <span>

namespace korb::analyzer::res {

enum class Command {
  NoAction,  // the platform's no-action routine
  Title,     // a menu title: no action
  File08,
  File07,
  SiteFile,
  AtomPositions,
  MicroAvs,
  Directory,
  Exit,         // the platform's exit routine
  MaxDistance,  // does nothing
  CursorHelp,
  PairListHelp,
  PlatformHelp,  // the platform's help contents
  StructureFactor,
};

struct MenuEntry {
  int menu;
  bool separator;
  const char* text;
  Command command;
};

inline constexpr MenuEntry kMenuBar[] = {
    {1, false, "&Read Data", Command::NoAction},
    {1, false, "1. file08.dat (standard MD output)   ", Command::File08},
    {1, false, "2. file07.dat type (a snap shot)     ", Command::File07},
    {1, false, "3. MC site definition file (___.srt) ", Command::SiteFile},
    {1, false, "4. MC atom position  (xyz.dat)       ", Command::AtomPositions},
    {1, false, "5. MicroAVS position file (___.mgf)  ", Command::MicroAvs},
    {1, true, "", Command::NoAction},
    {1, false, "D&irectory", Command::Directory},
    {1, true, "", Command::NoAction},
    {1, false, "E&xit", Command::Exit},
    {2, false, "&Draw_parameters", Command::Title},
    {2, false, "&Max distance", Command::MaxDistance},
    {2, false, "&Window Size", Command::NoAction},
    {2, false, "&Structure factor S(q)", Command::StructureFactor},
    {3, false, "&Help", Command::Title},
    {3, false, "&Cursor manupilation", Command::CursorHelp},
    {3, false, "&Pair List File", Command::PairListHelp},
    {3, false, "&QuickWin Help", Command::PlatformHelp},
};

}  // namespace korb::analyzer::res

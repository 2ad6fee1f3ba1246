// The platform's own help: how the windows, the keys and the console work.
// Both front ends show the same text (the windowed one in a message box, the
// scripted one in the main text window), so it is kept to plain lines.
#include <string_view>

#include "plot/platform.h"

namespace korb::plot {

std::string_view platformHelpText() {
  static constexpr std::string_view kText =
      "Windows\n"
      "  The frame holds the program's child windows. The main text window\n"
      "  shows what the program writes and is its console. Other text windows\n"
      "  show tables and lists; graphics windows show graphs. Windows stay on\n"
      "  the screen after their graph or table has ended, until you close\n"
      "  them. Move, size, minimize and maximize them as you like.\n"
      "\n"
      "The console\n"
      "  When the program asks for input, type the line into the main text\n"
      "  window and press Enter. Backspace corrects, Esc clears the line.\n"
      "  A prompt stays on its line and your answer follows it, and the\n"
      "  window keeps its last line in sight. Typed while a graph waits for\n"
      "  its keys, the keys bring that graph forward.\n"
      "\n"
      "Keys\n"
      "  A graphics window takes the keys while it is active: click it or let\n"
      "  the program bring it forward. Keys typed before the program asks for\n"
      "  them are kept in order. The arrow keys, Home, End, Page Up, Page Down,\n"
      "  Insert and Delete reach the program as extended keys.\n"
      "\n"
      "Menus\n"
      "  The menus start the program's commands. While a command runs, the\n"
      "  menu bar is disabled; it comes back when the command has ended.\n"
      "  Alt and a menu's underlined letter opens it, also from the console.\n"
      "  Exit ends the program, as do Ctrl+Q and closing the frame window.\n"
      "\n"
      "Pictures\n"
      "  A graph's picture grows and shrinks with its window; maximise it to\n"
      "  fill the screen. Window > Cascade shows every window at its size.\n"
      "  Right-click a graph and choose \"Save picture as PNG...\" to keep it\n"
      "  as an image file. A scripted run (--script) saves every graph with\n"
      "  --snapshots DIR.";
  return kText;
}

}  // namespace korb::plot

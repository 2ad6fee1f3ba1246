// Dialogs built from resource tables. A Dialog is plain data plus the
// routines bound to its controls; a front end shows it (Qt) or drives it
// from a session script, and calls press() when a button is pressed.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korb::plot {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

enum class ControlType { Text, Button, DefaultButton, Edit, Group, Bitmap };

// One control of a dialog resource; positions in dialog units.
struct ControlDef {
  int id;
  ControlType type;
  std::string text;
  int x, y, w, h;
};

struct DialogDef {
  int id;
  std::string caption;
  int x, y, w, h;  // dialog units
  std::vector<ControlDef> controls;
};

// Dialog units to pixels: a quarter of the 8-pixel character cell across
// and an eighth of the 16-pixel cell down, the cell every window of the
// programs counts in. Narrower units cut the captions of the Display Menu.
inline int dluToPixelsX(int du) { return du * 8 / 4; }
inline int dluToPixelsY(int du) { return du * 16 / 8; }

class Dialog;
using ControlRoutine = std::function<void(Dialog&, int id)>;

class Dialog {
 public:
  explicit Dialog(const DialogDef& def);

  const DialogDef& def() const { return *def_; }
  const std::string& caption() const { return def_->caption; }

  // Control texts and state. Unknown ids are ignored (a read gives "").
  void setText(int id, std::string_view text);
  std::string text(int id) const;
  void setEnabled(int id, bool on);
  bool enabled(int id) const;
  bool has(int id) const;

  void bind(int id, ControlRoutine routine);

  // The front end calls this for a pressed button: the bound routine runs,
  // or, without one, the dialog ends with the button's id as exit value.
  void press(int id);
  // The window's close button: IDCANCEL's routine, or end with IDCANCEL.
  void close();

  // Ends the modal run; control texts stay readable afterwards.
  void end(int exitValue);
  bool ended() const { return ended_; }
  int exitValue() const { return exit_; }
  // Called by the front end before a run.
  void restart() { ended_ = false; exit_ = 0; }

  // Bumped whenever a text or state changes, so a shown dialog can follow.
  unsigned generation() const { return gen_; }

 private:
  struct State {
    std::string text;
    bool enabled = true;
  };
  const DialogDef* def_;
  std::map<int, State> state_;
  std::map<int, ControlRoutine> routines_;
  bool ended_ = false;
  int exit_ = 0;
  unsigned gen_ = 0;
};

}  // namespace korb::plot

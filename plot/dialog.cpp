#include "plot/dialog.h"

namespace korb::plot {

Dialog::Dialog(const DialogDef& def) : def_(&def) {
  // Several static controls may share an id (-1); the first one's text
  // is the one the program can address.
  for (const ControlDef& c : def.controls) state_.emplace(c.id, State{c.text, true});
}

void Dialog::setText(int id, std::string_view text) {
  auto it = state_.find(id);
  if (it == state_.end()) return;
  it->second.text = std::string(text);
  ++gen_;
}

std::string Dialog::text(int id) const {
  auto it = state_.find(id);
  return it == state_.end() ? std::string() : it->second.text;
}

void Dialog::setEnabled(int id, bool on) {
  auto it = state_.find(id);
  if (it == state_.end()) return;
  it->second.enabled = on;
  ++gen_;
}

bool Dialog::enabled(int id) const {
  auto it = state_.find(id);
  return it != state_.end() && it->second.enabled;
}

bool Dialog::has(int id) const { return state_.count(id) != 0; }

void Dialog::bind(int id, ControlRoutine routine) { routines_[id] = std::move(routine); }

void Dialog::press(int id) {
  auto it = routines_.find(id);
  if (it != routines_.end() && it->second) {
    // Copy: the routine may rebind its own control.
    ControlRoutine r = it->second;
    r(*this, id);
  } else {
    end(id);
  }
}

void Dialog::close() {
  auto it = routines_.find(IDCANCEL);
  if (it != routines_.end() && it->second) {
    ControlRoutine r = it->second;
    r(*this, IDCANCEL);
  } else {
    end(IDCANCEL);
  }
}

void Dialog::end(int exitValue) {
  ended_ = true;
  exit_ = exitValue;
}

}  // namespace korb::plot

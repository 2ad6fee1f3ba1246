// A modal dialog window built from a Dialog's resource table. The Dialog
// holds the texts and the bound routines; this window only shows them and
// forwards presses: typed edit texts are copied into the Dialog before a
// routine runs, and the widgets follow the Dialog afterwards.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <vector>

#include "plot/dialog.h"

namespace korb::plot {

class DialogWindow : public QDialog {
 public:
  // Runs program code (a bound routine) so that no exception reaches Qt.
  using Runner = std::function<void(const std::function<void()>&)>;

  DialogWindow(Dialog& dialog, Runner runner, QWidget* parent = nullptr);

  Dialog& dialog() const { return dialog_; }
  // The widget of a control, null for an unknown id.
  QWidget* control(int id) const;
  // Called after every press or close, when the Dialog may have changed.
  void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

  // Widgets from the Dialog: texts and enabled states.
  void refresh();
  // Typed edit texts into the Dialog.
  void storeEdits();
  // Hides the window once the Dialog has ended (also when a routine ended
  // it and went on to other work).
  void hideIfEnded();

  // The pixel rectangle of a control or dialog given in dialog units.
  static QRect toPixels(int x, int y, int w, int h);

 protected:
  void reject() override;  // Esc and the window's close button
  void accept() override;  // only buttons end a dialog

 private:
  void build();
  void press(int id);

  Dialog& dialog_;
  Runner runner_;
  std::function<void()> onChange_;
  // One widget per control of the table, in its order. Several static
  // texts may share one id (the "no id" of resource tables): those keep
  // their own texts from the table.
  std::vector<QWidget*> widgets_;
  std::map<int, int> idCount_;
};

}  // namespace korb::plot

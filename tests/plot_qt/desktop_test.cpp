// What a person meets in the first minute of the windowed programs: where
// the keyboard is, which window is in front, the pending question always in
// sight, menus by Alt+letter, Enter in a dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest/QTest>
#include <filesystem>
#include <memory>

#include "analyzer/analyzer.h"
#include "plot/qt/console_widget.h"
#include "plot/qt/dialog_window.h"
#include "plot/qt/qt_platform.h"
#include "ui_steps.h"
#include "viewer/viewer.h"

namespace korb::plot {
namespace {

namespace fs = std::filesystem;
using testing::buttonWithText;
using testing::UiSteps;

// The time-out handler first records a failure, then calls finish(99) so that the wait the test is
// stuck in can end and the test reports instead of hanging. It holds p by reference, so the
// platform must outlive the steps.
UiSteps stepsFor(QtPlatform& p) {
  return UiSteps([&p] {
    ADD_FAILURE() << "a step did not come in time";
    p.finish(99);
  });
}

// The console's last line lies inside its viewport, over no scroll bar.
bool lastLineVisible(ConsoleWidget* c) {
  // cursorRect answers in viewport coordinates: a last line scrolled off above has a negative top,
  // one still below has a bottom past the height. The viewport leaves out the scroll bars, so a
  // line hidden behind the horizontal one fails as well.
  QTextCursor end(c->document());
  end.movePosition(QTextCursor::End);
  const QRect r = c->cursorRect(end);
  return r.top() >= 0 && r.bottom() < c->viewport()->height();
}

TEST(Desktop, ViewerStartsWithTheKeyboardInTheMainWindowAndItsQuestionInSight) {
  // talvo2 on the bundled example, from its own folder.
  const fs::path dir = fs::temp_directory_path() / "korb_desktop_viewer";
  // copy_file throws when its target exists, so a folder left by an earlier run has to go before
  // the three files are copied.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* f : {"file05.dat", "file07.dat", "file09v.dat"})
    fs::copy_file(fs::path(KORB_EXAMPLES) / f, dir / f);
  // The working directory belongs to the whole process. It is kept here and put back right after
  // runMain, so that later tests do not run inside the temporary folder.
  const fs::path was = fs::current_path();
  fs::current_path(dir);

  QtPlatform p("TALVO2");
  p.showFrame();
  p.frame()->resize(1280, 1000);
  auto w = std::make_unique<viewer::Viewer>();
  // The expectations sit inside a step. Without this flag a viewer that ended before asking its
  // question would skip them all and still pass.
  bool checked = false;
  UiSteps s = stepsFor(p);
  // The step runs from inside runMain, at the moment the viewer first waits for a line, so it sees
  // the windows just as the user would meet them.
  s.when([&] { return p.console() && p.console()->accepting(); },
         [&] {
           QMdiArea* mdi = p.mdiArea();
           EXPECT_EQ(mdi->activeSubWindow(), p.subWindow(kMainUnit)) << "the main window has the keyboard";
           const QRect console = p.subWindow(kMainUnit)->geometry();
           int beside = 0;
           for (QMdiSubWindow* sub : mdi->subWindowList()) {
             if (sub == p.subWindow(kMainUnit)) continue;
             ++beside;
             EXPECT_FALSE(sub->geometry().intersects(console))
                 << sub->windowTitle().toStdString() << " lies beside it";
           }
           EXPECT_EQ(beside, 2) << "the run's summary and the list of quantities";
           EXPECT_TRUE(lastLineVisible(p.console()));
           EXPECT_TRUE(p.console()->toPlainText().endsWith("Select : "));
           checked = true;
           // This line answers the pending question; the viewer then ends by itself, which lets
           // runMain return with exit status 0.
           testing::typeLine(p.console(), "9");
         });
  s.start();
  p.runMain([&](Platform& pl) { viewer::mainProgram(pl, *w); });
  fs::current_path(was);
  EXPECT_TRUE(checked);
  EXPECT_EQ(p.exitStatus(), 0);
}

TEST(Desktop, NewGraphWindowIsInFrontFullyVisibleAndClearOfTheQuestion) {
  QtPlatform p("korb-test");
  p.showFrame();
  p.frame()->resize(1280, 1000);
  p.openGraphics(30, "History-1");
  p.configure({640, 532, -1, -1, -1, -1, -1});
  p.place(30, Placement::Set, 1, 1, 52, 28);  // where the program puts it: over the console
  QMdiArea* mdi = p.mdiArea();
  EXPECT_EQ(mdi->activeSubWindow(), p.subWindow(30));
  const QRect g = p.subWindow(30)->geometry();
  // Child window geometry is relative to the viewport of the MDI area, so the comparison is with a
  // rectangle of that size starting at 0,0, not with the frame.
  EXPECT_TRUE(QRect(QPoint(0, 0), mdi->viewport()->size()).contains(g));
  EXPECT_FALSE(g.intersects(p.subWindow(kMainUnit)->geometry()));

  // The program then hands the keyboard back to the main window for its
  // question: the graph stays in sight.
  p.setFocus(kMainUnit);
  EXPECT_EQ(mdi->activeSubWindow(), p.subWindow(kMainUnit));
  EXPECT_TRUE(p.subWindow(30)->isVisible());
  EXPECT_FALSE(p.subWindow(30)->geometry().intersects(p.subWindow(kMainUnit)->geometry()));
}

TEST(Desktop, ConsoleEndStaysInSightAfterLongLinesTileAndADialog) {
  QtPlatform p("korb-test");
  p.showFrame();
  p.frame()->resize(900, 700);
  // Records 0, 7, ... 119 carry 200 letters, far more than the frame is wide, so the console needs
  // a horizontal scroll bar; the 120 records also overflow its height. Both bars are needed for
  // the checks below to mean anything.
  for (int i = 0; i < 120; ++i)
    p.write(std::string(i % 7 == 0 ? 200 : 40, 'x') + " record " + std::to_string(i));
  p.prompt(" Input the question : ");
  QCoreApplication::processEvents();
  ConsoleWidget* c = p.console();
  EXPECT_TRUE(lastLineVisible(c)) << "not under the horizontal scroll bar";
  EXPECT_EQ(c->horizontalScrollBar()->value(), 0) << "lines seen from their start";

  p.openGraphics(30, "graph");
  p.configure({});
  p.mdiArea()->tileSubWindows();
  QCoreApplication::processEvents();
  EXPECT_TRUE(lastLineVisible(c)) << "after Tile";

  DialogDef def{114, "Set file name", 0, 0, 150, 60, {}};
  def.controls = {{IDOK, ControlType::DefaultButton, "OK", 50, 40, 50, 14}};
  Dialog d(def);
  d.bind(IDOK, [](Dialog& dlg, int) { dlg.end(IDOK); });
  UiSteps s = stepsFor(p);
  s.when([&] { return p.activeDialog() && p.activeDialog()->isVisible(); },
         [&] {
           // Scrolling to the top makes the last check count: the end can only be visible again if
           // the console went back to it once the dialog was over.
           c->verticalScrollBar()->setValue(0);  // the user looks back meanwhile
           buttonWithText(p.activeDialog(), "OK")->click();
         });
  s.start();
  p.runDialog(d);
  QCoreApplication::processEvents();
  EXPECT_TRUE(lastLineVisible(c)) << "after the dialog";
}

TEST(Desktop, AltLetterOpensTheMenuEvenWhenTheConsoleTakesTyping) {
  QtPlatform p("korb-test");
  MenuItem title{1, kMenuEnabled, "&Read Data", {}};
  MenuItem entry{1, kMenuEnabled, "&1. file08.dat", {}};
  p.appendMenu(title);
  p.appendMenu(entry);
  p.showFrame();
  p.frame()->activateWindow();
  QMenu* readData = nullptr;
  for (QAction* a : p.frame()->menuBar()->actions())
    if (a->text() == "&Read Data") readData = a->menu();
  ASSERT_NE(readData, nullptr);

  bool opened = false;
  UiSteps s = stepsFor(p);
  s.when([&] { return p.console()->accepting(); },
         [&] {
           p.console()->setFocus();
           // The key is given to the frame's native window, not to the console widget, so Qt
           // itself decides between the menu's shortcut and the console, which has the focus and
           // is accepting a line.
           QTest::keyClick(p.frame()->windowHandle(), Qt::Key_R, Qt::AltModifier);
         })
      .when([&] { return readData->isVisible(); },
            [&] {
              opened = true;
              readData->close();
              EXPECT_FALSE(p.console()->toPlainText().endsWith("r")) << "not typed";
              // The readLine below is still waiting while the menu opens and closes. This line
              // lets it return, and shows that the console still takes typing afterwards.
              testing::typeLine(p.console(), "done");
            });
  s.start();
  EXPECT_EQ(p.readLine(), "done");
  EXPECT_TRUE(opened);
}

TEST(Desktop, EnterPressesTheFocusedButtonAndTabFollowsTheLayout) {
  QtPlatform p("korb-test");
  p.showFrame();
  DialogDef def{101, "Display Menu", 0, 0, 200, 80, {}};
  // Listed out of their places on purpose: the tab order is the layout's.
  def.controls = {
      {1003, ControlType::Button, "Cl-Cl", 110, 10, 40, 14},
      {1001, ControlType::DefaultButton, "all", 10, 50, 40, 14},
      {1002, ControlType::Button, " K-Cl", 10, 10, 40, 14},
  };
  Dialog d(def);
  // Each button ends the dialog with its own id, so the result of runDialog names the button that
  // was pressed.
  for (int id : {1001, 1002, 1003}) d.bind(id, [](Dialog& dlg, int pressed) { dlg.end(pressed); });
  std::vector<QString> order;
  UiSteps s = stepsFor(p);
  s.when([&] { return p.activeDialog() && p.activeDialog()->isVisible(); },
         [&] {
           DialogWindow* w = p.activeDialog();
           QWidget* first = buttonWithText(w, " K-Cl");
           first->setFocus();
           QWidget* at = first;
           // The focus chain is a ring that also holds widgets other than buttons, so the walk
           // skips those. By position the order is row by row: K-Cl at 10,10, then Cl-Cl at
           // 110,10, then all at 10,50.
           for (int i = 0; i < 3; ++i) {
             order.push_back(static_cast<QPushButton*>(at)->text());
             at = at->nextInFocusChain();
             while (!qobject_cast<QPushButton*>(at)) at = at->nextInFocusChain();
           }
           QPushButton* clcl = buttonWithText(w, "Cl-Cl");
           clcl->setFocus();
           // Return goes to Cl-Cl, which must answer 1003; had the default button taken the key,
           // runDialog would return 1001.
           QTest::keyClick(clcl, Qt::Key_Return);
         });
  s.start();
  EXPECT_EQ(p.runDialog(d), 1003) << "Enter pressed the focused button, not the default";
  EXPECT_EQ(order, (std::vector<QString>{" K-Cl", "Cl-Cl", "all"}));
}

}  // namespace
}  // namespace korb::plot

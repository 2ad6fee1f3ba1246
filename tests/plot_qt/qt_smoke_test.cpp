// The windowed front end on the offscreen platform: frame and menu bar,
// the console's reads, graphics windows and keys, dialogs from resource
// tables, and program stops at the menu and dialog boundaries.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFontInfo>
#include <QDialog>
#include <QStatusBar>
#include <QtTest/QTest>
#include <memory>

#include "plot/qt/console_widget.h"
#include "plot/qt/dialog_window.h"
#include "plot/qt/qt_platform.h"
#include "plot/qt/raster_view.h"
#include "ui_steps.h"

namespace korb::plot {
namespace {

using testing::buttonWithText;
using testing::modalWindow;
using testing::typeLine;
using testing::UiSteps;

// Gives each test a platform of its own, built before the test and destroyed after it, with short
// ways to reach menus, items and the console. Tests that need an answer while a call waits queue
// it in steps() first, start the steps, and then make the waiting call.
class QtPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { p = std::make_unique<QtPlatform>("korb-test"); }
  void TearDown() override {
    // The platform goes first, then the deletions that Qt has put off. No event loop runs between
    // tests, so widgets released with deleteLater would otherwise live on into the next one.
    p.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Steps whose timeout ends the waiting program, so a missing answer fails
  // the test instead of hanging it.
  UiSteps steps() {
    // The handler captures the fixture, not the platform, and looks p up when the time runs out. A
    // test may therefore put a new platform into p before it asks for steps.
    return UiSteps([this] {
      ADD_FAILURE() << "a step did not come in time";
      p->finish(99);
    });
  }

  // Titles are compared exactly, with the & of the shortcut letter. The result is null when no
  // menu has that title, and the frame must exist already.
  QMenu* menu(const QString& title) const {
    for (QAction* a : p->frame()->menuBar()->actions())
      if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
  }
  // Finds an item by its exact text inside one menu, so equal texts in other menus do not matter.
  // A missing menu and a missing item both give null.
  QAction* item(const QString& menuTitle, const QString& text) const {
    QMenu* m = menu(menuTitle);
    if (!m) return nullptr;
    for (QAction* a : m->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  bool accepting() const { return p->console() && p->console()->accepting(); }
  // A final newline leaves an empty last piece, which counts as a line: of "x\na\nb\n" the last 3
  // are "a", "b" and "", joined to "a\nb\n". The max keeps the start at 0 when the text has fewer
  // than n lines.
  static QString lastLines(const QString& text, int n) {
    return text.split('\n').mid(std::max<qsizetype>(0, text.split('\n').size() - n)).join('\n');
  }

  std::unique_ptr<QtPlatform> p;
};

// Without a routine an entry gets NoAction, which suits titles and items that are only looked at.
// Items that run test code pass BuiltIn::None together with a function.
MenuItem entry(int menu, int flags, const char* text, MenuRoutine r = {BuiltIn::NoAction, {}}) {
  return MenuItem{menu, flags, text, std::move(r)};
}

// ---------------------------------------------------------------- frame, menus

TEST_F(QtPlatformTest, FrameAndMenuBarFollowTheRecordedItems) {
  // As a program's initial settings do, before any window exists; menu 3
  // is started before menu 2 and still stands after it.
  p->place(kFrameUnit, Placement::Set, 10, 0, 760, 850);
  const int on = kMenuEnabled;
  // The first entry of each menu number is that menu's title and the later ones are its items, in
  // the order given. A flag value of 0 gives a greyed item.
  const MenuItem items[] = {
      entry(1, on, "&Read Data"),
      entry(1, on, "1. file08.dat   "),
      entry(1, kMenuSeparator, ""),
      entry(1, on, "E&xit", {BuiltIn::Exit, {}}),
      entry(3, on, "&Help"),
      entry(3, on, "&Platform Help", {BuiltIn::Help, {}}),
      entry(2, on, "&Draw_parameters"),
      entry(2, 0, "&Greyed"),
      entry(2, on, "&Window Size"),
  };
  for (const MenuItem& m : items) ASSERT_TRUE(p->appendMenu(m));
  // Until showFrame the items are only recorded; there is no frame and so no menu bar to search.
  EXPECT_EQ(p->frame(), nullptr);
  p->showFrame();
  ASSERT_NE(p->frame(), nullptr);

  QStringList titles;
  for (QAction* a : p->frame()->menuBar()->actions()) titles << a->text();
  // The platform's Window menu stays last.
  EXPECT_EQ(titles, QStringList({"&Read Data", "&Draw_parameters", "&Help", "&Window"}));

  struct Expected {
    const char* menu;
    std::vector<std::pair<QString, bool>> items;  // text (separator: empty), enabled
  };
  // The order here is by menu number, 1, 2, 3, although the entries of menu 3 were appended before
  // those of menu 2. A separator counts as enabled even though its entry carries only the
  // separator flag.
  const Expected expected[] = {
      {"&Read Data", {{"1. file08.dat   ", true}, {"", true}, {"E&xit", true}}},
      {"&Draw_parameters", {{"&Greyed", false}, {"&Window Size", true}}},
      {"&Help", {{"&Platform Help", true}}},
  };
  for (const Expected& e : expected) {
    QMenu* m = menu(e.menu);
    ASSERT_NE(m, nullptr) << e.menu;
    const QList<QAction*> actions = m->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(e.items.size())) << e.menu;
    for (std::size_t i = 0; i < e.items.size(); ++i) {
      const auto& [text, enabled] = e.items[i];
      QAction* a = actions[static_cast<qsizetype>(i)];
      EXPECT_EQ(a->isSeparator(), text.isEmpty()) << e.menu << " item " << i;
      if (!text.isEmpty()) {
        EXPECT_EQ(a->text(), text) << "trailing blanks stay";
      }
      EXPECT_EQ(a->isEnabled(), enabled) << e.menu << " item " << i;
    }
  }
  // The frame's outer position and size (the offscreen platform has no
  // decorations, so outer and inner agree).
  EXPECT_EQ(p->frame()->frameGeometry(), QRect(10, 0, 760, 850));
  // The main text window is the first child.
  ASSERT_NE(p->subWindow(kMainUnit), nullptr);
  // The program's output unit and its input unit share one window, so closing or raising either
  // number means the same console.
  EXPECT_EQ(p->subWindow(kMainUnit), p->subWindow(kInputUnit));
  EXPECT_EQ(p->subWindow(kMainUnit)->windowTitle(), "korb-test");

  // Items appended after the frame exists show at once.
  p->appendMenu(entry(2, on, "&Late item"));
  EXPECT_NE(item("&Draw_parameters", "&Late item"), nullptr);
  // Menu numbers start at 1; an entry for menu 0 is refused with false and not added.
  EXPECT_FALSE(p->appendMenu(entry(0, on, "no menu 0")));
}

TEST_F(QtPlatformTest, MenuRoutineRunsWithItsMenusDisabledButHelp) {
  // While a command runs, the program's menus are greyed; Help and Window
  // stay usable, and a Help routine runs nested in the running command.
  int runs = 0, helps = 0;
  // Each flag starts at the opposite of what is expected, so the checks fail if the routine never
  // gets as far as setting them.
  bool fileEnabledInside = true, helpEnabledInside = false, windowEnabledInside = false;
  QAction* helpItem = nullptr;
  p->appendMenu(entry(1, kMenuEnabled, "&File"));
  p->appendMenu(entry(1, kMenuEnabled, "&Go", {BuiltIn::None, [&] {
                                                 ++runs;
                                                 fileEnabledInside =
                                                     menu("&File")->menuAction()->isEnabled();
                                                 helpEnabledInside =
                                                     menu("&Help")->menuAction()->isEnabled();
                                                 windowEnabledInside =
                                                     p->windowMenu()->menuAction()->isEnabled();
                                                 EXPECT_TRUE(p->commandRunning());
                                                 // The routine triggers its own item. If the greyed
                                                 // menu let this through, the command would start
                                                 // itself again without end; runs staying at 1 shows
                                                 // that it does not.
                                                 item("&File", "&Go")->trigger();  // ignored
                                                 helpItem->trigger();
                                               }}));
  p->appendMenu(entry(1, kMenuEnabled, "&Nothing"));
  p->appendMenu(entry(1, kMenuEnabled, "E&xit", {BuiltIn::Exit, {}}));
  p->appendMenu(entry(2, kMenuEnabled, "&Help"));
  p->appendMenu(entry(2, kMenuEnabled, "&Keys", {BuiltIn::None, [&] { ++helps; }}));
  p->showFrame();
  // The actions exist only once the frame is shown. The routine holds helpItem by reference, so it
  // finds the value set here when it runs.
  helpItem = item("&Help", "&Keys");

  item("&File", "&Go")->trigger();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(helps, 1);
  EXPECT_FALSE(fileEnabledInside);
  EXPECT_TRUE(helpEnabledInside);
  EXPECT_TRUE(windowEnabledInside);
  EXPECT_TRUE(menu("&File")->menuAction()->isEnabled());
  EXPECT_FALSE(p->commandRunning());

  // NoAction leaves the program running, while Exit marks it as ending with status 0. The two are
  // triggered in this order so that the first check is not hidden by the second.
  item("&File", "&Nothing")->trigger();
  EXPECT_FALSE(p->ending());
  item("&File", "E&xit")->trigger();
  EXPECT_TRUE(p->ending());
  EXPECT_EQ(p->exitStatus(), 0);
}

TEST_F(QtPlatformTest, WindowMenuArrangesAndRaisesChildWindows) {
  p->showFrame();
  p->openGraphics(30, "Pair correlation function");
  p->configure({200, 100, -1, -1, -1, -1, -1});
  p->openText(40, "Notes");
  QMenu* w = p->windowMenu();
  ASSERT_NE(w, nullptr);
  // The list of windows is rebuilt when the menu is about to open, so the signal is sent by hand;
  // without it the menu would not yet name the child windows.
  emit w->aboutToShow();
  QStringList texts;
  for (QAction* a : w->actions())
    if (!a->isSeparator()) texts << a->text();
  EXPECT_EQ(texts, QStringList({"&Cascade", "&Tile", "&1 korb-test",
                                "&2 Pair correlation function", "&3 Notes"}));
  // Choosing a window brings it to the front.
  p->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(p->subWindow(40)));
  for (QAction* a : w->actions())
    if (a->text() == "&2 Pair correlation function") a->trigger();
  EXPECT_EQ(p->mdiArea()->activeSubWindow(), p->subWindow(30));
}

TEST_F(QtPlatformTest, WaitingGraphWindowComesToTheFrontAndSaysWhatItWaitsFor) {
  p->showFrame();
  p->openGraphics(30, "Pair correlation function");
  p->configure({200, 100, -1, -1, -1, -1, -1});
  p->openText(40, "Notes");  // opened later: it covers the graph
  p->setActive(30);
  p->setKeyHint("g(r) graph: digits move the cursor, A marks, Q leaves");
  QString status;
  QMdiSubWindow* activeMeanwhile = nullptr;
  UiSteps s = steps();
  // This step runs while waitKey below is waiting, so it records the active window and the status
  // line as they stand during the wait.
  s.then([&] {
    activeMeanwhile = p->mdiArea()->activeSubWindow();
    status = p->frame()->statusBar()->currentMessage();
    // Typing into the console while the graph waits raises the graph
    // again instead of being lost.
    p->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(p->subWindow(kMainUnit)));
    QTest::keyClick(p->console(), 'x');
  });
  // Raising the graph is checked in a step of its own, after the key sent to the console has been
  // dealt with. The x must not count as the answer: waitKey returns the q typed into the graph.
  s.then([&] {
    EXPECT_EQ(p->mdiArea()->activeSubWindow(), p->subWindow(30));
    QTest::keyClick(p->rasterView(30), 'q');
  });
  s.start();
  EXPECT_EQ(p->waitKey(), 'q');
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(activeMeanwhile, p->subWindow(30));
  EXPECT_EQ(status, "g(r) graph: digits move the cursor, A marks, Q leaves");
  // The wait has to clean up after itself: neither the waiting state nor the hint in the status
  // bar may remain once a key has come.
  EXPECT_FALSE(p->waitingForKey());
  EXPECT_TRUE(p->frame()->statusBar()->currentMessage().isEmpty());
}

TEST_F(QtPlatformTest, PlacedGraphMaximisesToTheWorkArea) {
  // As the g(r) graph: placed in cells, configured, then maximised by the
  // user.
  p->place(kFrameUnit, Placement::Set, 10, 0, 760, 850);
  p->showFrame();
  p->openGraphics(30, "Pair correlation function");
  p->configure({750, 320, -1, -1, -1, -1, -1});
  p->place(30, Placement::Set, 1, 1, 50, 30);
  p->update();
  auto* sub = qobject_cast<QMdiSubWindow*>(p->subWindow(30));
  // The placement has already given the window a size of its own, in cells; maximising has to
  // override that and take the whole viewport of the MDI area.
  sub->showMaximized();
  QCoreApplication::processEvents();
  EXPECT_EQ(sub->size(), p->mdiArea()->viewport()->size());
}

TEST_F(QtPlatformTest, GraphPictureScalesWithItsWindow) {
  p->showFrame();
  p->frame()->resize(1600, 1200);
  p->openGraphics(30, "graph");
  p->configure({150, 100, -1, -1, -1, -1, -1});
  Raster& r = p->raster();
  r.setColour(12);
  r.setPixelAt(3, 4);
  p->update();
  RasterView* view = p->rasterView(30);
  auto* sub = qobject_cast<QMdiSubWindow*>(p->subWindow(30));
  auto* gfx = dynamic_cast<GraphicsWindow*>(sub->widget());
  ASSERT_NE(gfx, nullptr);
  EXPECT_EQ(view->zoom(), 1) << "a new window shows its picture 1:1";
  // What the window needs around its picture: frame, title and the like. Adding it to a wanted
  // room gives the window size that leaves exactly that room. maximumViewportSize counts the room
  // as if no scroll bars were shown.
  const QSize margins = sub->size() - gfx->maximumViewportSize();

  // Room for 4 x 150 by a little more than 4 x 100: a whole factor, sharp.
  sub->resize(QSize(600, 407) + margins);
  QCoreApplication::processEvents();
  // The room is 600 x 407 for a picture of 150 x 100: the factors are 4 and 4.07, and the smaller
  // decides. At a whole factor the view is 600 x 400 and the 7 spare rows stay outside it.
  EXPECT_EQ(view->zoom(), 4);
  EXPECT_TRUE(view->sharp());
  EXPECT_EQ(view->size(), QSize(600, 400));
  const QImage shown = view->grab().toImage();
  // At zoom 4 the raster pixel 3,4 covers columns 12 to 15 and rows 16 to 19. Column 11 still
  // belongs to its left neighbour, so a sharp picture must not show red there.
  const Rgb red = palette()[12];
  for (int dy = 0; dy < 4; ++dy)
    for (int dx = 0; dx < 4; ++dx)
      EXPECT_EQ(shown.pixel(12 + dx, 16 + dy), qRgb(red.r, red.g, red.b)) << dx << "," << dy;
  EXPECT_NE(shown.pixel(11, 16), qRgb(red.r, red.g, red.b));

  // Any other size: the picture fills the room it has, aspect kept, smoothed.
  for (const QSize room : {QSize(500, 300), QSize(230, 400), QSize(100, 60)}) {
    SCOPED_TRACE(::testing::Message() << room.width() << "x" << room.height());
    sub->resize(room + margins);
    QCoreApplication::processEvents();
    const QSize v = view->size();
    // The tighter direction is filled: a room of 500 x 300 gives 450 x 300, and 100 x 60 gives 90
    // x 60. In 230 x 400 the width decides, and the height of 153.3 has to be rounded, hence the
    // tolerance on the ratio of 1.5.
    EXPECT_TRUE(v.width() == room.width() || v.height() == room.height()) << "fills one way";
    EXPECT_LE(v.width(), room.width());
    EXPECT_LE(v.height(), room.height());
    EXPECT_NEAR(static_cast<double>(v.width()) / v.height(), 1.5, 0.02);
  }
  // Maximised, the window fills the frame's work area and so does the picture.
  sub->showMaximized();
  QCoreApplication::processEvents();
  EXPECT_EQ(sub->size(), p->mdiArea()->viewport()->size());
  const QSize room = gfx->maximumViewportSize();
  EXPECT_TRUE(view->width() == room.width() || view->height() == room.height());
}

TEST_F(QtPlatformTest, HelpRoutineShowsThePlatformHelp) {
  p->appendMenu(entry(1, kMenuEnabled, "&Help"));
  p->appendMenu(entry(1, kMenuEnabled, "&Contents", {BuiltIn::Help, {}}));
  p->showFrame();
  QString shown;
  UiSteps s = steps();
  bool fixed = false, unwrapped = false;
  // The help window is modal, so the trigger below does not return while it is open. The step
  // waits for its text field, copies what it needs, and closes the window to let the test go on.
  s.when([] { return modalWindow() && modalWindow()->findChild<QPlainTextEdit*>(); },
         [&] {
           auto* text = modalWindow()->findChild<QPlainTextEdit*>();
           shown = text->toPlainText();
           fixed = QFontInfo(text->font()).fixedPitch();
           unwrapped = text->lineWrapMode() == QPlainTextEdit::NoWrap;
           static_cast<QDialog*>(modalWindow())->done(0);
         });
  s.start();
  item("&Help", "&Contents")->trigger();
  EXPECT_TRUE(s.finished());
  EXPECT_TRUE(fixed) << "columns stay columns";
  EXPECT_TRUE(unwrapped);
  // The length is passed along with the data, so the comparison does not rely on the help text
  // ending in a zero byte.
  EXPECT_EQ(shown, QString::fromUtf8(platformHelpText().data(),
                                     static_cast<qsizetype>(platformHelpText().size())));
  EXPECT_FALSE(p->ending());
}

// A stop in a menu routine is shown in a message box, then the program
// ends with 0 for a normal end and 1 after an error.
TEST_F(QtPlatformTest, StopInMenuRoutineIsShownAndEndsTheProgram) {
  struct Case {
    korb::Stop stop;
    int status;
    std::vector<QString> shown;  // parts of the message box text
  };
  // The three fields of a stop are its message, its code and whether it is an error. The last one
  // decides the exit status, and an error with an empty message and code still has to show that
  // the program was terminated.
  const Case cases[] = {
      {{"Cannot read file08.dat, record 12", "9898", true},
       1,
       {"Cannot read file08.dat, record 12", "9898", "Program terminated"}},
      {{"", "", true}, 1, {"Program terminated"}},
      {{"End of the session", "", false}, 0, {"End of the session"}},
  };
  for (const Case& c : cases) {
    // Each case ends its program, so the next one needs a fresh platform. The new one is built
    // before the assignment destroys the old one; for a moment both exist.
    p = std::make_unique<QtPlatform>("korb-test");
    bool after = false;
    p->appendMenu(entry(1, kMenuEnabled, "&File"));
    p->appendMenu(entry(1, kMenuEnabled, "&Fail", {BuiltIn::None, [&] {
                                                     throw korb::Stop(c.stop);
                                                     after = true;
                                                   }}));
    p->showFrame();
    QString shown;
    UiSteps s = steps();
    s.when([] { return qobject_cast<QMessageBox*>(modalWindow()) != nullptr; },
           [&] {
             auto* box = qobject_cast<QMessageBox*>(modalWindow());
             shown = box->text();
             // The message box is modal and holds up the trigger below until it is closed, so its
             // text is read before this call.
             box->done(0);
           });
    s.start();
    item("&File", "&Fail")->trigger();
    EXPECT_TRUE(s.finished()) << c.stop.message;
    for (const QString& part : c.shown) EXPECT_TRUE(shown.contains(part)) << shown.toStdString();
    EXPECT_FALSE(after);
    EXPECT_TRUE(p->ending());
    EXPECT_EQ(p->exitStatus(), c.status);
    // After a stop the menus are not enabled again, unlike after a command that returns normally,
    // so no further command can be chosen while the program ends.
    EXPECT_FALSE(menu("&File")->menuAction()->isEnabled());
  }
}

// ---------------------------------------------------------------- console

TEST_F(QtPlatformTest, ReadLineTakesTheTypedLineAfterItsPrompt) {
  p->showFrame();
  p->write("first record");
  p->prompt(" Number of boxes ? ");
  UiSteps s = steps();
  // The step must wait until the console accepts a line, because keys typed earlier are dropped,
  // as the end of this test shows.
  s.when([this] { return accepting(); }, [this] { typeLine(p->console(), "1001"); });
  s.start();
  EXPECT_EQ(p->readLine(), "1001");
  EXPECT_TRUE(s.finished());
  // A record ends its line but a prompt does not, so the typed text follows the question directly
  // and Enter supplies the newline.
  EXPECT_EQ(p->console()->toPlainText(), "first record\n Number of boxes ? 1001\n");

  // Nobody reads now: typing is ignored.
  EXPECT_FALSE(accepting());
  QTest::keyClicks(p->console(), "77");
  EXPECT_EQ(p->console()->toPlainText(), "first record\n Number of boxes ? 1001\n");
  EXPECT_TRUE(p->console()->pendingInput().isEmpty());
}

TEST_F(QtPlatformTest, TypingIsEditedBeforeEnterAndRecordsGoBeforeIt) {
  p->showFrame();
  p->prompt("n = ");
  UiSteps s = steps();
  s.when([this] { return accepting(); },
         [this] {
           QTest::keyClicks(p->console(), "12x");
           QTest::keyClick(p->console(), Qt::Key_Backspace);
           // A record written meanwhile goes before the half-typed line.
           p->console()->writeRecord("note");
           QTest::keyClicks(p->console(), "3");
           QTest::keyClick(p->console(), Qt::Key_Return);
         });
  s.start();
  EXPECT_EQ(p->readLine(), "123");
  // The 12 typed so far is taken off the prompt's line, the record completes that line as "n =
  // note", and the 12 comes back on the next line, where the 3 joins it. The answer is thus 123,
  // without any of the record.
  EXPECT_EQ(p->console()->toPlainText(), "n = note\n123\n");

  UiSteps again = steps();
  again.when([this] { return accepting(); },
             [this] {
               QTest::keyClicks(p->console(), "wrong");
               // Escape throws away what has been typed so far; otherwise the read would return
               // wrong7.
               QTest::keyClick(p->console(), Qt::Key_Escape);
               typeLine(p->console(), "7");
             });
  again.start();
  EXPECT_EQ(p->readLine(), "7");
}

TEST_F(QtPlatformTest, InnermostReadGetsTheLine) {
  std::string inner;
  p->appendMenu(entry(1, kMenuEnabled, "&File"));
  p->appendMenu(entry(1, kMenuEnabled, "&Ask", {BuiltIn::None, [&] {
                                                  p->prompt("file name: ");
                                                  inner = p->readLine();
                                                }}));
  p->showFrame();
  UiSteps s = steps();
  // The idle read waits; a command chosen meanwhile asks for a line of its
  // own, which takes the first line typed; the next one goes to the idle read.
  s.when([this] { return accepting(); }, [this] { item("&File", "&Ask")->trigger(); })
      .when([this] { return accepting() && p->commandRunning(); },
            [this] { typeLine(p->console(), "file07.dat"); })
      .when([this] { return accepting() && !p->commandRunning(); },
            [this] { typeLine(p->console(), "42"); });
  s.start();
  // This read runs the event loop in which the steps trigger the menu item, and the routine's own
  // read waits inside it. The inner read must return first, since the outer one cannot go on while
  // the routine is on the stack.
  EXPECT_EQ(p->readLine(), "42");
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(inner, "file07.dat");
  // Three pieces are compared: the answered prompt, the line for the idle read, and the empty
  // piece after the last newline.
  EXPECT_EQ(lastLines(p->console()->toPlainText(), 3), "file name: file07.dat\n42\n");
}

TEST_F(QtPlatformTest, PauseWaitsForEnter) {
  p->showFrame();
  UiSteps s = steps();
  // An empty line is enough: pause needs only Enter and gives no text back.
  s.when([this] { return accepting(); }, [this] { typeLine(p->console(), ""); });
  s.start();
  p->pause("Press Enter to go on");
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(p->console()->toPlainText(), "Press Enter to go on\n");
}

TEST_F(QtPlatformTest, ClosingTheFrameEndsTheProgramNormally) {
  bool returned = false;
  p->showFrame();
  UiSteps s = steps();
  s.when([this] { return accepting(); }, [this] { p->frame()->close(); });
  s.start();
  // Closing the frame ends the run from within readLine. Control does not come back to the body
  // after that call, so returned stays false, and runMain itself still returns to the test.
  p->runMain([&](Platform& pl) {
    pl.write("banner");
    pl.readLine();
    returned = true;
  });
  EXPECT_TRUE(s.finished());
  EXPECT_FALSE(returned);
  EXPECT_TRUE(p->ending());
  EXPECT_EQ(p->exitStatus(), 0);
}

// ---------------------------------------------------------------- graphics

TEST_F(QtPlatformTest, GraphicsWindowShowsItsRaster) {
  p->showFrame();
  p->frame()->resize(1600, 1200);
  // raster needs a graphics window that has been configured. With no window, or one merely opened,
  // it stops the program instead of handing out a picture of unknown size.
  EXPECT_THROW(p->raster(), korb::Stop);
  p->openGraphics(30, "Pair correlation function");
  EXPECT_THROW(p->raster(), korb::Stop) << "no raster before configure";

  // A field of -1 leaves the choice to the platform, and the result holds the values really in
  // use. Columns and rows are whole 8 x 16 cells, so 750 pixels give 93 columns and the remaining
  // 6 pixels are not counted.
  const WindowConfig c = p->configure({750, 320, -1, -1, -1, -1, -1});
  EXPECT_EQ(c.xpix, 750);
  EXPECT_EQ(c.ypix, 320);
  EXPECT_EQ(c.cols, 750 / 8);
  EXPECT_EQ(c.rows, 320 / 16);
  EXPECT_EQ(c.colours, 256);
  EXPECT_EQ(c.bits, 8);
  EXPECT_EQ(c.fontsize, 16);
  Raster& r = p->raster();
  EXPECT_EQ(r.width(), 750);
  EXPECT_EQ(r.height(), 320);
  RasterView* view = p->rasterView(30);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size(), QSize(750, 320));
  EXPECT_EQ(p->subWindow(30)->windowTitle(), "Pair correlation function");

  r.setColour(12);
  r.rectangle(true, 10, 10, 19, 19);
  p->update();
  // The check goes through the widget's own painting, so it covers the step from colour number to
  // screen colour. The view is still 1:1 here, so raster and screen coordinates agree.
  const QImage shown = view->grab().toImage();
  const Rgb red = palette()[12], black = palette()[0];
  EXPECT_EQ(shown.pixel(15, 15), qRgb(red.r, red.g, red.b));
  EXPECT_EQ(shown.pixel(30, 30), qRgb(black.r, black.g, black.b));

  // A record written to the unit lands in the picture's text window.
  const auto before = r.generation();
  p->writeUnit(30, "    5 ( 0.50000E+00)");
  EXPECT_NE(r.generation(), before);

  // Placement in 8x16 cells.
  p->place(30, Placement::Set, 1, 1, 49, 29);
  // At least as placed, and wide enough for the 750-pixel picture 1:1.
  EXPECT_EQ(p->subWindow(30)->height(), 464);
  EXPECT_GE(p->subWindow(30)->width(), 750);
  // Row 1 starts one cell down, at 16 pixels. Column 1 would lie at 8 pixels, over the main
  // window, so only the vertical place is kept as asked.
  EXPECT_EQ(p->subWindow(30)->y(), 16);
  // Asked for a place over the main window, it goes beside it where there is room.
  EXPECT_EQ(p->subWindow(30)->x(), p->subWindow(kMainUnit)->geometry().right() + 1);

  // Platform defaults, and a new size gives a new picture.
  const WindowConfig d = p->configure({});
  EXPECT_EQ(d.xpix, 640);
  EXPECT_EQ(d.ypix, 480);
  EXPECT_EQ(d.cols, 80);
  EXPECT_EQ(d.rows, 30);
  // The window keeps its size when the picture changes, so the new picture is scaled into it and
  // only the ratio of its sides can be foretold.
  EXPECT_NEAR(view->size().width() / static_cast<double>(view->size().height()), 640.0 / 480, 0.01)
      << "the new picture, scaled";
  // This pixel lay in the filled rectangle before; 0 shows that configuring gave an empty picture
  // and did not carry the old one over.
  EXPECT_EQ(p->raster().at(15, 15), 0);
}

TEST_F(QtPlatformTest, ClosedUnitsKeepTheirWindowOnlyWhenAsked) {
  p->showFrame();
  p->openGraphics(30, "kept");
  p->configure({});
  // After closeUnit the unit number no longer leads to the window, so the pointer must be fetched
  // now to check later that the window is still on screen.
  QWidget* kept = p->subWindow(30);
  p->openText(12, "List of valuables");
  p->writeUnit(12, " ==== List ===");
  EXPECT_EQ(p->textView(12)->toPlainText(), " ==== List ===\n");
  // This window may be deleted when its unit is closed. A QPointer turns null in that case, so the
  // test below can accept both a deleted and a merely hidden window without touching freed memory.
  QPointer<QWidget> dropped = p->subWindow(12);

  p->closeUnit(30, true);
  p->closeUnit(12, false);
  EXPECT_EQ(p->subWindow(30), nullptr);
  EXPECT_EQ(p->subWindow(12), nullptr);
  EXPECT_THROW(p->raster(), korb::Stop) << "the drawing target is gone";
  EXPECT_TRUE(kept->isVisible());
  EXPECT_TRUE(dropped.isNull() || !dropped->isVisible());

  // The main text window cannot be closed by the program.
  p->closeUnit(kMainUnit, false);
  EXPECT_TRUE(p->subWindow(kMainUnit)->isVisible());
}

// Arrow and editing keys give 224 and then a second code; function keys give 0 first, with F1 as
// 59 and F10 nine higher as 68. Delete brings a text of its own and still comes as two codes, so
// the key is looked at before the text. For letters the text decides, which keeps m and M apart.
TEST(KeyCodes, ExtendedKeysComeAsTwoCodes) {
  struct Case {
    int key;
    const char* text;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {Qt::Key_Left, "", {224, 75}},   {Qt::Key_Right, "", {224, 77}},
      {Qt::Key_Up, "", {224, 72}},     {Qt::Key_Down, "", {224, 80}},
      {Qt::Key_Home, "", {224, 71}},   {Qt::Key_End, "", {224, 79}},
      {Qt::Key_PageUp, "", {224, 73}}, {Qt::Key_PageDown, "", {224, 81}},
      {Qt::Key_Insert, "", {224, 82}}, {Qt::Key_Delete, "\x7f", {224, 83}},
      {Qt::Key_F1, "", {0, 59}},       {Qt::Key_F10, "", {0, 68}},
      {Qt::Key_Return, "\r", {13}},    {Qt::Key_Enter, "\r", {13}},
      {Qt::Key_Escape, "\x1b", {27}},  {Qt::Key_Backspace, "\b", {8}},
      {Qt::Key_M, "m", {'m'}},         {Qt::Key_M, "M", {'M'}},
      {Qt::Key_7, "7", {'7'}},         {Qt::Key_Shift, "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keyCodes(c.key, QString::fromLatin1(c.text)), c.codes) << "key " << c.key;
}

TEST_F(QtPlatformTest, KeysTypedAheadAreKeptAndWaitedFor) {
  p->showFrame();
  p->openGraphics(30, "graph");
  p->configure({});
  RasterView* view = p->rasterView(30);
  // Nobody waits yet, so the codes queue up: the arrow puts in 224 and 77, the letter one more.
  // Each waitKey takes a single code, so an arrow needs two calls.
  QTest::keyClick(view, Qt::Key_Right);
  QTest::keyClick(view, 'a');
  EXPECT_EQ(p->waitKey(), 224);
  EXPECT_EQ(p->waitKey(), 77);
  EXPECT_EQ(p->waitKey(), 'a');

  UiSteps s = steps();
  // The queue is empty now, so the next waitKey has to wait, and the key comes from a step that
  // runs during that wait.
  s.then([view] { QTest::keyClick(view, Qt::Key_Escape); });
  s.start();
  EXPECT_EQ(p->waitKey(), 27);
  EXPECT_TRUE(s.finished());
}

// ---------------------------------------------------------------- dialogs

// A resource table as the programs hold them: caption and size in dialog
// units, then the controls.
DialogDef directoryDialog() {
  // The fields are id, caption, place, size and controls; a control has id, type, text, place and
  // size. Controls with the id -1 cannot be told apart by number, so tests look for them by their
  // text.
  DialogDef d{117, "Directory", 0, 0, 200, 100, {}};
  d.controls = {
      {10, ControlType::Text, "Current directory : ", 8, 8, 100, 10},
      {11, ControlType::Group, "Where", 4, 22, 192, 40},
      {1032, ControlType::Edit, "", 10, 34, 180, 13},
      {12, ControlType::Bitmap, "", 150, 4, 40, 16},
      {IDOK, ControlType::DefaultButton, "OK", 40, 76, 50, 14},
      {IDCANCEL, ControlType::Button, "Cancel", 110, 76, 40, 14},
      {3, ControlType::Button, "Lock", 154, 76, 40, 14},
      // Two static texts without an id of their own.
      {-1, ControlType::Text, "first note", 8, 64, 90, 10},
      {-1, ControlType::Text, "second note", 100, 64, 90, 10},
  };
  return d;
}
// The table is const and shared by the tests below. Texts and states are changed through a Dialog
// built from it, so each test starts from the same contents.
const DialogDef kDirectoryDialog = directoryDialog();

// A dialog that has been ended can still be the active one while its routine goes on, but it is
// hidden. Asking for visibility as well keeps a step from clicking in a window that is already
// over.
DialogWindow* shownDialog(QtPlatform& p) {
  DialogWindow* d = p.activeDialog();
  return d && d->isVisible() ? d : nullptr;
}

TEST_F(QtPlatformTest, DialogIsBuiltFromItsTableAndEndedByABoundRoutine) {
  p->showFrame();
  Dialog d(kDirectoryDialog);
  // Texts set before the run take the place of the table's own, so the edit field opens with this
  // one.
  d.setText(1032, "/tmp");
  std::string seen;
  d.bind(IDOK, [&](Dialog& dlg, int) {
    seen = dlg.text(1032);
    // The value given to end becomes the result of runDialog. It need not be a control's id: 7
    // appears nowhere in the table, so it can only have come from here.
    dlg.end(7);
  });
  d.bind(3, [](Dialog& dlg, int) {
    dlg.setText(10, "Locked");
    dlg.setEnabled(3, false);
  });

  UiSteps s = steps();
  s.when([this] { return shownDialog(*p) != nullptr; },
         [&] {
           DialogWindow* w = shownDialog(*p);
           EXPECT_EQ(w->windowTitle(), "Directory");
           // Table sizes are in dialog units, and width and height are converted separately, so
           // the expected pixels are worked out with the same two functions.
           EXPECT_EQ(w->size(), QSize(dluToPixelsX(200), dluToPixelsY(100)));
           auto* edit = qobject_cast<QLineEdit*>(w->control(1032));
           ASSERT_NE(edit, nullptr);
           EXPECT_EQ(edit->text(), "/tmp");
           EXPECT_EQ(edit->geometry(), QRect(dluToPixelsX(10), dluToPixelsY(34), dluToPixelsX(180),
                                             dluToPixelsY(13)));
           auto* group = qobject_cast<QGroupBox*>(w->control(11));
           ASSERT_NE(group, nullptr);
           EXPECT_EQ(group->title(), "Where");
           auto* bitmap = qobject_cast<QLabel*>(w->control(12));
           ASSERT_NE(bitmap, nullptr);
           EXPECT_EQ(bitmap->frameShape(), QFrame::Box);
           EXPECT_TRUE(buttonWithText(w, "OK")->isDefault());
           EXPECT_FALSE(buttonWithText(w, "Cancel")->isDefault());
           QStringList labels;
           for (QLabel* l : w->findChildren<QLabel*>()) labels << l->text();
           EXPECT_TRUE(labels.contains("first note") && labels.contains("second note"));

           // A routine that changes texts and states without ending the dialog.
           buttonWithText(w, "Lock")->click();
           EXPECT_TRUE(w->isVisible());
           EXPECT_EQ(qobject_cast<QLabel*>(w->control(10))->text(), "Locked");
           EXPECT_FALSE(buttonWithText(w, "Lock")->isEnabled());

           // The new text goes into the widget, not into the Dialog, so the routine bound to OK
           // finds it only if it is carried over before the routine runs.
           edit->setText("/work/data");
           buttonWithText(w, "OK")->click();
         });
  s.start();
  EXPECT_EQ(p->runDialog(d), 7);
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(seen, "/work/data") << "the routine reads what was typed";
  EXPECT_EQ(d.text(1032), "/work/data") << "texts stay readable after the run";
  EXPECT_EQ(d.text(10), "Locked");
  // Once runDialog has returned, no dialog is active any more, while the texts are still held by
  // d.
  EXPECT_EQ(p->activeDialog(), nullptr);
}

TEST_F(QtPlatformTest, CloseButtonAndEscapeCloseADialog) {
  p->showFrame();
  {
    Dialog d(kDirectoryDialog);
    UiSteps s = steps();
    // No routine is bound to Cancel here, so closing the window ends the dialog with IDCANCEL by
    // itself.
    s.when([this] { return shownDialog(*p) != nullptr; }, [this] { shownDialog(*p)->close(); });
    s.start();
    EXPECT_EQ(p->runDialog(d), IDCANCEL);
  }
  {
    // A Cancel routine that keeps the dialog open: the close button and Esc
    // run it, and the dialog stays until OK.
    Dialog d(kDirectoryDialog);
    int cancels = 0;
    // A bound routine replaces that ending: as it does not call end, the dialog stays. The close
    // button and Esc each run it once, which gives the count of 2.
    d.bind(IDCANCEL, [&](Dialog&, int) { ++cancels; });
    bool openAfterClose = false;
    UiSteps s = steps();
    s.when([this] { return shownDialog(*p) != nullptr; },
           [&] {
             DialogWindow* w = shownDialog(*p);
             w->close();
             QTest::keyClick(w, Qt::Key_Escape);
             openAfterClose = w->isVisible();
             // OK has no bound routine in this case, so a click ends the dialog with the button's
             // own id, IDOK.
             buttonWithText(w, "OK")->click();
           });
    s.start();
    EXPECT_EQ(p->runDialog(d), IDOK);
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(openAfterClose);
  }
}

TEST_F(QtPlatformTest, DialogEndedByItsRoutineLeavesTheScreenAtOnce) {
  p->showFrame();
  Dialog d(kDirectoryDialog);
  std::string line;
  d.bind(IDOK, [&](Dialog& dlg, int) {
    // end hides the window straight away, although the click that led here is still being handled
    // and runDialog has not returned. Were the window only hidden on return, it would cover the
    // console during the read that follows.
    dlg.end(IDOK);
    line = p->readLine();  // the routine goes on with other work
  });
  bool dialogShownDuringRead = true;
  UiSteps s = steps();
  s.when([this] { return shownDialog(*p) != nullptr; },
         [this] { buttonWithText(shownDialog(*p), "OK")->click(); })
      .when([this] { return accepting(); },
            [&] {
              // activeDialog is still set at this point, because runDialog is waiting for the
              // routine to finish; only its visibility has changed.
              dialogShownDuringRead = p->activeDialog()->isVisible();
              typeLine(p->console(), "go");
            });
  s.start();
  EXPECT_EQ(p->runDialog(d), IDOK);
  EXPECT_TRUE(s.finished());
  EXPECT_FALSE(dialogShownDuringRead);
  EXPECT_EQ(line, "go");
}

// The menu that comes back: a routine ends its dialog and runs it again.
// Only one of the two windows may be on screen, or the hidden-behind one
// would still block the user.
TEST_F(QtPlatformTest, DialogRunAgainFromItsOwnRoutineShowsOneWindow) {
  p->showFrame();
  Dialog d(kDirectoryDialog);
  int runs = 0;
  d.bind(IDOK, [&](Dialog& dlg, int) {
    dlg.end(IDOK);
    // The second run is nested in the routine of the first, so the outer runDialog returns only
    // after the inner one. The routine runs again for the second OK, and the count keeps it from
    // opening a third dialog.
    if (++runs == 1) p->runDialog(dlg);
  });
  // Counts through the frame's children and not through activeDialog, which knows a single dialog
  // and could not show that an older window is still on screen.
  auto visibleDialogs = [this] {
    int n = 0;
    for (DialogWindow* w : p->frame()->findChildren<DialogWindow*>()) n += w->isVisible();
    return n;
  };
  DialogWindow* first = nullptr;
  int visibleDuringSecond = -1;
  UiSteps s = steps();
  s.when([this] { return shownDialog(*p) != nullptr; },
         [&] {
           // The first window is remembered so that the next step can wait for a different one and
           // does not click OK in the same window twice.
           first = shownDialog(*p);
           buttonWithText(first, "OK")->click();
         })
      .when([&] { return shownDialog(*p) != nullptr && shownDialog(*p) != first; },
            [&] {
              visibleDuringSecond = visibleDialogs();
              buttonWithText(shownDialog(*p), "OK")->click();
            });
  s.start();
  EXPECT_EQ(p->runDialog(d), IDOK);
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(visibleDuringSecond, 1);
  EXPECT_EQ(visibleDialogs(), 0);
}

TEST_F(QtPlatformTest, StopInABoundRoutineLeavesRunDialog) {
  p->showFrame();
  Dialog d(kDirectoryDialog);
  // stopProgram throws a Stop inside a routine called from the dialog's event handling; it has to
  // come out of runDialog as the same exception, with its message unchanged.
  d.bind(IDOK, [](Dialog&, int) { korb::stopProgram("Cannot open file07.dat", "", true); });
  UiSteps s = steps();
  s.when([this] { return shownDialog(*p) != nullptr; },
         [this] { buttonWithText(shownDialog(*p), "OK")->click(); });
  s.start();
  try {
    p->runDialog(d);
    ADD_FAILURE() << "runDialog returned";
  } catch (const korb::Stop& stop) {
    EXPECT_EQ(stop.message, "Cannot open file07.dat");
  }
  // The active dialog must be cleared on this way out too, or later code would take the abandoned
  // dialog for an open one.
  EXPECT_EQ(p->activeDialog(), nullptr);
  EXPECT_FALSE(p->ending()) << "the boundary, not runDialog, ends the program";
}

TEST_F(QtPlatformTest, StopInADialogOfAMenuCommandEndsTheProgram) {
  bool after = false;
  Dialog d(kDirectoryDialog);
  d.bind(IDOK, [](Dialog&, int) { korb::stopProgram("Bad pair list", "77", true); });
  p->appendMenu(entry(1, kMenuEnabled, "&File"));
  p->appendMenu(entry(1, kMenuEnabled, "&Dialog", {BuiltIn::None, [&] {
                                                     // The Stop passes through runDialog and then through
                                                     // this routine, so the line after the call does not
                                                     // run. It is caught where the menu command was
                                                     // started, which shows the message box and ends the
                                                     // program.
                                                     p->runDialog(d);
                                                     after = true;
                                                   }}));
  p->showFrame();
  QString shown;
  UiSteps s = steps();
  // The steps follow the stop outwards: OK in the dialog raises it, then the message box shows its
  // message and code. The box is modal, so the trigger below returns only after done.
  s.when([this] { return shownDialog(*p) != nullptr; },
         [this] { buttonWithText(shownDialog(*p), "OK")->click(); })
      .when([] { return qobject_cast<QMessageBox*>(modalWindow()) != nullptr; },
            [&] {
              auto* box = qobject_cast<QMessageBox*>(modalWindow());
              shown = box->text();
              box->done(0);
            });
  s.start();
  item("&File", "&Dialog")->trigger();
  EXPECT_TRUE(s.finished());
  EXPECT_FALSE(after);
  EXPECT_TRUE(shown.contains("Bad pair list"));
  EXPECT_TRUE(shown.contains("77"));
  // The stop was raised with its error flag set, so the exit status is 1, the same as for a stop
  // raised directly in a menu routine.
  EXPECT_EQ(p->exitStatus(), 1);
  EXPECT_EQ(p->activeDialog(), nullptr);
}

}  // namespace
}  // namespace korb::plot

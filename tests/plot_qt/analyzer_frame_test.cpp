// The analyzer's own start-up in the windowed front end: its frame, its
// menu bar exactly as its table, and its cursor-help dialog opened from the
// menu and ended with OK.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <memory>

#include "analyzer/analyzer.h"
#include "analyzer/resources/dialogs.h"
#include "analyzer/resources/menus.h"
#include "plot/qt/dialog_window.h"
#include "plot/qt/qt_platform.h"
#include "ui_steps.h"

namespace korb::plot {
namespace {

TEST(AnalyzerFrame, MenuBarIsTheAnalyzersTableAndCursorHelpOpensItsDialog) {
  QtPlatform p("korb-qel04");
  auto a = std::make_unique<analyzer::Analyzer>();
  ASSERT_TRUE(
      p.runInitialSettings([&](Platform& pl) { return analyzer::initialSettings(pl, *a); }));
  p.showFrame();
  EXPECT_EQ(p.frame()->frameGeometry(), QRect(10, 0, 760, 850));

  // Flatten the menu bar into (menu, text) rows in the table's order: the
  // title first, separators as empty texts.
  std::vector<std::pair<int, QString>> shown;
  int n = 0;
  for (QAction* top : p.frame()->menuBar()->actions()) {
    ++n;
    shown.emplace_back(n, top->text());
    for (QAction* a2 : top->menu()->actions())
      shown.emplace_back(n, a2->isSeparator() ? QString() : a2->text());
  }
  std::vector<std::pair<int, QString>> table;
  for (const analyzer::res::MenuEntry& e : analyzer::res::kMenuBar)
    table.emplace_back(e.menu, e.separator ? QString() : QString::fromLatin1(e.text));
  // Then the platform's Window menu (its window list is made as it opens).
  for (const char* t : {"&Window", "&Cascade", "&Tile"})
    table.emplace_back(4, QString::fromLatin1(t));
  EXPECT_EQ(shown, table);

  QAction* cursorHelp = nullptr;
  for (QAction* top : p.frame()->menuBar()->actions())
    for (QAction* a2 : top->menu()->actions())
      if (a2->text() == "&Cursor manupilation") cursorHelp = a2;
  ASSERT_NE(cursorHelp, nullptr);

  QString caption;
  QStringList labels;
  testing::UiSteps s([&] {
    ADD_FAILURE() << "dialog 109 did not open";
    p.finish(99);
  });
  s.when([&] { return p.activeDialog() && p.activeDialog()->isVisible(); },
         [&] {
           DialogWindow* w = p.activeDialog();
           caption = w->windowTitle();
           for (QLabel* l : w->findChildren<QLabel*>()) labels << l->text();
           testing::buttonWithText(w, "OK")->click();
         });
  s.start();
  cursorHelp->trigger();
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(caption, "Cursor usage (Infomation)");
  EXPECT_TRUE(labels.contains("Cursor Operation on PCF graph"));
  EXPECT_TRUE(labels.contains("[Q] : quit from the analysis mode"));
  EXPECT_FALSE(p.ending());
  for (QAction* m : p.frame()->menuBar()->actions())
    EXPECT_TRUE(m->isEnabled()) << m->text().toStdString();
}

TEST(AnalyzerDialogs, OneLineCaptionsFitTheirControls) {
  // Every static text of every dialog of the analyzer, as the program fills
  // the Display Menu ("Nearest distance /nm" over a narrow column).
  for (int id : {101, 107, 109, 114, 117, 120}) {
    Dialog d(analyzer::res::dialog(id));
    DialogWindow w(d, [](const std::function<void()>& f) { f(); }, nullptr);
    for (QLabel* l : w.findChildren<QLabel*>()) {
      if (l->text().isEmpty()) continue;
      const QFontMetrics fm(l->font());
      if (fm.lineSpacing() * 2 <= l->height()) continue;  // room to wrap
      EXPECT_LE(fm.horizontalAdvance(l->text()), l->width())
          << "dialog " << id << ": " << l->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace korb::plot

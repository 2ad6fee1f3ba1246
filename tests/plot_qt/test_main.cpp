// The Qt front end's tests share one QApplication on the offscreen
// platform, so they run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QString>

namespace {

QtMessageHandler qtDefault = nullptr;

// The offscreen platform reports, for every window, a feature it lacks;
// that line says nothing about the code under test.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("does not support propagateSizeHints"))) return;
  qtDefault(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  qtDefault = qInstallMessageHandler(quietHandler);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

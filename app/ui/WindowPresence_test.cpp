// Windows shown by WindowPresence, offscreen: where one comes up, and a minimised one brought
// forward.
#include "WindowPresence.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

class WindowPresenceTest : public ::testing::Test {
 protected:
  WindowPresenceTest() { QCursor::setPos(area().center()); }
  static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  QApplication& app_ = testing::offscreenApplication();
};

// A window comes up whole on the pointer's screen: one never shown, one larger than the screen,
// one left off the screen's edge; one the user placed on the screen stays there.
TEST_F(WindowPresenceTest, AWindowComesUpWholeOnThePointersScreen) {
  const struct {
    const char* what;
    QRect before;  // null: never moved
    bool stays;
  } cases[] = {
      {"never placed", QRect(QPoint(), QSize(300, 200)), false},
      {"larger than the screen", QRect(QPoint(), area().size() + QSize(400, 300)), false},
      {"partly off the edge", QRect(area().bottomRight() - QPoint(100, 50), QSize(300, 200)), false},
      {"far off", QRect(QPoint(-5000, 9000), QSize(300, 200)), false},
      {"placed on the screen", QRect(area().topLeft() + QPoint(10, 20), QSize(300, 200)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.resize(c.before.size());
    if (c.before.topLeft() != QPoint()) window.move(c.before.topLeft());
    WindowPresence presence;
    presence.follow(window, true, 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(area().contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    if (c.stays) {
      EXPECT_EQ(window.pos(), c.before.topLeft());
    }
  }
}

// A second start asks the only window forward while it is minimised: it is restored, not only
// raised behind its minimised state; a window already shown is not moved by a raise.
TEST_F(WindowPresenceTest, ARaisedWindowIsRestoredFromMinimised) {
  QWidget window;
  window.resize(300, 200);
  WindowPresence presence;
  presence.follow(window, true, 0);
  const QPoint shownAt = window.pos();
  window.showMinimized();
  ASSERT_TRUE(window.isMinimized());
  presence.follow(window, true, 0);
  EXPECT_TRUE(window.isMinimized()) << "no request to come forward";
  presence.follow(window, true, 1);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.pos(), shownAt);
}

}  // namespace
}  // namespace kc

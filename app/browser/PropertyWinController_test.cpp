// Properties windows: the cascade of one window after another, closing exactly the window closed,
// with the controllers alone and with their views on the offscreen platform.
#include "PropertyWinController.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include "PropertyWindowView.h"
#include "QtTestPrinters.h"
#include "WinManager.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

// The values follow the field order of PropertyFields. Only the name varies, which is how the
// tests tell windows apart.
PropertyFields fieldsNamed(const QString& name) {
  return {"icon_106_128", name, "PDF document", "/Documents/reports", "1.5 MB", "2026/12/01 09:30:00"};
}

// The window list and the cascade point live in the shared WinManager, so it is reset before and
// after each test; a point left by an earlier test would shift the first window.
class PropertyWindowsTest : public ::testing::Test {
 protected:
  PropertyWindowsTest() { WinManager::resetSharedInstance(); }
  ~PropertyWindowsTest() override { WinManager::resetSharedInstance(); }

  // Returned by reference, so each check sees the list as it is at that moment.
  static QList<std::shared_ptr<ManagedWindow>>& registry() {
    return WinManager::sharedInstance().propertyWinControllerArray();
  }
};

TEST_F(PropertyWindowsTest, EachWindowCascadesFromThePointThePreviousOneLeft) {
  // All three calls pass the same starting point, but only the first uses it. It leaves 300 + 22
  // and 200 + 22 for the second, which leaves (344, 244) for the third.
  const auto first = PropertyWinController::open(fieldsNamed("a.pdf"), {300, 200}, 22);
  const auto second = PropertyWinController::open(fieldsNamed("b.pdf"), {300, 200}, 22);
  const auto third = PropertyWinController::open(fieldsNamed("c.pdf"), {300, 200}, 22);
  EXPECT_EQ(first->topLeft(), QPointF(300, 200)) << "the first window stays where it was put";
  EXPECT_EQ(second->topLeft(), QPointF(322, 222));
  EXPECT_EQ(third->topLeft(), QPointF(344, 244));
  EXPECT_EQ(WinManager::sharedInstance().propertyWinNextPoint(), QPointF(366, 266));
  EXPECT_EQ(second->fields(), fieldsNamed("b.pdf"));
}

TEST_F(PropertyWindowsTest, ClosingAWindowRemovesExactlyItsController) {
  // Weak pointers leave ownership to the list, so an expired one shows that the controller was
  // really destroyed.
  std::weak_ptr<PropertyWinController> windows[3];
  for (auto& window : windows) window = PropertyWinController::open(fieldsNamed("a.pdf"), {}, 22);
  ASSERT_EQ(registry().size(), 3);

  // The temporary from lock() holds the controller until the end of this statement, so expiry can
  // only be checked on the next one.
  windows[1].lock()->close();
  EXPECT_TRUE(windows[1].expired()) << "the list held the only lasting reference";
  ASSERT_EQ(registry().size(), 2);
  EXPECT_EQ(registry()[0], windows[0].lock());
  EXPECT_EQ(registry()[1], windows[2].lock());

  // Calls the step a view takes when its window closes; without a view it has the same effect as
  // close().
  windows[0].lock()->windowWillClose();
  ASSERT_EQ(registry().size(), 1);
  EXPECT_EQ(registry()[0], windows[2].lock());
}

TEST_F(PropertyWindowsTest, TheViewShowsTheFieldsCascadesAndClosesWithItsController) {
  testing::offscreenApplication();
  const auto first = PropertyWindowView::open(fieldsNamed("report.final.pdf"));
  const auto second =
      PropertyWindowView::open({"icon_27_128", "Photos", "Folder", "/", "--", "2026/11/30 18:00:00"});
  // open() returns the controller, not the view, so the view is searched among the top-level
  // widgets by the name it shows.
  auto viewOf = [&](const QString& name) -> PropertyWindowView* {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* view = dynamic_cast<PropertyWindowView*>(widget);
      if (view && view->nameText()->text() == name) return view;
    }
    return nullptr;
  };
  // A QPointer turns null when its widget is deleted, which is how the deletion is observed
  // further down.
  QPointer<PropertyWindowView> firstView = viewOf("report.final.pdf");
  PropertyWindowView* secondView = viewOf("Photos");
  ASSERT_TRUE(firstView && secondView);

  EXPECT_TRUE(firstView->isVisible());
  EXPECT_EQ(firstView->kindText()->text(), "PDF document");
  EXPECT_EQ(firstView->placeText()->text(), "/Documents/reports");
  EXPECT_EQ(firstView->sizeText()->text(), "1.5 MB");
  EXPECT_EQ(firstView->modDateText()->text(), "2026/12/01 09:30:00");
  EXPECT_EQ(secondView->sizeText()->text(), "--");
  EXPECT_FALSE(firstView->iconImage()->pixmap().isNull());
  EXPECT_EQ(firstView->pos(), first->topLeft().toPoint());
  EXPECT_EQ(secondView->pos(), second->topLeft().toPoint());
  // Only the direction is checked, because the step is the style's title-bar height and differs
  // between styles.
  EXPECT_GT(second->topLeft().x(), first->topLeft().x());
  EXPECT_GT(second->topLeft().y(), first->topLeft().y());

  firstView->close();
  // Closing only schedules the view's deletion. No event loop runs here, so the deferred deletion
  // is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(firstView.isNull()) << "the closed window was kept";
  ASSERT_EQ(registry().size(), 1);
  EXPECT_EQ(registry()[0], second);

  // This goes the other way round: the controller asks its view to close, and the view's close
  // event takes the controller off the list.
  second->close();  // as at quit, through WinManager's list
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(registry().isEmpty());
}

// Escape closes the window as its close box does.
TEST_F(PropertyWindowsTest, EscapeClosesTheWindowAndItsController) {
  testing::offscreenApplication();
  PropertyWindowView::open(fieldsNamed("a.txt"));
  ASSERT_EQ(registry().size(), 1);
  QPointer<PropertyWindowView> view;
  // The returned controller was not kept and does not lead to the view, so the widget is found by
  // its type.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* candidate = dynamic_cast<PropertyWindowView*>(widget)) view = candidate;
  ASSERT_TRUE(view);

  QTest::keyClick(view, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_TRUE(view.isNull());
  EXPECT_TRUE(registry().isEmpty());
}

}  // namespace
}  // namespace kc

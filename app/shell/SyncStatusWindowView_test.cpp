// The sync status window as the folder sync drives it, read through its widgets on the offscreen
// platform: what each state shows of a run that has moved some bytes both ways.
#include "SyncStatusWindowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QStyle>

#include "Bundle.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

QString text(const char* key) { return Bundle::mainBundle().localizedString(key); }

class SyncStatusWindowViewTest : public ::testing::Test {
 protected:
  ~SyncStatusWindowViewTest() override { Bundle::resetMainBundle(); }

  // A run halfway: each direction with its item, percentage, remaining time and rate.
  void runHalfway() {
    controller_.changeState(1);
    controller_.showPath(SyncDirection::Upload, "/Sync/up.txt");
    controller_.showProgress(SyncDirection::Upload, {42.5, "42%", "Remaining: 1min", "1.0 KB/s"});
    controller_.showPath(SyncDirection::Download, "/Sync/down.txt");
    controller_.showProgress(SyncDirection::Download, {7, "7%", "Remaining: 3min", "512 Bytes/s"});
  }
  // Path, percentage, remaining time, rate and bar, as the window shows them.
  // The still state image's picture, to compare with the one expected.
  QImage stateImage() const { return view_.stateImage()->pixmap().toImage(); }
  QImage warningMark() const {
    return view_.style()
        ->standardIcon(QStyle::SP_MessageBoxWarning)
        .pixmap(view_.stateImage()->size())
        .toImage();
  }
  static QStringList shown(const SyncStatusWindowView::Direction& side) {
    return {side.path->text(), side.percentage->text(), side.remaining->text(), side.rate->text(),
            QString::number(side.progress->value())};
  }

  testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  QApplication& app_ = testing::offscreenApplication();  // before any widget
  SyncStatusWinController controller_;
  SyncStatusWindowView view_{controller_};
};

const QStringList kCleared = {"", "--", "--", "--", "0"};

TEST_F(SyncStatusWindowViewTest, EachStateAsTheWindowShowsIt) {
  const QStringList upHalfway = {"/Sync/up.txt", "42%", "Remaining: 1min", "1.0 KB/s", "42"};
  const QStringList downHalfway = {"/Sync/down.txt", "7%", "Remaining: 3min", "512 Bytes/s", "7"};
  const struct {
    int state;
    bool animated;
    QString stateText;
    QStringList upload, download;
  } cases[] = {
      {1, true, text("syncRunningStatusWinMessage"), kCleared, kCleared},  // a new run starts clean
      {2, true, text("syncStoppingStatusWinMessage"), upHalfway, downHalfway},
      {0, false, "", kCleared, kCleared},
      {5, false, "", kCleared, kCleared},
  };
  EXPECT_EQ(shown(view_.upload()), kCleared) << "idle from the start";
  EXPECT_TRUE(view_.stateImage()->isVisibleTo(&view_));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    runHalfway();
    controller_.changeState(c.state);
    EXPECT_EQ(view_.stateImage()->isVisibleTo(&view_), !c.animated);
    EXPECT_EQ(view_.stateAnimeImage()->isVisibleTo(&view_), c.animated);
    EXPECT_EQ(view_.stateAnimation()->state() == QMovie::Running, c.animated);
    EXPECT_EQ(view_.stateText()->text(), c.stateText);
    EXPECT_EQ(shown(view_.upload()), c.upload);
    EXPECT_EQ(shown(view_.download()), c.download);
  }
}

// A run that ended with failures leaves the window idle with its message and the warning mark in
// place of the still image, until the next run; a run that ends well shows the still image with
// its message.
TEST_F(SyncStatusWindowViewTest, AFailedRunLeavesItsMessageAndWarningUntilTheNextRun) {
  const QImage wellEnded = stateImage();
  ASSERT_FALSE(wellEnded.isNull());
  ASSERT_NE(wellEnded, warningMark());
  runHalfway();
  controller_.changeState(0);
  controller_.showFailure("Sync ended with errors.\n/Sync/up.txt: refused");
  EXPECT_TRUE(controller_.display().stateWarning);
  EXPECT_EQ(stateImage(), warningMark());
  EXPECT_TRUE(view_.stateImage()->isVisibleTo(&view_));
  EXPECT_FALSE(view_.stateAnimeImage()->isVisibleTo(&view_));
  EXPECT_EQ(view_.stateText()->text(), "Sync ended with errors.\n/Sync/up.txt: refused");
  EXPECT_EQ(shown(view_.upload()), kCleared);

  controller_.changeState(1);
  EXPECT_EQ(view_.stateText()->text(), text("syncRunningStatusWinMessage"));
  EXPECT_FALSE(controller_.display().stateWarning);
  controller_.changeState(0);
  controller_.showFinished("Sync finished at 2026/12/16 11:49.");
  EXPECT_EQ(stateImage(), wellEnded);
  EXPECT_TRUE(view_.stateImage()->isVisibleTo(&view_));
  EXPECT_EQ(view_.stateText()->text(), "Sync finished at 2026/12/16 11:49.");
}

// Before its first byte a direction has no estimate: the percentage moves, the remaining time and
// rate keep their dashes.
TEST_F(SyncStatusWindowViewTest, ProgressBeforeTheFirstByteKeepsTheDashes) {
  controller_.changeState(1);
  controller_.showProgress(SyncDirection::Upload, {0, "0%", "", ""});
  EXPECT_EQ(shown(view_.upload()), (QStringList{"", "0%", "--", "--", "0"}));
}

TEST_F(SyncStatusWindowViewTest, ShownAndRaisedOnRequestAndClosedByTheUser) {
  EXPECT_FALSE(view_.isVisible());
  controller_.showWindow();
  EXPECT_TRUE(view_.isVisible());
  view_.close();
  EXPECT_FALSE(controller_.view().visible);
  controller_.showWindow();
  EXPECT_TRUE(view_.isVisible());
}

}  // namespace
}  // namespace kc

// The transfer progress window on the offscreen platform: the fields a run writes, and its
// Cancel, which reaches the run once however often the user asks.
#include "ProgressWindowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>

#include "Bundle.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

// The text a tool tip shows: Qt takes one that might be markup as markup.
QString asToolTipShowsIt(const QString& toolTip) {
  if (!Qt::mightBeRichText(toolTip)) return toolTip;
  QTextDocument document;
  document.setHtml(toolTip);
  return document.toPlainText();
}

class ProgressWindowViewTest : public ::testing::Test {
 protected:
  ~ProgressWindowViewTest() override { Bundle::resetMainBundle(); }

  testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  QApplication& app_ = testing::offscreenApplication();  // before any widget
  ProgressWinController controller_;
  ProgressWindowView view_{controller_, kTransferProgressParts};
};

TEST_F(ProgressWindowViewTest, ARunsFieldsShowAndANewRunStartsClean) {
  controller_.beginRun({});
  controller_.setFileName("Holiday.mov");
  controller_.setProgress(63.9);
  controller_.setProceeded("3 / 5");
  controller_.setRemaining("Remaining: 2min");
  EXPECT_TRUE(view_.isVisible());
  EXPECT_TRUE(view_.isModal());
  EXPECT_EQ(view_.fileName()->text(), "Holiday.mov");
  EXPECT_EQ(view_.progress()->value(), 63);
  EXPECT_EQ(view_.proceeded()->text(), "3 / 5");
  EXPECT_EQ(view_.remaining()->text(), "Remaining: 2min");

  controller_.endRun();
  EXPECT_FALSE(view_.isVisible());
  controller_.beginRun({});
  EXPECT_EQ(controller_.display(), ProgressDisplay{});
}

// A run's title replaces the window's own; the bar is busy (a range of 0 to 0) until the run makes
// it determinate.
TEST_F(ProgressWindowViewTest, TheTitleAndTheBusyBarFollowTheRun) {
  ProgressDisplay counting;
  counting.title = "Upload";
  counting.busy = true;
  controller_.beginRun({}, counting);
  EXPECT_EQ(view_.windowTitle(), "Upload");
  EXPECT_EQ(view_.progress()->maximum(), 0);
  controller_.setBusy(false);
  controller_.setProgress(42);
  EXPECT_EQ(view_.progress()->maximum(), 100);
  EXPECT_EQ(view_.progress()->value(), 42);
  controller_.endRun();
  controller_.beginRun({});
  EXPECT_EQ(view_.windowTitle(), "Transfer");
}

// A path longer than the field keeps its start and its file name, the middle elided.
TEST_F(ProgressWindowViewTest, ALongPathKeepsItsFileName) {
  const QString path = "/home/user/" + QString("folder/").repeated(40) + "Harbour walk.mov";
  controller_.beginRun({});
  controller_.setFileName(path);
  const QString shown = view_.fileName()->text();
  EXPECT_LT(shown.size(), path.size());
  EXPECT_TRUE(shown.startsWith("/home/user/")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("Harbour walk.mov")) << shown.toStdString();
  EXPECT_EQ(asToolTipShowsIt(view_.fileName()->toolTip()), path);
}

// A cloud name that looks like markup is shown as its text, in the field and in its tool tip.
TEST_F(ProgressWindowViewTest, ANameWithMarkupIsShownAsText) {
  const QString name = "<b>bold</b><img src=x>.mov";
  controller_.beginRun({});
  controller_.setFileName(name);
  EXPECT_EQ(view_.fileName()->textFormat(), Qt::PlainText);
  EXPECT_EQ(view_.fileName()->text(), name);
  EXPECT_EQ(asToolTipShowsIt(view_.fileName()->toolTip()), name);
}

// The button, Escape and the close box all ask; the run hears it once and the window stays up
// until the run ends. The next run can be cancelled again; after its end nothing is reported.
TEST_F(ProgressWindowViewTest, CancelIsReportedOncePerRun) {
  int cancels = 0;
  controller_.beginRun([&] { ++cancels; });
  view_.cancelButton()->click();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(view_.cancelButton()->isEnabled());
  view_.cancelButton()->click();
  view_.reject();
  view_.close();
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(view_.isVisible());

  controller_.endRun();
  controller_.beginRun([&] { ++cancels; });
  EXPECT_TRUE(view_.cancelButton()->isEnabled());
  view_.close();
  EXPECT_EQ(cancels, 2);
  controller_.endRun();
  controller_.cancelAction();
  EXPECT_EQ(cancels, 2);
}

}  // namespace
}  // namespace kc

// The browser's pictures as the bundle holds them: a drawing for every image name the window, the
// file items and the cells use, the two animations, and a label that switches between them.
#include "BrowserImages.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMovie>
#include <QSvgRenderer>

#include "Bundle.h"
#include "Properties.h"
#include "QtTestPrinters.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

TEST(BrowserImagesTest, EveryImageTheBrowserNamesHasADrawing) {
  QStringList names = {// folders, the trash, a file of an unknown kind
                       "icon_18_128", "icon_19_128", "icon_20_128", "icon_21_128", "icon_22_128",
                       "icon_23_128", "icon_24_128", "icon_25_128", "icon_26_128", "icon_27_128",
                       "icon_41_128", "icon_115_128",
                       // badges of the list and of the icon view
                       "icon_33_16", "icon_32_16", "icon_33_128", "icon_32_128",
                       // the sync button, the spinners, the status icon during a transfer
                       "icon_6_32", "icon_102_32", "icon_125_32", "icon_117_32", "icon_192_32", "icon_116_32",
                       "icon_100_0_32"};
  const auto icons = Properties::sharedInstance().icons();
  ASSERT_TRUE(icons.has_value());
  names += icons->values();
  for (const QString& name : names) {
    const QString path = Bundle::mainBundle().pathForResource(name, "svg", "icons");
    EXPECT_FALSE(path.isEmpty()) << name.toStdString() << " has no drawing";
    EXPECT_TRUE(QSvgRenderer(path).isValid()) << name.toStdString();
  }
}

TEST(BrowserImagesTest, TheRunningSpinnersAreAnimations) {
  testing::offscreenApplication();
  for (const QString name : {"icon_117_32", "icon_116_32"}) {
    ASSERT_TRUE(isAnimatedImage(name)) << name.toStdString();
    QMovie* movie = bundleMovie(name, nullptr);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->isValid()) << name.toStdString();
    EXPECT_GT(movie->frameCount(), 1) << name.toStdString();
    EXPECT_EQ(movie->loopCount(), -1) << name.toStdString() << " does not loop for ever";
    delete movie;
  }
  EXPECT_FALSE(isAnimatedImage("icon_125_32"));
  EXPECT_EQ(bundleMovie("icon_125_32", nullptr), nullptr);
}

TEST(BrowserImagesTest, ALabelShowsTheSpinnerRunningStoppedOrStill) {
  testing::offscreenApplication();
  QLabel label;
  const struct {
    QString name;
    bool animating;
    bool hasMovie, running;
  } steps[] = {
      {"icon_117_32", true, true, true},    {"icon_117_32", true, true, true},
      {"icon_117_32", false, true, false},  {"icon_116_32", true, true, true},
      {"icon_125_32", false, false, false}, {"icon_117_32", true, true, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name.toStdString());
    showBundleImage(label, step.name, 16, step.animating);
    QMovie* movie = label.movie();
    ASSERT_EQ(movie != nullptr, step.hasMovie);
    if (movie) {
      EXPECT_EQ(movie->fileName().endsWith(step.name + ".gif"), true);
      EXPECT_EQ(movie->state() == QMovie::Running, step.running);
      EXPECT_EQ(label.findChildren<QMovie*>().size(), 1) << "movies pile up in the label";
    } else {
      EXPECT_FALSE(label.pixmap().isNull());
    }
  }
}

}  // namespace
}  // namespace kc

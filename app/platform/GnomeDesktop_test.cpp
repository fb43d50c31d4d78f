/*
 * Exercises the desktop picture and screen saver adapters against GSettings schemas prepared for
 * the test, reading results back through the adapters and, where the stored text matters, straight
 * from a schema's key. The fixture hands one settings object to both adapters, so what a test
 * writes directly to a key is what an adapter reads next. A separate test runs the adapters where
 * the GNOME schemas are absent and expects empty reads and failing writes that set an error.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "GnomeDesktopPicture.h"
#include "GnomeScreenSaver.h"
#include "QtTestPrinters.h"
#include "testsupport/GnomeTestSchemas.h"
#include "testsupport/MissingSystemService.h"

namespace kc {
namespace {

using testing::GnomeTestSchemas;

class GnomeDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!schemas.missing().isEmpty()) KC_MISSING_SYSTEM_SERVICE(schemas.missing().toStdString());
  }

  // Members are built in this order, before SetUp() runs: the settings come from the schemas and
  // both adapters take the settings, so the schemas must stay first.
  GnomeTestSchemas schemas{testing::kGnomeDesktopSchemas};
  std::shared_ptr<GnomeSettings> settings = schemas.settings();
  GnomeDesktopPicture picture{settings};
  GnomeScreenSaver screenSaver{settings};
};

TEST_F(GnomeDesktopTest, ThePictureIsSetForLightAndDarkWithItsScaling) {
  ASSERT_EQ(picture.screens(), QStringList{"main"});
  std::optional<Error> error;
  ASSERT_TRUE(picture.setDesktopImage("/home/u/Pictures/海 & sky.jpg", "main",
                                      {{"picture-options", "centered"}}, error));
  EXPECT_EQ(picture.desktopImagePath("main"), "/home/u/Pictures/海 & sky.jpg");
  EXPECT_EQ(picture.desktopImageOptions("main"), (QVariantMap{{"picture-options", "centered"}}));
  const GnomeSettings::Settings background = settings->open("org.gnome.desktop.background");
  // The key holds a URI, not a path: the space becomes %20 and the three UTF-8 bytes of 海 become
  // %E6%B5%B7, while & stays as it is. The dark variant has a key of its own, so it is checked
  // apart from the path read above.
  EXPECT_EQ(GnomeSettings::string(background.get(), "picture-uri-dark"),
            "file:///home/u/Pictures/%E6%B5%B7%20&%20sky.jpg");

  // Options the desktop does not know are refused, and the picture still changes.
  EXPECT_FALSE(picture.setDesktopImage("/p/b.png", "main", {{"picture-options", "tiled-mosaic"}}, error));
  ASSERT_TRUE(error);
  EXPECT_EQ(picture.desktopImagePath("main"), "/p/b.png");
  EXPECT_EQ(picture.desktopImageOptions("main"), (QVariantMap{{"picture-options", "centered"}}));
}

TEST_F(GnomeDesktopTest, OnlyALocalPictureOnTheMainScreenIsAPath) {
  // The schema's default picture is a local file, so a fresh desktop has one.
  EXPECT_TRUE(picture.desktopImagePath("main"));
  EXPECT_FALSE(picture.desktopImagePath("left"));
  EXPECT_TRUE(picture.desktopImageOptions("left").isEmpty());
  std::optional<Error> error;
  EXPECT_FALSE(picture.setDesktopImage("/p/a.png", "left", {}, error));
  EXPECT_TRUE(error);

  const GnomeSettings::Settings background = settings->open("org.gnome.desktop.background");
  // Written past the adapter, to put a remote address in the key that no local path can stand for.
  ASSERT_TRUE(g_settings_set_string(background.get(), "picture-uri", "https://example.jp/a.png"));
  EXPECT_FALSE(picture.desktopImagePath("main"));
}

TEST_F(GnomeDesktopTest, ScreenSaverSettingsRoundTrip) {
  const std::optional<ScreenSaverSettings> defaults = screenSaver.settings();
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->module, "org.gnome.desktop.screensaver");
  EXPECT_EQ(defaults->idleDelay, 300u);
  EXPECT_TRUE(defaults->lockEnabled);

  std::optional<Error> error;
  const ScreenSaverSettings chosen{GnomeScreenSaver::kModule, "/p/lock screen.png", 900, false};
  ASSERT_TRUE(screenSaver.setSettings(chosen, error));
  EXPECT_EQ(screenSaver.settings(), chosen);

  // No picture keeps the one there is.
  ASSERT_TRUE(screenSaver.setSettings({GnomeScreenSaver::kModule, "", 0, true}, error));
  // The empty path skips the picture key, so the earlier picture remains while the delay of 0 and
  // the lock are written.
  EXPECT_EQ(screenSaver.settings(),
            (ScreenSaverSettings{GnomeScreenSaver::kModule, "/p/lock screen.png", 0, true}));

  EXPECT_FALSE(screenSaver.setSettings({"Flurry", "/Library/Screen Savers/Flurry.saver", 60, false}, error));
  ASSERT_TRUE(error);
  // Still 0 from the previous write, not 60: a foreign module is refused before anything is
  // written.
  EXPECT_EQ(screenSaver.settings()->idleDelay, 0u);
}

TEST(GnomeDesktopWithoutSchemasTest, AnotherDesktopHasNoPictureAndNoScreenSaver) {
  GnomeTestSchemas schemas{{testing::kUnrelatedSchema}};
  if (!schemas.missing().isEmpty()) KC_MISSING_SYSTEM_SERVICE(schemas.missing().toStdString());
  GnomeDesktopPicture picture{schemas.settings()};
  GnomeScreenSaver screenSaver{schemas.settings()};

  EXPECT_TRUE(picture.screens().isEmpty());
  EXPECT_FALSE(picture.desktopImagePath("main"));
  std::optional<Error> error;
  EXPECT_FALSE(picture.setDesktopImage("/p/a.png", "main", {}, error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(screenSaver.settings());
  // Cleared so that the next call has to set the error itself.
  error.reset();
  EXPECT_FALSE(screenSaver.setSettings({GnomeScreenSaver::kModule, "", 60, true}, error));
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace kc

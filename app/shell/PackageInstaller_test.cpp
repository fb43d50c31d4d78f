// The desktop's application for Debian packages, as the real xdg-mime names it from the test's own
// XDG folders, and whether its desktop entry is a package installer. xdg-mime takes a default only
// when its entry's program is there: the entries run `true`.
#include "PackageInstaller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "TestEnvironment.h"

namespace kc {
namespace {

using testing::ScopedEnv;

const QByteArray kInstallerEntry =
    "[Desktop Entry]\nType=Application\nName=Package Installer\nExec=true %f\n"
    "Categories=System;PackageManager;\nMimeType=application/vnd.debian.binary-package;\n";
const QByteArray kBrowserEntry =
    "[Desktop Entry]\nType=Application\nName=Browser\nExec=true %u\nCategories=Network;WebBrowser;\n"
    "MimeType=text/html;application/vnd.debian.binary-package;\n";
// The category in another group than the entry's own does not count.
const QByteArray kActionOnlyEntry =
    "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\nCategories=Utility;\n"
    "MimeType=application/vnd.debian.binary-package;\n[Desktop Action x]\nCategories=PackageManager;\n";

class PackageInstallerTest : public ::testing::Test {
 protected:
  void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  void setDefault(const QByteArray& desktopFileId) {
    write(root_.path() + "/config/mimeapps.list",
          "[Default Applications]\napplication/vnd.debian.binary-package=" + desktopFileId + "\n");
  }
  QString userApplications() const { return root_.path() + "/data/applications"; }
  QString systemApplications() const { return root_.path() + "/system/applications"; }

  QTemporaryDir root_;
  // xdg-mime's own lookup, in no desktop session, over folders of the test's own only.
  ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};
  ScopedEnv session_{"DESKTOP_SESSION", std::nullopt};
  ScopedEnv kde_{"KDE_FULL_SESSION", std::nullopt};
  ScopedEnv gnome_{"GNOME_DESKTOP_SESSION_ID", std::nullopt};
  ScopedEnv configHome_{"XDG_CONFIG_HOME", (root_.path() + "/config").toStdString()};
  ScopedEnv configDirs_{"XDG_CONFIG_DIRS", (root_.path() + "/etc").toStdString()};
  ScopedEnv dataHome_{"XDG_DATA_HOME", (root_.path() + "/data").toStdString()};
  ScopedEnv dataDirs_{"XDG_DATA_DIRS", (root_.path() + "/system").toStdString()};
};

TEST_F(PackageInstallerTest, OnlyAnInstallerEntryForPackagesIsAnInstaller) {
  write(systemApplications() + "/installer.desktop", kInstallerEntry);
  write(systemApplications() + "/browser.desktop", kBrowserEntry);
  write(systemApplications() + "/tool.desktop", kActionOnlyEntry);
  // The user's own entry of the same id comes first.
  write(systemApplications() + "/shadowed.desktop", kInstallerEntry);
  write(userApplications() + "/shadowed.desktop", kBrowserEntry);
  const struct {
    QString id;
    bool installer;
  } cases[] = {
      {"installer.desktop", true},
      {"browser.desktop", false},
      {"tool.desktop", false},
      {"shadowed.desktop", false},
      {"missing.desktop", false},
      {"", false},
      {"installer", false},
      {"../applications/installer.desktop", false},
      {"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPackageInstaller(c.id), c.installer) << c.id.toStdString();
}

TEST_F(PackageInstallerTest, XdgMimeNamesTheDesktopsDefault) {
  if (QStandardPaths::findExecutable("xdg-mime").isEmpty()) GTEST_SKIP() << "no xdg-mime";
  write(systemApplications() + "/installer.desktop", kInstallerEntry);
  write(systemApplications() + "/browser.desktop", kBrowserEntry);
  setDefault("browser.desktop");
  EXPECT_EQ(defaultPackageApplication(), "browser.desktop");
  EXPECT_FALSE(isPackageInstaller(defaultPackageApplication()));
  setDefault("installer.desktop");
  EXPECT_EQ(defaultPackageApplication(), "installer.desktop");
  EXPECT_TRUE(isPackageInstaller(defaultPackageApplication()));
}

}  // namespace
}  // namespace kc

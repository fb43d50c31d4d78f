// The actions and menus of a cloud file window's view, on a bare widget, over a controller on an
// account of the fake service: what each action runs, the states it shows, and the open-with
// submenu. The menus' places in the view are tested in CloudFileWinController_test.cpp.
#include "CloudFileWindowMenus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QWidget>
#include <memory>

#include "Bundle.h"
#include "CloudFileWinController.h"
#include "FileListModel.h"
#include "TestEnvironment.h"
#include "testsupport/CloudFileWindowTest.h"

namespace kc {
namespace {

class CloudFileWindowMenusTest : public testing::CloudFileWindowTest {
 protected:
  // The window's menus, shown again at each change the controller reports, as its view does.
  CloudFileWindowMenus& menusOf(CloudFileWinController& controller) {
    menus = std::make_unique<CloudFileWindowMenus>(controller, host);
    controller.setViewUpdate([this] { menus->refresh(); });
    return *menus;
  }
  void TearDown() override {
    if (window) window->setViewUpdate({});
  }
  QWidget host;
  std::unique_ptr<CloudFileWindowMenus> menus;
};

// The actions show the states and titles the controller's rules set, and run its commands.
TEST_F(CloudFileWindowMenusTest, TheActionsShowAndRunTheControllersCommands) {
  cloud.putFile("/Documents/a.txt", "a");
  CloudFileWinController& controller = open();
  const CloudFileWindowActions& a = menusOf(controller).actions();
  EXPECT_FALSE(a.newFolder->isEnabled()) << "nothing shown";
  rig.clickSidebar(*window, "/Documents");
  EXPECT_TRUE(a.newFolder->isEnabled());
  EXPECT_FALSE(a.open->isEnabled()) << "nothing selected";
  selectRows({rowOf("a.txt")});
  EXPECT_TRUE(a.open->isEnabled());

  EXPECT_FALSE(a.preview->isChecked());
  EXPECT_EQ(a.previewShowHide->text(), Bundle::mainBundle().localizedString("showPreviewMenuTitle"));
  a.previewShowHide->trigger();
  EXPECT_TRUE(controller.display().previewShown);
  EXPECT_TRUE(a.preview->isChecked());
  EXPECT_EQ(a.previewShowHide->text(), Bundle::mainBundle().localizedString("hidePreviewMenuTitle"));
  a.iconView->trigger();
  EXPECT_TRUE(controller.viewOptions().isIconView());
  EXPECT_TRUE(a.iconView->isChecked());
  EXPECT_FALSE(a.listView->isChecked());

  // The sync button and the status images show the controller's display.
  EXPECT_EQ(a.syncStartStop->text(), controller.display().syncButtonLabel);
  EXPECT_FALSE(a.syncStartStop->icon().isNull());
  EXPECT_FALSE(a.syncStatus->icon().isNull());
  controller.setBackupStatusLabel("backing up");
  EXPECT_EQ(a.backupStatus->text(), "backing up");
}

TEST_F(CloudFileWindowMenusTest, TheToolbarsApplicationItemsRunTheApplicationsCommands) {
  const CloudFileWindowActions& a = menusOf(open()).actions();
  const std::pair<QAction*, const char*> items[] = {
      {a.newWindow, "newWindowMenuAction"},    {a.message, "messageMenuAction"},
      {a.deviceInfo, "deviceInfoMenuAction"},  {a.setting, "preferenceMenuAction"},
      {a.preference, "preferenceMenuAction"},  {a.terminate, "terminateMenuAction"},
      {a.syncStatus, "syncStatusImageAction"}, {a.backupStatus, "backupStatusImageAction"},
  };
  for (const auto& [action, call] : items) {
    SCOPED_TRACE(call);
    application->calls.clear();
    action->trigger();
    EXPECT_EQ(application->calls, QStringList{call});
  }
}

// Three applications of a fixture applications folder declare plain text (one with an '&' in its
// name, shown as such); a fourth is installed while the window is open.
TEST_F(CloudFileWindowMenusTest, OpenWithListsTheApplicationsOfTheSelectedFilesTypeAsItOpens) {
  testing::TempDir data;
  const QString applications = QString::fromStdString(data.str()) + "/applications/";
  QDir().mkpath(applications);
  const QString mime =
      QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime", QStandardPaths::LocateDirectory);
  ASSERT_FALSE(mime.isEmpty()) << "no type database on this system";
  ASSERT_TRUE(QFile::link(mime, QString::fromStdString(data.str()) + "/mime"));
  const auto install = [&](const QString& file, const QString& name) {
    QFile entry(applications + file);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nMimeType=text/plain;\n")
                    .arg(name)
                    .toUtf8());
  };
  install("zeta.desktop", "Zeta Pad");
  install("alpha.desktop", "alpha view");
  install("bits.desktop", "Bits & Bytes");
  testing::ScopedEnv dataDirs("XDG_DATA_DIRS", data.str());

  cloud.putFile("/Documents/notes.txt", "n");
  cloud.putFolder("/Documents/Sub");
  const QString notes = keepLocalCopy("/Documents/notes.txt");
  CloudFileWinController& controller = open();
  rig.clickSidebar(*window, "/Documents");
  selectRows({rowOf("notes.txt")});
  QAction* openWith = menusOf(controller).actions().openWith;
  ASSERT_TRUE(openWith->isEnabled());
  const auto openSubmenu = [&] {
    emit openWith->menu()->aboutToShow();
    QStringList titles, tagged;
    for (QAction* entry : openWith->menu()->actions()) {
      titles.append(entry->text());
      tagged.append(controller.opener().openWithAppArray().value(entry->data().toInt()));
    }
    EXPECT_EQ(tagged, controller.opener().openWithAppArray()) << "each entry's tag indexes its application";
    return titles;
  };
  EXPECT_EQ(openSubmenu(), QStringList({"alpha view", "Bits && Bytes", "Zeta Pad"}));
  EXPECT_EQ(controller.opener().openWithAppArray(),
            QStringList({applications + "alpha.desktop", applications + "bits.desktop",
                         applications + "zeta.desktop"}));
  openWith->menu()->actions()[2]->trigger();
  EXPECT_EQ(desktop->calls, QStringList{"openWith " + notes + " " + applications + "zeta.desktop"});

  install("mid.desktop", "Mid Edit");
  EXPECT_EQ(openSubmenu(), QStringList({"alpha view", "Bits && Bytes", "Mid Edit", "Zeta Pad"}))
      << "installed meanwhile";

  controller.fileSelection().clearSelection();
  selectRows({rowOf("Sub")});
  EXPECT_FALSE(openWith->isEnabled()) << "a folder";
  EXPECT_TRUE(openSubmenu().isEmpty());
  EXPECT_TRUE(controller.opener().openWithAppArray().isEmpty());
}

}  // namespace
}  // namespace kc

// The file sync page on an account logged in on the fake service, through both backends (the
// engine's storage, type 1, and the scripted HTTP backend, type 2), with the real folder sync, its
// state file in the library folder and its watcher: the controls by base settings, the keys each
// control stores, the records a folder leaving the sync takes out of the state file, adding,
// removing and unchecking user folders, and the default sync folder dialog.
#include "SyncSettingsPage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <thread>

#include "Paths.h"
#include "QtTestPrinters.h"
#include "testsupport/HeldRuns.h"
#include "testsupport/ScriptedModalSession.h"
#include "testsupport/SyncSettingsPageRig.h"

namespace kc {
namespace {

using testing::SyncSettingsPageRig;
using Settings = testing::SyncSettingsPageRig::Settings;

const QString kMkdirFailure = "errorDialogTitle/userFolderMkdirErrorMessage/ok";

const SyncFolderCheckBox& box(const SyncSettingsDisplay& display, int tag) {
  for (const SyncFolderCheckBox& shown : display.folders)
    if (shown.tag == tag) return shown;
  static const SyncFolderCheckBox none;
  ADD_FAILURE() << "no box of tag " << tag;
  return none;
}

// Which controls show follows the base settings ("disable" hides); their states follow the keys
// the login seeded.
TEST(SyncSettingsPageTest, TheControlsFollowTheBaseSettingsAndTheirStatesTheKeys) {
  const struct {
    const char* name;
    Settings settings;
    bool startHidden;
    QList<int> hiddenTags;
    bool syncBoxHidden;
    bool userPathBoxHidden;
  } cases[] = {
      {"all on", {}, false, {}, false, false},
      {"no start-up sync", {{"sync_startup", "disable"}}, true, {}, false, false},
      {"two folders off", {{"photo", "disable"}, {"animation", "disable"}}, false, {1, 4}, false, false},
      {"every folder off",
       {{"document", "disable"},
        {"photo", "disable"},
        {"music", "disable"},
        {"animation", "disable"},
        {"desktop", "disable"}},
       false,
       {0, 1, 3, 4, 5},
       true,
       false},
      {"no user folders", {{"folder", "disable"}}, false, {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncSettingsPageRig rig(2, c.settings);
    const SyncSettingsDisplay& display = rig.page.display();
    EXPECT_EQ(display.startAtLaunchHidden, c.startHidden);
    EXPECT_EQ(display.syncBoxHidden, c.syncBoxHidden);
    EXPECT_EQ(display.userPathBoxHidden, c.userPathBoxHidden);
    for (const SyncFolderCheckBox& shown : display.folders)
      EXPECT_EQ(shown.hidden, c.hiddenTags.contains(shown.tag)) << shown.tag;
  }

  // The fake seeds start-up "default_on", the interval 60, Documents, Photos and Desktop on, Music
  // and Movies off.
  SyncSettingsPageRig rig(2);
  const SyncSettingsDisplay& display = rig.page.display();
  EXPECT_TRUE(display.startAtLaunchChecked);
  EXPECT_EQ(display.intervalTag, 60);
  EXPECT_EQ((QList<bool>{box(display, 0).checked, box(display, 1).checked, box(display, 3).checked,
                         box(display, 4).checked, box(display, 5).checked}),
            (QList<bool>{true, true, false, false, true}));
  EXPECT_EQ(box(display, 1).title, "Photos");
}

// Each control writes its key and synchronises at once: another reader of the file sees it.
TEST(SyncSettingsPageTest, EveryControlStoresItsKeyAtOnce) {
  SyncSettingsPageRig rig(2);
  const auto onDisk = [] { return std::make_unique<UserDefaults>(UserDefaults::standardFilePath()); };

  for (const bool checked : {false, true}) {
    rig.page.syncStartAtLaunchCheckButtonAction(checked);
    EXPECT_EQ(onDisk()->boolForKey("syncStartAtLaunch"), checked);
    EXPECT_EQ(rig.page.display().startAtLaunchChecked, checked);
  }

  const QStringList before = rig.status->calls();
  for (const int tag : {0, 60, 90, 120, 180}) {
    SCOPED_TRACE(tag);
    rig.page.syncIntervalPopupButtonAction(tag);
    EXPECT_EQ(onDisk()->integerForKey("syncInterval"), tag);
    EXPECT_EQ(rig.page.display().intervalTag, tag);
  }
  EXPECT_EQ(rig.status->calls().mid(before.size()), QStringList(5, "updateMenuItem"))
      << "the status item redraws its tooltip by its own rule";

  const struct {
    int tag;
    const char* key;
    Paths::UserFolder folder;
  } folders[] = {{0, "syncDocuments", Paths::UserFolder::Documents},
                 {1, "syncPhotos", Paths::UserFolder::Pictures},
                 {3, "syncMusic", Paths::UserFolder::Music},
                 {4, "syncMovies", Paths::UserFolder::Movies},
                 {5, "syncDesktop", Paths::UserFolder::Desktop}};
  for (const auto& folder : folders) {
    SCOPED_TRACE(folder.key);
    for (const bool checked : {true, false}) {
      rig.page.defaultSyncFolderButtonAction(folder.tag, checked);
      EXPECT_EQ(onDisk()->boolForKey(folder.key), checked);
      EXPECT_EQ(box(rig.page.display(), folder.tag).checked, checked);
      EXPECT_EQ(rig.watched().contains(Paths::userFolder(folder.folder)), checked) << "the watcher follows";
    }
  }
  rig.page.defaultSyncFolderButtonAction(2, true);
  for (const auto& folder : folders) EXPECT_FALSE(onDisk()->boolForKey(folder.key)) << "tag 2 stores nothing";
}

// Unchecking Photos takes "/Photos" and the Pictures folder out of the state file once the
// running sync has ended, through the sync; checking it again takes nothing out; without a state
// file none is made.
TEST(SyncSettingsPageTest, AStandardFolderThatLeavesTheSyncLeavesTheStateFileAfterTheRunningSync) {
  SyncSettingsPageRig rig(2);
  const QString pictures = Paths::userFolder(Paths::UserFolder::Pictures);
  const QString documents = Paths::userFolder(Paths::UserFolder::Documents);
  ASSERT_FALSE(pictures.isEmpty());
  ASSERT_NE(QDir::cleanPath(pictures), QDir::cleanPath(Paths::homeDirectory()));
  SyncSettingsPageRig::writeState({"/Documents", documents, "/Photos", pictures});
  QStringList everything{"/Documents", "/Photos", documents, pictures};
  everything.sort();

  {
    testing::HeldSyncRun run(2);
    rig.page.defaultSyncFolderButtonAction(1, false);
    // The removal is asked for on the global queue; once the sync holds it, nothing but the run's
    // end takes it out.
    const QStringList photos{"/Photos", pictures};
    const SyncManager& sync = SyncManager::sharedInstance();
    while (sync.pendingStateRemovals().isEmpty() && SyncSettingsPageRig::stateKeys() == everything)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(sync.pendingStateRemovals(), photos);
    EXPECT_EQ(SyncSettingsPageRig::stateKeys(), everything) << "not while the sync runs";
    run.release();
    Dispatch::waitForGlobalQueue();
  }
  QStringList left{"/Documents", documents};
  left.sort();
  EXPECT_EQ(SyncSettingsPageRig::stateKeys(), left);
  EXPECT_FALSE(rig.watched().contains(pictures));

  rig.page.defaultSyncFolderButtonAction(1, true);
  rig.settle();
  EXPECT_EQ(SyncSettingsPageRig::stateKeys(), left);
  EXPECT_TRUE(rig.watched().contains(pictures));

  ASSERT_TRUE(QFile::remove(SyncSettingsPageRig::stateFile()));
  rig.page.defaultSyncFolderButtonAction(0, false);
  rig.settle();
  EXPECT_EQ(SyncSettingsPageRig::stateKeys(), QStringList{"no file"});
}

// A folder that passes the rules gets its cloud folder under "/UserFolder" (an existing one is
// used as it is) and is listed checked, in normal form C, and watched.
TEST(SyncSettingsPageTest, AnAddedUserFolderIsMadeInTheCloudListedAndWatched) {
  for (const int storageType : {1, 2}) {
    SCOPED_TRACE(storageType);
    SyncSettingsPageRig rig(storageType, {}, {"Foo"});
    const QString decomposed = rig.home(QString::fromUtf8("Cafe\u0301"));
    const QString composed = rig.home(QString::fromUtf8("Caf\u00e9"));
    QDir().mkpath(decomposed);
    std::size_t made = rig.mkdirRequests();

    rig.picked = decomposed;
    rig.page.addUserFolderButtonAction();
    EXPECT_EQ(rig.mkdirRequests(), made + 1);
    EXPECT_TRUE(rig.login.cloudNames("/UserFolder").contains(QString::fromUtf8("Caf\u00e9/")));
    EXPECT_EQ(rig.storedPaths(), (QStringList{rig.home("Foo") + " 1", composed + " 1"}));
    EXPECT_EQ(rig.page.display().userFolders.last(), (UserFolderRow{composed, true}));
    EXPECT_TRUE(rig.watched().contains(decomposed)) << "watched as spelled on disk";

    std::shared_ptr<Storage> storage = Storage::storage();
    storage->mkdir("/UserFolder/Existing", {});
    ASSERT_EQ(storage->error(), std::nullopt);
    made = rig.mkdirRequests();
    rig.picked = rig.home("Existing");
    rig.page.addUserFolderButtonAction();
    EXPECT_EQ(rig.mkdirRequests(), made) << "the cloud folder is used as it is";
    EXPECT_EQ(rig.storedPaths().last(), rig.home("Existing") + " 1");
    EXPECT_TRUE(rig.alerts().isEmpty()) << rig.alerts().join(", ").toStdString();
  }
}

// A refused folder, a cancelled picker and being offline store nothing and touch the cloud not;
// a refused listing or creation in the cloud logs M-00054 and stores nothing either.
TEST(SyncSettingsPageTest, ARefusedUserFolderStoresNothing) {
  for (const int storageType : {1, 2}) {
    SCOPED_TRACE(storageType);
    SyncSettingsPageRig rig(storageType, {}, {"a/Foo"});
    const QStringList stored = rig.storedPaths();
    const QStringList watched = rig.watched();
    const struct {
      const char* name;
      std::optional<QString> picked;
      bool online;
      std::string refused;
      QString alert;
      const char* logged;
    } cases[] = {
        {"the root", "/", true, "", "confirmDialogTitle/userFolderRootErrorMessage/ok", nullptr},
        {"the same folder", rig.home("a/Foo"), true, "",
         "confirmDialogTitle/userFolderDuplicateErrorMessage/ok", nullptr},
        {"a folder inside", rig.home("a/Foo/Sub"), true, "",
         "confirmDialogTitle/userFolderParentErrorMessage/ok", nullptr},
        {"a folder containing it", rig.home("a"), true, "",
         "confirmDialogTitle/userFolderParentErrorMessage/ok", nullptr},
        {"the same name", rig.home("b/Foo"), true, "",
         "confirmDialogTitle/userFolderDuplicateNameErrorMessage/ok", nullptr},
        // The folders of the fixed roots, whatever their switches; one switched off (Music) is
        // refused for that reason, not as one already synchronised.
        {"the home folder", Paths::homeDirectory(), true, "",
         "confirmDialogTitle/userFolderParentErrorMessage/ok", nullptr},
        {"a standard folder switched on", Paths::userFolder(Paths::UserFolder::Pictures), true, "",
         "confirmDialogTitle/userFolderDuplicateErrorMessage/ok", nullptr},
        {"a standard folder switched off", Paths::userFolder(Paths::UserFolder::Music), true, "",
         "confirmDialogTitle/userFolderStandardFolderErrorMessage/ok", nullptr},
        {"a folder inside one switched off", Paths::userFolder(Paths::UserFolder::Music) + "/Jazz", true, "",
         "confirmDialogTitle/userFolderStandardFolderErrorMessage/ok", nullptr},
        {"a folder inside Sync", rig.home("Sync/Sub"), true, "",
         "confirmDialogTitle/userFolderParentErrorMessage/ok", nullptr},
        {"a refused listing", rig.home("a/FooBar"), true, "list", kMkdirFailure,
         "[M-00054]Failed:Storage::getList["},
        {"a refused creation", rig.home("a/FooBar"), true, "mkdir", kMkdirFailure,
         "[M-00054]Failed:Storage::mkdir:modDate:["},
        {"offline", rig.home("a/FooBar"), false, "", "errorDialogTitle/offlineErrorMessage/ok",
         "[M-99998]offline"},
        {"cancelled", std::nullopt, true, "", "", nullptr},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const qsizetype alertsBefore = rig.alerts().size();
      const std::size_t made = rig.mkdirRequests();
      AppLog::Capture log;
      rig.picked = c.picked;
      rig.state->onlineFlag = c.online;
      if (!c.refused.empty()) rig.refuse(c.refused);
      rig.page.addUserFolderButtonAction();
      rig.stopRefusing();

      EXPECT_EQ(rig.alerts().mid(alertsBefore), c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
      if (c.logged) {
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join("\n").toStdString();
      }
      EXPECT_EQ(rig.storedPaths(), stored);
      EXPECT_EQ(rig.page.display().userFolders.size(), 1);
      EXPECT_EQ(rig.watched(), watched);
      if (c.refused != "mkdir") {
        EXPECT_EQ(rig.mkdirRequests(), made);
      }
      EXPECT_FALSE(rig.login.cloudNames("/UserFolder").contains("FooBar/"));
    }
    EXPECT_EQ(rig.picks, 13) << "offline asks for no folder";
  }
}

// Removing a user folder takes its two records out of the state file, as unchecking it does:
// left behind, they would make a later folder of the same name look deleted on one side. The
// cloud folder stays.
TEST(SyncSettingsPageTest, ARemovedOrUncheckedUserFolderLeavesTheStateFile) {
  SyncSettingsPageRig rig(2, {}, {"Foo", "Bar"});
  const QString foo = rig.home("Foo");
  const QString bar = rig.home("Bar");
  for (const char* name : {"Foo", "Bar"}) Storage::storage()->mkdir(QString("/UserFolder/") + name, {});
  SyncSettingsPageRig::writeState({"/UserFolder/Foo", foo, "/UserFolder/Bar", bar});
  EXPECT_EQ(rig.page.objectValue(SyncSettingsPage::kPathColumn, 1), bar);
  EXPECT_EQ(rig.page.objectValue(SyncSettingsPage::kCheckColumn, 1).toInt(), 1);
  EXPECT_EQ(rig.page.objectValue("otherColumn", 1), QString());

  // Other columns are not edited; a check of 1 takes nothing out.
  rig.page.setObjectValue(0, SyncSettingsPage::kPathColumn, 1);
  rig.page.setObjectValue(1, SyncSettingsPage::kCheckColumn, 1);
  rig.settle();
  EXPECT_EQ(rig.storedPaths(), (QStringList{foo + " 1", bar + " 1"}));
  EXPECT_EQ(SyncSettingsPageRig::stateKeys().size(), 4);

  rig.page.setObjectValue(0, SyncSettingsPage::kCheckColumn, 1);
  rig.settle();
  EXPECT_EQ(rig.storedPaths(), (QStringList{foo + " 1", bar + " 0"}));
  EXPECT_EQ(rig.page.display().userFolders[1], (UserFolderRow{bar, false}));
  QStringList fooKeys{foo, "/UserFolder/Foo"};
  fooKeys.sort();
  EXPECT_EQ(SyncSettingsPageRig::stateKeys(), fooKeys);
  EXPECT_FALSE(rig.watched().contains(bar));
  EXPECT_TRUE(rig.watched().contains(foo));

  EXPECT_FALSE(rig.page.display().deleteEnabled);
  rig.page.deleteUserFolderButtonAction();
  EXPECT_EQ(rig.storedPaths().size(), 2) << "no row selected";
  rig.page.tableViewSelectionDidChange(0);
  EXPECT_TRUE(rig.page.display().deleteEnabled);
  rig.page.deleteUserFolderButtonAction();
  rig.settle();
  EXPECT_EQ(rig.storedPaths(), QStringList{bar + " 0"});
  EXPECT_EQ(SyncSettingsPageRig::stateKeys(), QStringList());
  EXPECT_FALSE(rig.watched().contains(foo));
  EXPECT_FALSE(rig.page.display().deleteEnabled);
  EXPECT_EQ(rig.login.cloudNames("/UserFolder"), (QStringList{"Bar/", "Foo/"})) << "the cloud folders stay";
}

// The dialog shows the folders the sync really uses: the desktop's user folders wherever they
// are, none for one the desktop turned off (pointed at the home folder), Sync and CameraUpload in
// the home folder.
TEST(SyncSettingsPageTest, TheDefaultSyncFolderDialogShowsTheFoldersTheSyncUses) {
  SyncSettingsPageRig rig(2);
  const QString home = Paths::homeDirectory();
  QDir().mkpath(Paths::configDirectory());
  QFile dirs(Paths::configDirectory() + "/user-dirs.dirs");
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write(
      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/Media/Filme\"\nXDG_MUSIC_DIR=\"$HOME/\"\n");
  dirs.close();

  testing::ScriptedModalSession session;
  DefaultSyncFolderWinController& dialog = rig.page.defaultSyncFolderWinController();
  dialog.setSession(&session);
  session.then([&] { dialog.okButtonAction(); });
  rig.page.confirmDefaultSyncFolderButtonAction();
  EXPECT_EQ(session.runs(), 1);
  QStringList paths;
  for (const DefaultSyncFolderField& field : dialog.fields()) paths.append(field.path);
  EXPECT_EQ(paths, (QStringList{home + "/Sync", home + "/Desktop", home + "/Documents", home + "/Bilder",
                                home + "/CameraUpload", "", home + "/Media/Filme"}));
  EXPECT_EQ(dialog.fields()[3].name, "Photos");
}

}  // namespace
}  // namespace kc

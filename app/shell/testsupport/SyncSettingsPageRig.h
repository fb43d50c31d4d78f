// The file sync page of the preferences window over an account logged in on the fake service
// (through the engine's storage, type 1, or the scripted HTTP backend, type 2), with the real
// folder sync, its state file in the library folder and its watcher. The rig also reads the state
// file's keys, the stored user folders and the watched folders, and counts or refuses the storage's
// listings and folder creations.
//
// Storage type 1 starts the engine: such a test program takes the CTest resource lock
// "engine_port".
//
// Thread safety: make, use and destroy it on the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AlertKeys.h"
#include "AppDelegate.h"
#include "DelegateState.h"
#include "FSEventManager.h"
#include "FileManagerUtil.h"
#include "LoginRig.h"
#include "RecordingStatusDisplay.h"
#include "SyncSettingsPage.h"
#include "SyncState.h"
#include "UdmCodec.h"

namespace kc::testing {

// The page of an account logged in with the base settings given (the others as the fake has
// them) and the user folders stored before the window was made, online, with a folder picker that
// answers `picked`.
struct SyncSettingsPageRig {
  using Settings = std::map<std::string, std::string>;

  explicit SyncSettingsPageRig(int storageType, const Settings& settings = {},
                               const QStringList& userFolders = {})
      : storageType(storageType), login(storageType) {
    AppDelegate::initialize();
    login.cloud.updateProfile([&](fakecloud::AccountProfile& profile) {
      for (auto& [id, status] : profile.baseSettings)
        if (settings.count(id)) status = settings.at(id);
    });
    LoginRig::storeCredentials();
    QVariantList stored;
    for (const QString& name : userFolders) {
      QDir().mkpath(home(name));
      stored.append(QVariantMap{{"path", home(name)}, {"check", 1}});
    }
    defaults().setObject(stored, "userPathInfoList");
    EXPECT_TRUE(login.setup.loginWithAuto(true));
    settle();
    state->onlineFlag = true;
    page.setFolderPicker([this] {
      ++picks;
      return picked;
    });
    page.awakeFromNib();
    page.updateToolbar();
  }
  ~SyncSettingsPageRig() { settle(); }

  static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  void settle() {
    Dispatch::waitForGlobalQueue();
    login.cloud.mainQueue().drain();
  }
  QString home(const QString& name) const { return login.cloud.homePath(name); }
  QStringList alerts() { return alertKeys(login.cloud.alerts()); }
  QStringList watched() const { return FSEventManager::sharedInstance().dirPathArray(); }
  QStringList storedPaths() const {
    QStringList paths;
    for (const QVariant& entry : defaults().arrayForKey("userPathInfoList"))
      paths.append(entry.toMap().value("path").toString() + " " + entry.toMap().value("check").toString());
    return paths;
  }

  static QString stateFile() { return Util::kestrumCloudLibraryPath() + "/sync.plist"; }
  // A state file holding one record under each key.
  static void writeState(const QStringList& keys) {
    const SyncEntry recorded{"/a.txt", "a.txt", false, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                             1,        {}};
    SyncState state;
    for (const QString& key : keys) state.setRoot(key, RootState{{recorded.path, recorded}});
    QDir().mkpath(Util::kestrumCloudLibraryPath());
    ASSERT_EQ(state.save(stateFile()), std::nullopt);
  }
  // The state file's keys in order; "no file" without one.
  static QStringList stateKeys() {
    const std::optional<SyncState> state = SyncState::read(stateFile());
    if (!state) return {"no file"};
    QStringList keys = state->rootKeys();
    keys.sort();
    return keys;
  }

  // The storage's requests to make a folder so far.
  std::size_t mkdirRequests() {
    fakecloud::FakeCloud& cloud = login.cloud.cloud();
    return storageType == 1 ? cloud.Udm().CountOf(fakecloud::udm::kInsert)
                            : cloud.Morvane().RequestsOf("mkdir").size();
  }
  // The storage's next listings, or folder creations, fail until stopRefusing().
  void refuse(const std::string& operation) {
    fakecloud::FakeCloud& cloud = login.cloud.cloud();
    if (operation == "list")
      cloud.Udm().FailNext(fakecloud::udm::kSelect, {fakecloud::ServerFault::Kind::Result, -5}, 100);
    if (operation == "mkdir")
      cloud.Udm().FailNext(fakecloud::udm::kInsert, {fakecloud::ServerFault::Kind::Result, -5}, 100);
    cloud.Morvane().FailNext(operation, 500, 100);
  }
  void stopRefusing() {
    login.cloud.cloud().Udm().ClearFaults();
    login.cloud.cloud().Morvane().ClearFaults();
  }

  const int storageType;
  LoginRig login;
  std::shared_ptr<DelegateState> state = std::make_shared<DelegateState>();
  std::shared_ptr<RecordingStatusDisplay> status = std::make_shared<RecordingStatusDisplay>();
  std::optional<QString> picked;
  int picks = 0;
  SyncSettingsPage page{state, status};
};

}  // namespace kc::testing

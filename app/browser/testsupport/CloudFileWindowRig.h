// Cloud file windows driven without their views on an account of the fake service (the scripted
// HTTP storage unless a test asks for the engine's, storage type 1), for tests of the window's commands: the
// delegate's state (online at first), a recording status item, windows opened on them, and the verbs to
// settle the work under way, click the sidebar and select rows. Windows opened here are not in WinManager's
// list unless a test adds them.
//
// BrowserTestCloud starts the engine: test programs using this take the CTest resource lock
// "engine_port".
//
// Thread safety: make, use and destroy it on the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include "ApplicationActions.h"
#include "ApplicationDefaults.h"
#include "CategoryModel.h"
#include "CloudFileWinController.h"
#include "DelegateState.h"
#include "FileListModel.h"
#include "MorvaneStorage.h"
#include "WinManager.h"
#include "testsupport/BrowserTestCloud.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/RecordingStatusDisplay.h"

namespace kc::testing {

class CloudFileWindowRig {
 public:
  explicit CloudFileWindowRig(qint64 storageType = MorvaneStorage::kStorageType) : cloud(storageType) {
    offscreenApplication();
    registerApplicationDefaults();  // the defaults a window reads
    state->onlineFlag = true;
  }
  virtual ~CloudFileWindowRig() { WinManager::resetSharedInstance(); }
  CloudFileWindowRig(const CloudFileWindowRig&) = delete;
  CloudFileWindowRig& operator=(const CloudFileWindowRig&) = delete;

  // A new window, once its first storage query has come back.
  std::shared_ptr<CloudFileWinController> open() {
    auto window = std::make_shared<CloudFileWinController>(state, status, ApplicationActions::none());
    settle();
    return window;
  }
  // A new window showing the folder (the trash chosen in the sidebar, any other folder typed into
  // the address bar), its rows sorted by name.
  std::shared_ptr<CloudFileWinController> openAt(const QString& path) {
    const std::shared_ptr<CloudFileWinController> window = open();
    if (path == "/Trash")
      clickSidebar(*window, path);
    else
      window->navigation().addressTextFieldAction(path);
    settle();
    EXPECT_EQ(window->parentFileItem() ? window->parentFileItem()->path() : QString(), path);
    window->viewOptions().nameOrderMenuAction();
    return window;
  }
  // Lets every listing and query under way end and their results arrive.
  void settle() {
    do Dispatch::waitForGlobalQueue();
    while (drainMainQueue() > 0);
  }
  // A click on the sidebar row of the path (a root, or a loaded folder below one).
  void clickSidebar(CloudFileWinController& window, const QString& path) {
    const QModelIndex row = window.categoryModel().indexOf(path);
    ASSERT_TRUE(row.isValid()) << path.toStdString();
    window.categorySelection().select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
  }
  // Shows the cloud folder in the window: its root from the sidebar, then the address bar.
  void showFolder(CloudFileWinController& window, const QString& folder) {
    CategoryModel& sidebar = window.categoryModel();
    const QString root = folder.section('/', 0, 1);
    sidebar.fetchMore(sidebar.indexOf(root));
    clickSidebar(window, root);
    if (folder != root) {
      window.navigation().addressTextFieldAction(folder);
      settle();
    }
    ASSERT_EQ(window.parentFileItem()->path(), folder);
  }
  static QStringList rowNames(CloudFileWinController& window) {
    QStringList names;
    for (int row = 0; row < window.fileListModel().rowCount(); ++row)
      names.append(window.fileListModel().fileItem(row)->name());
    return names;
  }
  static QStringList selectedNames(CloudFileWinController& window) {
    QStringList names;
    for (int row = 0; row < window.fileListModel().rowCount(); ++row)
      if (window.fileSelection().isRowSelected(row))
        names.append(window.fileListModel().fileItem(row)->name());
    return names;
  }
  static void selectName(CloudFileWinController& window, const QString& name) {
    const int row = rowNames(window).indexOf(name);
    ASSERT_GE(row, 0) << name.toStdString();
    window.fileSelection().select(window.fileListModel().index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // The message keys of the alerts shown so far, from the one numbered `from` (counting from 0).
  QStringList alertMessages(size_t from = 0) {
    QStringList messages;
    const std::vector<AlertRequest> shown = cloud.alerts().shown();
    for (size_t i = from; i < shown.size(); ++i) messages.append(shown[i].messageKey);
    return messages;
  }
  fakecloud::AccountWebServer& web() { return cloud.backend().cloud().cloud().Account(); }
  fakecloud::MorvaneServer& storageService() { return cloud.backend().cloud().cloud().Morvane(); }

 protected:
  // Runs what the main queue holds, and what that posts in turn; how many tasks ran.
  virtual int drainMainQueue() { return cloud.mainQueue().drain(); }

 public:
  BrowserTestCloud cloud;
  const std::shared_ptr<DelegateState> state = std::make_shared<DelegateState>();
  const std::shared_ptr<RecordingStatusDisplay> status = std::make_shared<RecordingStatusDisplay>();
};

}  // namespace kc::testing

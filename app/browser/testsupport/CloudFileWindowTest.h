// The fixture of the tests that drive one cloud file window's controller without its view: a
// window opened on an account of the fake service (CloudFileWindowRig), the application's commands
// and the desktop's opener recorded, and the verbs the tests share to find rows, select them and
// keep a synced file's local copy.
//
// BrowserTestCloud starts the engine: test programs using this take the CTest resource lock
// "engine_port".
//
// Thread safety: make, use and destroy it on the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <memory>

#include "AppLog.h"
#include "ApplicationActions.h"
#include "CloudFileWinController.h"
#include "FileListModel.h"
#include "FileManagerUtil.h"
#include "SyncManager.h"
#include "UserDefaults.h"
#include "testsupport/CloudFileWindowRig.h"
#include "testsupport/RecordingWorkspace.h"

namespace kc::testing {

// The application's commands that the toolbar reaches, by name.
struct RecordingApplicationActions : ApplicationActions {
  void newWindowMenuAction() override { calls.append("newWindowMenuAction"); }
  void preferenceMenuAction() override { calls.append("preferenceMenuAction"); }
  void messageMenuAction() override { calls.append("messageMenuAction"); }
  void deviceInfoMenuAction() override { calls.append("deviceInfoMenuAction"); }
  void syncStatusImageAction() override { calls.append("syncStatusImageAction"); }
  void backupStatusImageAction() override { calls.append("backupStatusImageAction"); }
  void terminateMenuAction() override { calls.append("terminateMenuAction"); }
  QStringList calls;
};

inline QStringList pathsOf(const QList<FileItem::Ptr>& items) {
  QStringList paths;
  for (const FileItem::Ptr& item : items) paths.append(item ? item->path() : QStringLiteral("(nothing)"));
  return paths;
}

class CloudFileWindowTest : public ::testing::Test {
 protected:
  CloudFileWinController& open() {
    window = std::make_shared<CloudFileWinController>(state, status, application);
    window->opener().setWorkspace(desktop);
    rig.settle();
    return *window;
  }
  // A copy of the synced cloud file in its sync folder, newer than the cloud's, so that opening
  // the file goes straight to the desktop; its local path.
  QString keepLocalCopy(const QString& cloudPath) {
    UserDefaults::standardUserDefaults().setObject(true, "syncDocuments");
    const std::optional<QString> local = SyncManager::localPath(cloudPath);
    EXPECT_TRUE(local) << cloudPath.toStdString();
    QDir().mkpath(QFileInfo(local.value_or(QString())).absolutePath());
    QFile file(local.value_or(QString()));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Util::setModificationDate(file.fileName(), QDateTime::currentDateTime().addDays(1));
    return file.fileName();
  }
  QString shownPath() const {
    return window->parentFileItem() ? window->parentFileItem()->path() : QString();
  }
  int rowOf(const QString& name) const {
    for (int row = 0; row < window->fileListModel().rowCount(); ++row)
      if (window->fileListModel().fileItem(row)->name() == name) return row;
    return -1;
  }
  void selectRows(const QList<int>& rows) {
    for (int row : rows)
      window->fileSelection().select(window->fileListModel().index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  CloudFileWindowRig rig;
  BrowserTestCloud& cloud = rig.cloud;
  const std::shared_ptr<DelegateState>& state = rig.state;
  const std::shared_ptr<RecordingStatusDisplay>& status = rig.status;
  const std::shared_ptr<RecordingApplicationActions> application =
      std::make_shared<RecordingApplicationActions>();
  std::shared_ptr<CloudFileWinController> window;
  // What the window asked the desktop to open.
  const std::shared_ptr<RecordingWorkspace> desktop = std::make_shared<RecordingWorkspace>();
  AppLog::Capture log;
};

}  // namespace kc::testing

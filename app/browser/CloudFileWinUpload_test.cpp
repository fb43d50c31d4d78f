// The window's upload against the fake service through the real backends, under the real modal
// runner: a tree going up whole, the questions asked from a fresh listing, the refusals shown after
// the answer, the messages of a full account, Cancel while counting and while transferring, and
// one alert with the progress window gone when the connection goes during the transfer.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <future>
#include <thread>

#include "Alerts.h"
#include "AppLog.h"
#include "ApplicationRoot.h"
#include "Bundle.h"
#include "CleanupManager.h"
#include "QtTestPrinters.h"
#include "TransferSession.h"
#include "testsupport/CloudFileBytes.h"
#include "testsupport/LocalFiles.h"
#include "testsupport/TransferRig.h"

namespace kc {
namespace {

constexpr qint64 kEngineStorage = 1;

QString text(const QString& key) { return Bundle::mainBundle().localizedString(key); }

class CloudFileWinUploadTest : public ::testing::TestWithParam<qint64> {
 protected:
  CloudFileWinUploadTest() {
    cloud.putFolder("/Documents");
    window = rig.open();
    rig.clickSidebar(*window, "/Documents");
  }
  // Uploads the local items through the Upload button's "Files…" entry and waits for the end.
  void uploadFiles(const QStringList& names) {
    rig.pickers->uploadFiles.clear();
    for (const QString& name : names) rig.pickers->uploadFiles.append(local.filePath(name));
    window->transfers().uploadButtonAction(CloudFileWinTransfers::UploadPick::Files);
    rig.settle();
  }

  testing::TransferRig rig{GetParam()};
  testing::BrowserTestCloud& cloud = rig.cloud;
  std::shared_ptr<CloudFileWinController> window;
  QTemporaryDir local;
};

TEST_P(CloudFileWinUploadTest, AFolderTreeGoesUpWholeUnderTheProgressWindow) {
  QDir().mkpath(local.filePath("demo/sub/deep"));
  QDir().mkpath(local.filePath("demo/empty"));
  QByteArray seventyK(70000, '\0');
  for (int i = 0; i < seventyK.size(); ++i) seventyK[i] = char(i * 7 + i / 256);
  testing::writeFile(local.filePath("demo/zero.bin"), "");
  testing::writeFile(local.filePath("demo/sub/ten.txt"), "0123456789");
  testing::writeFile(local.filePath("demo/sub/deep/seventy.bin"), seventyK);
  std::vector<bool> busyWhileTransferring;
  rig.onProgressChange = [&](ProgressWinController& progress) {
    // The busy mark follows the window's opening; it is on from the counting to the end.
    if (progress.view().visible && !progress.view().display.proceeded.isEmpty())
      busyWhileTransferring.push_back(window->transfers().isFileAccessFlag());
  };
  rig.pickers->uploadFolder = {local.filePath("demo")};

  window->transfers().uploadButtonAction(CloudFileWinTransfers::UploadPick::Folder);
  rig.settle();

  EXPECT_EQ(rig.alertMessages(), QStringList());
  EXPECT_EQ(cloud.backend().names("/Documents/demo"), QStringList({"empty/", "sub/", "zero.bin"}));
  EXPECT_EQ(cloud.backend().names("/Documents/demo/empty"), QStringList());
  EXPECT_EQ(testing::cloudBytes("/Documents/demo/zero.bin"), "");
  EXPECT_EQ(testing::cloudBytes("/Documents/demo/sub/ten.txt"), "0123456789");
  EXPECT_EQ(testing::cloudBytes("/Documents/demo/sub/deep/seventy.bin"), seventyK);

  ASSERT_FALSE(rig.progressStates.empty());
  EXPECT_EQ(rig.progressStates.front().display.title, text("uploadDialogTitle"));
  const QStringList shown = rig.fileNamesShown();
  ASSERT_TRUE(shown.contains(text("preparationText")));
  EXPECT_TRUE(shown.last().endsWith(".bin") || shown.last().endsWith(".txt"))
      << "the files followed the counting";
  EXPECT_FALSE(rig.progressStates.back().visible);
  EXPECT_EQ(rig.progressStates.back().display.proceeded, "3 / 3");
  EXPECT_FALSE(busyWhileTransferring.empty());
  EXPECT_TRUE(std::all_of(busyWhileTransferring.begin(), busyWhileTransferring.end(),
                          [](bool busy) { return busy; }));
  EXPECT_FALSE(window->transfers().isFileAccessFlag());
  EXPECT_TRUE(rig.rowNames(*window).contains("demo")) << "the window re-read its folder";
}

TEST_P(CloudFileWinUploadTest, TheButtonRefusesOfflineStopsSilentlyOnACancelledPickerAndAnEmptyRequestEnds) {
  rig.state->onlineFlag = false;
  window->transfers().uploadButtonAction(CloudFileWinTransfers::UploadPick::Files);
  EXPECT_EQ(rig.alertMessages(), QStringList{"offlineErrorMessage"});
  EXPECT_EQ(rig.pickers->asked, 0);

  rig.state->onlineFlag = true;
  // The Upload button's two entries; both pickers answer nothing.
  window->transfers().uploadButtonAction(CloudFileWinTransfers::UploadPick::Files);
  window->transfers().uploadButtonAction(CloudFileWinTransfers::UploadPick::Folder);
  rig.settle();
  EXPECT_EQ(rig.pickers->asked, 2);
  EXPECT_EQ(rig.alertMessages(1), QStringList());
  EXPECT_TRUE(rig.progressStates.empty());

  EXPECT_TRUE(window->transfers().uploadSub(UploadRequest{{}, window->parentFileItem()}));
  EXPECT_FALSE(rig.progressStates.empty());
  EXPECT_FALSE(rig.progressStates.back().visible);
  EXPECT_FALSE(window->transfers().isFileAccessFlag());
}

TEST_P(CloudFileWinUploadTest, WhatAnotherDeviceAddedSinceTheWindowListedIsAskedAbout) {
  cloud.putFile("/Documents/a.txt", "theirs");  // the window still shows an empty folder
  ASSERT_EQ(rig.rowNames(*window), QStringList());
  testing::writeFile(local.filePath("a.txt"), "mine");

  cloud.alerts().answerNext(Alerts::kAlternateButton);
  uploadFiles({"a.txt"});
  EXPECT_EQ(rig.alertMessages(), QStringList{"uploadConfirmMessage"});
  EXPECT_EQ(testing::cloudBytes("/Documents/a.txt"), "theirs");
  EXPECT_FALSE(window->transfers().isFileAccessFlag());

  uploadFiles({"a.txt"});
  EXPECT_EQ(rig.alertMessages(1), QStringList{"uploadConfirmMessage"});
  EXPECT_EQ(testing::cloudBytes("/Documents/a.txt"), "mine");
  EXPECT_TRUE(cloud.backend().trashPaths().contains("/Documents/a.txt"))
      << "the old version stays in the trash";
}

TEST_P(CloudFileWinUploadTest, ARefusedNameShowsOnlyAfterTheUploadAnswered) {
  testing::writeFile(local.filePath("bad?.txt"), "x");
  const UploadRequest request{{local.filePath("bad?.txt")}, window->parentFileItem()};

  EXPECT_FALSE(window->transfers().uploadSub(request));
  EXPECT_EQ(rig.alertMessages(), QStringList());
  rig.settle();
  ASSERT_EQ(cloud.alerts().shown().size(), 1u);
  const AlertRequest alert = cloud.alerts().shown().front();
  EXPECT_EQ(fillPlaceholders(text(alert.messageKey), alert.messageArguments),
            text("invalidFileNameMessage") + "(" + local.filePath("bad?.txt") + ")");
  EXPECT_FALSE(window->transfers().isFileAccessFlag());
  EXPECT_TRUE(rig.progressStates.empty()) << "nothing was opened";
}

TEST_P(CloudFileWinUploadTest, AFullAccountShowsTheStorageMessage) {
  cloud.putFile("/Documents/used.txt", "something used");
  rig.web().Handler().UpdateProfile(
      [](fakecloud::AccountProfile& profile) { profile.storageCapacity = "0"; });
  ASSERT_EQ(Server::sharedInstance().getContractInfo(), std::nullopt);
  testing::writeFile(local.filePath("a.txt"), "a");

  uploadFiles({"a.txt"});

  EXPECT_EQ(rig.alertMessages(), QStringList{"storageOverErrorMessage"});
  EXPECT_FALSE(window->transfers().isFileAccessFlag());
  EXPECT_FALSE(rig.progressStates.back().visible);
}

TEST_P(CloudFileWinUploadTest, CancelWhileCountingIsSilentAndSendsNothing) {
  cloud.putFile("/Documents/a.txt", "old");
  testing::writeFile(local.filePath("a.txt"), "new");
  rig.onProgressChange = [&](ProgressWinController& progress) {
    if (progress.view().visible && progress.view().display.fileName == text("preparationText"))
      progress.cancelAction();
  };

  uploadFiles({"a.txt"});

  EXPECT_EQ(rig.alertMessages(), QStringList{"uploadConfirmMessage"});
  EXPECT_EQ(testing::cloudBytes("/Documents/a.txt"), "old");
  EXPECT_EQ(cloud.backend().trashPaths(), QStringList());
  EXPECT_FALSE(window->transfers().isFileAccessFlag());
  EXPECT_FALSE(rig.progressStates.back().visible);
}

INSTANTIATE_TEST_SUITE_P(BothBackends, CloudFileWinUploadTest,
                         ::testing::Values(kEngineStorage, MorvaneStorage::kStorageType),
                         [](const auto& info) {
                           return info.param == kEngineStorage ? "Orvanta" : "Morvane";
                         });

// Only the engine's storage lists an upload that never finished; it is seeded before the window
// first lists its folder.
TEST(CloudFileWinUploadUnfinishedTest, DecliningToDeleteAnUnfinishedUploadSendsNothing) {
  testing::TransferRig rig{kEngineStorage};
  rig.cloud.seed("/Documents/a.txt", "half", false);
  const std::shared_ptr<CloudFileWinController> window = rig.open();
  rig.clickSidebar(*window, "/Documents");
  QTemporaryDir local;
  testing::writeFile(local.filePath("a.txt"), "mine");
  rig.pickers->uploadFiles = {local.filePath("a.txt")};

  rig.cloud.alerts().answerNext(Alerts::kAlternateButton);
  window->transfers().uploadButtonAction(CloudFileWinTransfers::UploadPick::Files);
  rig.settle();

  EXPECT_EQ(rig.alertMessages(), QStringList{"uploadIncompleteConfirmMessage"});
  const std::optional<fakecloud::Entry> entry = rig.cloud.backend().at("/Documents/a.txt");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->uploadComplete, 0u);
  EXPECT_EQ(rig.cloud.backend().names("/Documents"), QStringList{"a.txt"});
  EXPECT_EQ(rig.cloud.backend().trashPaths(), QStringList());
  EXPECT_FALSE(window->transfers().isFileAccessFlag());
}

// A held request waits for the window's side at most this long: a trigger that never fires fails
// the test instead of hanging it.
constexpr std::chrono::seconds kHoldLimit{60};

void waitForRelease(const std::shared_future<void>& released) {
  if (released.wait_for(kHoldLimit) != std::future_status::ready)
    ADD_FAILURE() << "the held request was never released";
}

// Both fake storage servers let the test hold an upload's request at a chosen moment: the scripted
// HTTP storage its "upload/begin", the engine's storage server its first write of file bytes.
class CloudFileWinUploadHeldTest : public CloudFileWinUploadTest {
 protected:
  void holdFirstUploadUntil(std::shared_future<void> released) {
    if (GetParam() == MorvaneStorage::kStorageType) {
      rig.storageService().OnRequest([released](const std::string& operation) {
        if (operation == "upload/begin") waitForRelease(released);
      });
      return;
    }
    auto held = std::make_shared<std::atomic<bool>>(false);
    engineStorageServer().OnRequest([released, held](const fakecloud::LoggedFrame& frame) {
      if (frame.header.code == fakecloud::StorageServer::kWrite && !held->exchange(true))
        waitForRelease(released);
    });
  }
  void releaseHolds() {
    if (GetParam() == MorvaneStorage::kStorageType)
      rig.storageService().OnRequest(nullptr);
    else
      engineStorageServer().OnRequest(nullptr);
  }
  fakecloud::StorageServer& engineStorageServer() { return cloud.backend().cloud().cloud().Storage(); }
};

TEST_P(CloudFileWinUploadHeldTest, CancelWhileTransferringIsSilentAndKeepsThePreviousVersion) {
  cloud.putFile("/Documents/a.txt", "old");
  // More chunks of the engine's storage than the engine answers ahead of its storage server, so
  // that its upload meets the cancel before the end.
  testing::writeFile(local.filePath("a.txt"), QByteArray(20 * 65536, 'n'));
  std::promise<void> pressed;
  holdFirstUploadUntil(pressed.get_future().share());
  bool pressedOnce = false;
  rig.onProgressChange = [&](ProgressWinController& progress) {
    if (pressedOnce || !progress.view().display.fileName.endsWith("a.txt")) return;
    pressedOnce = true;
    progress.cancelAction();
    pressed.set_value();
  };

  uploadFiles({"a.txt"});
  releaseHolds();

  EXPECT_TRUE(pressedOnce);
  EXPECT_EQ(rig.alertMessages(), QStringList{"uploadConfirmMessage"});
  EXPECT_EQ(testing::cloudBytes("/Documents/a.txt"), "old");
  EXPECT_FALSE(window->transfers().isFileAccessFlag());
  EXPECT_FALSE(rig.progressStates.back().visible);
}

// Records each alert's message key, marked when the progress window still showed under it.
class AlertsOverTheProgressWindow : public Alerts {
 public:
  int runModal(const AlertRequest& request) override {
    shown.append(request.messageKey +
                 (ProgressWinController::sharedInstance().view().visible ? " over the progress window" : ""));
    return kDefaultButton;
  }
  QStringList shown;
};

// The connection goes during the transfer: the service refuses from the upload's first write on,
// and the application notices that it is offline as that write arrives.
TEST_P(CloudFileWinUploadHeldTest, AnUploadCutOffOfflineShowsOneAlertWithTheProgressWindowGone) {
  testing::writeFile(local.filePath("a.txt"), QByteArray(200000, 'n'));
  const std::shared_ptr<DelegateState> state = rig.state;
  if (GetParam() == MorvaneStorage::kStorageType) {
    rig.storageService().OnRequest([state](const std::string& operation) {
      if (operation == "upload/begin") state->onlineFlag = false;
    });
    rig.storageService().FailNext("upload/begin", 503);
  } else {
    engineStorageServer().OnRequest([state](const fakecloud::LoggedFrame& frame) {
      if (frame.header.code == fakecloud::StorageServer::kWrite) state->onlineFlag = false;
    });
    engineStorageServer().FailNext(fakecloud::StorageServer::kWrite, {fakecloud::ServerFault::Kind::Drop},
                                   100);
  }
  const std::shared_ptr<Alerts> scripted = Alerts::current();
  const auto alerts = std::make_shared<AlertsOverTheProgressWindow>();
  Alerts::setCurrent(alerts);

  uploadFiles({"a.txt"});

  Alerts::setCurrent(scripted);
  releaseHolds();
  EXPECT_EQ(alerts->shown, QStringList{"uploadFileFailMessage"});
  EXPECT_FALSE(rig.progressStates.back().visible);
  EXPECT_FALSE(window->transfers().isFileAccessFlag());
}

// The cleanup of unfinished uploads would take the running upload's unfinished entry and its
// temporary file: asked for while the upload is under way (as the application wires it), it is
// refused, and the upload completes.
TEST_P(CloudFileWinUploadHeldTest, ACleanupAskedForDuringAnUploadIsRefusedAndTheUploadCompletes) {
  TransferSession::setRunningWork(composeApplication({}));
  testing::writeFile(local.filePath("a.txt"), QByteArray(200000, 'n'));
  std::promise<void> asked;
  holdFirstUploadUntil(asked.get_future().share());
  AppLog::Capture log;
  bool askedOnce = false;
  rig.onProgressChange = [&](ProgressWinController& progress) {
    if (askedOnce || !progress.view().display.fileName.endsWith("a.txt")) return;
    askedOnce = true;
    CleanupManager::sharedInstance().cleanup();
    // The cleanup runs on the global queue, where the held upload waits too.
    while (!log.contains("Failed:Cleanup Break for Upload Running"))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    asked.set_value();
  };

  uploadFiles({"a.txt"});
  releaseHolds();
  TransferSession::setRunningWork(RunningWork::make());
  CleanupManager::resetSharedInstance();

  EXPECT_TRUE(askedOnce);
  EXPECT_EQ(testing::cloudBytes("/Documents/a.txt"), QByteArray(200000, 'n'));
  EXPECT_FALSE(rig.progressStates.back().visible);
}

INSTANTIATE_TEST_SUITE_P(BothBackends, CloudFileWinUploadHeldTest,
                         ::testing::Values(kEngineStorage, MorvaneStorage::kStorageType),
                         [](const auto& info) {
                           return info.param == kEngineStorage ? "Orvanta" : "Morvane";
                         });

// The scripted HTTP storage holds a picture's thumbnail upload on its own.
class CloudFileWinUploadThumbnailTest : public CloudFileWinUploadTest {};

TEST_P(CloudFileWinUploadThumbnailTest, AThumbnailLandingAfterTheEndRefreshesTheShownFolder) {
  QImage picture(32, 32, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(local.filePath("pic.jpg"), "JPEG"));
  // The picture's own upload passes; its thumbnail's waits until the window has closed, after the
  // end's reload.
  std::promise<void> closed;
  std::shared_future<void> windowClosed = closed.get_future().share();
  auto uploads = std::make_shared<std::atomic<int>>(0);
  rig.storageService().OnRequest([windowClosed, uploads](const std::string& operation) {
    if (operation == "upload/begin" && ++*uploads == 2) waitForRelease(windowClosed);
  });
  bool shown = false, closedOnce = false;
  rig.onProgressChange = [&](ProgressWinController& progress) {
    shown = shown || progress.view().visible;
    if (!shown || closedOnce || progress.view().visible) return;
    closedOnce = true;
    closed.set_value();
  };

  uploadFiles({"pic.jpg"});
  rig.storageService().OnRequest(nullptr);

  ASSERT_TRUE(closedOnce);
  EXPECT_EQ(uploads->load(), 2);
  const int row = rig.rowNames(*window).indexOf("pic.jpg");
  ASSERT_GE(row, 0);
  EXPECT_EQ(window->fileListModel().fileItem(row)->thumbnailPath(), "/Documents/pic.jpg$thumb");
}

INSTANTIATE_TEST_SUITE_P(Morvane, CloudFileWinUploadThumbnailTest,
                         ::testing::Values(MorvaneStorage::kStorageType));

}  // namespace
}  // namespace kc

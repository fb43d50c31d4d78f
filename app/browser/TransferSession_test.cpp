// The transfer progress session on Qt's main queue: the remaining-time texts, what the window
// shows through the counting and the transfer phases as the storage object reports, and a
// Cancel that reaches a real download through the scripted HTTP storage.
#include "TransferSession.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "StorageError.h"
#include "TestEnvironment.h"
#include "testsupport/TransferRig.h"

namespace kc {
namespace {

using testing::TransferRig;

TEST(HumanReadableRemainingTest, TheFormsOfTheTable) {
  testing::ScopedEnv bundle{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  const struct {
    qint32 seconds;
    const char* text;
  } cases[] = {
      {-7, "Remaining: 0 s"},  // more bytes done than the upload's estimate
      {0, "Remaining: 0 s"},        {59, "Remaining: 59 s"}, {60, "Remaining: 1min"},
      {3599, "Remaining: 59min"},   {3600, "Remaining: 1h"}, {3660, "Remaining: 1h1min"},
      {7199, "Remaining: 1h59min"}, {7200, "Remaining: 2h"},
  };
  for (const auto& c : cases) EXPECT_EQ(humanReadableRemaining(c.seconds), c.text) << c.seconds;
  Bundle::resetMainBundle();
}

// One report of the storage object, as a worker calls the session's callback.
struct Report {
  int type;
  QString path;
  quint64 value;
};

class TransferSessionTest : public ::testing::Test {
 protected:
  // Runs the transfer phase with a worker that reports `reports`.
  void transfer(const std::shared_ptr<TransferSession>& session, const std::vector<Report>& reports) {
    session->runTransfer([callback = session->callback(), reports] {
      for (const Report& report : reports) callback(report.type, report.path, report.value);
    });
  }
  // The window's state when its file name first showed `name`.
  ProgressDisplay whenShowing(const QString& name) {
    for (const ProgressWinController::View& state : rig.progressStates)
      if (state.display.fileName == name) return state.display;
    ADD_FAILURE() << name.toStdString() << " never showed";
    return {};
  }

  TransferRig rig;
};

// Counting shows "preparationText" with the bar busy; then each file's start reads the files done
// so far, the bar follows the bytes and the remaining time shows once bytes are done.
TEST_F(TransferSessionTest, TheWindowFollowsThePhasesAndTheReports) {
  const std::shared_ptr<TransferSession> session =
      TransferSession::open("downloadDialogTitle", Storage::storage());
  session->runCounting(
      [session] {
        session->totalBytes = 300;
        session->totalFiles = 3;
      },
      {});
  ASSERT_FALSE(rig.progressStates.empty());
  for (const ProgressWinController::View& state : rig.progressStates) {
    EXPECT_EQ(state.display.title, "Download");
    EXPECT_EQ(state.display.fileName, "Preparing...");
    EXPECT_TRUE(state.display.busy);
    EXPECT_EQ(state.display.proceeded, "");
  }

  std::vector<Report> reports;
  for (const QString path : {"/a", "/b", "/c"})
    reports.insert(reports.end(), {{0, path, 0}, {2, path, 60}, {2, path, 40}, {1, path, 100}});
  reports.push_back({9, "/x", 5});
  transfer(session, reports);
  EXPECT_EQ(whenShowing("/a").proceeded, "0 / 3");
  EXPECT_FALSE(whenShowing("/a").busy);
  EXPECT_EQ(whenShowing("/b").proceeded, "1 / 3");
  EXPECT_DOUBLE_EQ(whenShowing("/b").progress, 100.0 / 3);
  EXPECT_TRUE(whenShowing("/b").remaining.startsWith("Remaining: "))
      << whenShowing("/b").remaining.toStdString();
  EXPECT_EQ(whenShowing("/c").proceeded, "2 / 3");
  const ProgressDisplay end = rig.progressStates.back().display;
  EXPECT_EQ(end.fileName, "/c");
  EXPECT_EQ(end.proceeded, "3 / 3");
  EXPECT_DOUBLE_EQ(end.progress, 100);

  session->close();
  EXPECT_FALSE(rig.progressStates.back().visible);
}

// A total of 0 bytes (empty files) shows no remaining time and the bar full at the end; more bytes
// than the upload's estimate keep the bar at 100 and the remaining time at 0 seconds.
TEST_F(TransferSessionTest, ATotalOfNothingEndsFullAndAnOverrunStaysInRange) {
  const struct {
    quint64 totalBytes;
    std::vector<Report> reports;
    const char* remaining;
  } cases[] = {
      {0, {{0, "/empty", 0}, {1, "/empty", 0}}, ""},
      {16, {{0, "/ten", 0}, {2, "/ten", 20}, {1, "/ten", 20}}, "Remaining: 0 s"},
  };
  for (const auto& c : cases) {
    const std::shared_ptr<TransferSession> session =
        TransferSession::open("uploadDialogTitle", Storage::storage());
    session->runSingleTransfer(c.totalBytes, [callback = session->callback(), reports = c.reports] {
      for (const Report& report : reports) callback(report.type, report.path, report.value);
    });
    session->close();
    const ProgressDisplay lastShown = rig.progressStates.rbegin()[1].display;  // before the window went
    EXPECT_DOUBLE_EQ(lastShown.progress, 100) << c.totalBytes;
    EXPECT_EQ(lastShown.remaining, c.remaining) << c.totalBytes;
    EXPECT_EQ(lastShown.proceeded, "1 / 1") << c.totalBytes;
  }
}

// Cancel pressed while a real download waits for its file cancels the storage object: the download
// ends with code 3072 and leaves no local file.
TEST_F(TransferSessionTest, CancelDuringTheTransferCancelsTheStorageObject) {
  rig.cloud.putFile("/Documents/big.bin", QByteArray(70000, 'k'));
  QTemporaryDir local;
  const QString target = local.filePath("big.bin");
  const std::shared_ptr<TransferSession> session =
      TransferSession::open("downloadDialogTitle", Storage::storage());
  rig.storageService().OnRequest([](const std::string& operation) {
    if (operation == "download") testing::pressCancelAndWait();
  });
  session->runSingleTransfer(70000, [session, target, callback = session->callback()] {
    session->storage().downloadFromCloudPath("/Documents/big.bin", target, {}, 70000, false, callback);
  });
  rig.storageService().OnRequest(nullptr);
  ASSERT_TRUE(session->storage().error().has_value());
  EXPECT_EQ(session->storage().error()->code, StorageCode::kCancelled);
  EXPECT_FALSE(QFileInfo::exists(target));
  session->close();
}

}  // namespace
}  // namespace kc

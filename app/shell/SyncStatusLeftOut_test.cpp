// What the folder sync leaves out, named in the sync status window: real runs on the in-memory
// backend hand their list through the status window hook to the window's controller, read here
// and through the offscreen view's list.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "Bundle.h"
#include "QtTestPrinters.h"
#include "SyncStatusWinController.h"
#include "SyncStatusWindowView.h"
#include "testsupport/MemorySyncCloud.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/SyncTestFixture.h"

namespace kc {
namespace {

class SyncStatusLeftOutTest : public testing::SyncFixture {
 public:
  SyncStatusLeftOutTest() : SyncFixture(std::make_unique<testing::MemorySyncCloud>()) {}

  // One run of the fixture's root with the window's controller as its status window.
  SyncRunResult syncWithWindow() {
    const SyncRunResult result = windowed_.syncOnce({SyncRoot(localRoot_, kCloudRoot, {"*"})});
    drainMainQueue();
    return result;
  }
  // The view's rows: "path | reason".
  QStringList listed() const {
    QStringList rows;
    QTreeWidget* list = view_.leftOutList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows.append(list->topLevelItem(i)->text(0) + " | " + list->topLevelItem(i)->text(1));
    return rows;
  }

  QApplication& app_ = testing::offscreenApplication();  // before any widget
  const std::shared_ptr<SyncStatusWinController> controller_ = std::make_shared<SyncStatusWinController>();
  SyncStatusWindowView view_{*controller_};
  SyncManager windowed_{stateFile_,
                        {shell_, browser_, controller_},
                        {files_, [this] { return diskFree_; }, renameDownload_, {}}};
};

// A read-only file at the first level is left out run after run and named with its reason, the
// states of a run leaving the list as it is; once the user can write it, the next run uploads it
// and the list is empty again.
TEST_F(SyncStatusLeftOutTest, AReadOnlyFirstLevelFileIsNamedWithItsReasonUntilItIsSynced) {
  writeLocal("/locked.txt", "locked", 10);
  writeLocal("/free.txt", "free", 20);
  files_.readOnly.append(localRoot_ + "/locked.txt");
  const QString reason = Bundle::mainBundle().localizedString("syncLeftOutReadOnlyReason");
  ASSERT_NE(reason, "syncLeftOutReadOnlyReason");
  const QList<SyncLeftOutRow> expected{{localRoot_ + "/locked.txt", reason}};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(syncWithWindow().completed);
    EXPECT_EQ(cloudTree(), "/free.txt  20  free");
    EXPECT_EQ(controller_->leftOut(), expected);
    EXPECT_EQ(listed(), QStringList{localRoot_ + "/locked.txt | " + reason});
    EXPECT_TRUE(view_.leftOutList()->isVisibleTo(&view_));
  }
  controller_->changeState(1);
  controller_->changeState(0);
  EXPECT_EQ(controller_->leftOut(), expected) << "a new run's states keep the list";

  files_.readOnly.clear();
  ASSERT_TRUE(syncWithWindow().completed);
  EXPECT_EQ(cloudTree(), "/free.txt  20  free\n/locked.txt  10  locked");
  EXPECT_TRUE(controller_->leftOut().isEmpty());
  EXPECT_EQ(listed(), QStringList{});
  EXPECT_FALSE(view_.leftOutList()->isVisibleTo(&view_));
}

}  // namespace
}  // namespace kc

// The file commands off the main thread, on a shown window of an account of the fake service: while
// the service holds the replies to a delete and a rename, the window paints and answers, the
// commands on those items are disabled and refuse, the other items' stay; the results arrive once
// the service lets go.
#include <gtest/gtest.h>

#include <QTest>

#include "CloudFileWindowView.h"
#include "QtTestPrinters.h"
#include "testsupport/TransferRig.h"

namespace kc {
namespace {

void selectOnly(CloudFileWinController& window, const QString& name) {
  window.fileSelection().clearSelection();
  testing::CloudFileWindowRig::selectName(window, name);
}

TEST(CloudFileWinCommandRunTest, HeldRepliesLeaveTheWindowAnsweringAndOnlyTheirItemsCommandsDisabled) {
  testing::TransferRig rig(MorvaneStorage::kStorageType);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) rig.cloud.putFile(QString("/Documents/") + name, name);
  const std::shared_ptr<CloudFileWinController> window = rig.openAt("/Documents");
  CloudFileWindowView view(window);
  window->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  fakecloud::MorvaneServer& service = rig.storageService();
  service.ClearLog();
  service.HoldRequest("delete", 1);
  service.HoldRequest("move", 1);

  selectOnly(*window, "a.txt");
  window->fileCommands().deleteMenuAction();
  window->nameEditing().tableViewSetObjectValue("d.txt", int(rig.rowNames(*window).indexOf("b.txt")));

  // Both commands returned at once; the window paints and takes the user's selections.
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.grab().isNull());
  const auto enabled = [&](WindowCommand command) { return window->commandState(command).enabled; };
  const WindowCommand onItems[] = {WindowCommand::Delete, WindowCommand::Rename, WindowCommand::Cut,
                                   WindowCommand::Open, WindowCommand::Download};
  for (const char* busy : {"a.txt", "b.txt"}) {
    SCOPED_TRACE(busy);
    selectOnly(*window, busy);
    for (WindowCommand command : onItems) EXPECT_FALSE(enabled(command)) << int(command);
    EXPECT_TRUE(enabled(WindowCommand::Property));
    window->fileCommands().deleteMenuAction();  // refused: no second request
  }
  selectOnly(*window, "c.txt");
  for (WindowCommand command : onItems) EXPECT_TRUE(enabled(command)) << int(command);
  EXPECT_EQ(rig.rowNames(*window), QStringList({"a.txt", "b.txt", "c.txt"})) << "no result yet";

  service.ReleaseHeld();
  rig.settle();

  QStringList names = rig.cloud.backend().names("/Documents");
  names.sort();
  EXPECT_EQ(names, QStringList({"c.txt", "d.txt"}));
  EXPECT_EQ(rig.rowNames(*window), QStringList({"c.txt", "d.txt"}));
  // The refused delete of the item under rename asked nothing of the service.
  for (const fakecloud::MorvaneRequest& request : service.RequestsOf("delete"))
    for (const auto& [name, value] : request.params)
      EXPECT_EQ(value.find("b.txt"), std::string::npos) << name;
  EXPECT_EQ(rig.alertMessages(), QStringList());
  selectOnly(*window, "d.txt");
  EXPECT_TRUE(enabled(WindowCommand::Delete));
  EXPECT_TRUE(enabled(WindowCommand::Rename));
}

}  // namespace
}  // namespace kc

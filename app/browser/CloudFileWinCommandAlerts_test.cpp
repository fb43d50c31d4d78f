// The file operations' failure alerts on windows of an account of the fake service: each shows
// once the busy cursor is gone, and a window closed while one waits stays alive until its command
// returns (the alert runs an event loop, in which a logout may close every window).
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "QtTestPrinters.h"
#include "testsupport/CloudFileWindowRig.h"

namespace kc {
namespace {

using testing::CloudFileWindowRig;

// Notes what the application looks like while each alert is up, runs the hook, then lets the
// recorder answer.
class WatchingAlerts : public Alerts {
 public:
  WatchingAlerts(Alerts& recorder, std::function<void()> whileShown)
      : recorder_(recorder), whileShown_(std::move(whileShown)) {}
  int runModal(const AlertRequest& request) override {
    busyCursorShown.push_back(QGuiApplication::overrideCursor() != nullptr);
    whileShown_();
    return recorder_.runModal(request);
  }
  std::vector<bool> busyCursorShown;

 private:
  Alerts& recorder_;
  const std::function<void()> whileShown_;
};

TEST(CloudFileWinCommandAlertsTest, AFailureIsToldWithoutTheBusyCursorAndAWindowClosedMeanwhileLivesOn) {
  CloudFileWindowRig rig;
  testing::BrowserTestCloud& cloud = rig.cloud;
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFile("/Photos/p.txt", "p");
  cloud.putFile("/Old/x.txt", "x");
  cloud.putInTrash("/Old/x.txt");
  using Command = std::function<void(CloudFileWinController&)>;
  const struct {
    const char* name;
    const char* folder;
    const char* failing;  // the storage service's operation that fails
    Command run;
    const char* alert;
  } cases[] = {
      {"paste", "/Documents", "move",
       [&](CloudFileWinController& w) {
         rig.selectName(w, "a.txt");
         w.fileCommands().cut();
         w.navigation().addressTextFieldAction("/Photos");
         rig.settle();
         w.fileCommands().paste();
       },
       "moveFailMessage"},
      {"drop", "/Documents", "move",
       [](CloudFileWinController& w) {
         w.fileCommands().move(
             {.destFileItem = w.parentFileItem(), .source = {}, .dropFilePathList = {"/Photos/p.txt"}});
       },
       "moveFailMessage"},
      {"rename", "/Documents", "move",
       [](CloudFileWinController& w) { w.nameEditing().tableViewSetObjectValue("b.txt", 0); },
       "renameFailMessage"},
      {"delete", "/Documents", "delete",
       [&](CloudFileWinController& w) {
         rig.selectName(w, "a.txt");
         w.fileCommands().deleteMenuAction();
       },
       "removeFileFailMessage"},
      {"drop onto the trash", "/Trash", "delete",
       [](CloudFileWinController& w) {
         w.fileCommands().remove(
             {.destFileItem = w.parentFileItem(), .source = {}, .dropFilePathList = {"/Documents/a.txt"}});
       },
       "removeFileFailMessage"},
      {"restore", "/Trash", "trash/restore",
       [&](CloudFileWinController& w) {
         rig.selectName(w, "x.txt");
         w.fileCommands().restoreMenuAction();
       },
       "restoreFailMessage"},
      {"shred", "/Trash", "trash/delete",
       [&](CloudFileWinController& w) {
         rig.selectName(w, "x.txt");
         w.fileCommands().shredMenuAction();
       },
       "shredFailMessage"},
      {"shred all", "/Trash", "trash/delete",
       [](CloudFileWinController& w) { w.fileCommands().shredAllMenuAction(); }, "shredAllFailMessage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<CloudFileWinController> window = rig.open();
    if (QString(c.folder) == "/Trash")
      rig.clickSidebar(*window, c.folder);
    else
      window->navigation().addressTextFieldAction(c.folder);
    rig.settle();
    window->viewOptions().nameOrderMenuAction();
    const std::weak_ptr<CloudFileWinController> watched = window;
    std::vector<bool> aliveWhileShown;
    const auto alerts = std::make_shared<WatchingAlerts>(cloud.alerts(), [&] {
      window.reset();  // the window closes: its view and the window list let it go
      aliveWhileShown.push_back(!watched.expired());
    });
    Alerts::setCurrent(alerts);
    const size_t alertsBefore = cloud.alerts().shown().size();
    rig.storageService().FailNext(c.failing, 500, 100);

    CloudFileWinController& command = *window;  // no reference of the test's own meanwhile
    c.run(command);
    rig.settle();
    rig.storageService().ClearFaults();
    Alerts::setCurrent(std::shared_ptr<Alerts>(&cloud.alerts(), [](Alerts*) {}));

    const QStringList shown = rig.alertMessages(alertsBefore);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.back(), c.alert);
    EXPECT_EQ(alerts->busyCursorShown, std::vector<bool>(shown.size(), false));
    EXPECT_EQ(aliveWhileShown, std::vector<bool>(shown.size(), true));
    EXPECT_TRUE(watched.expired()) << "gone once the command returned";
  }
}

}  // namespace
}  // namespace kc

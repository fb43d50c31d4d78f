// The shared link and the properties of the selected item, on a window of an account of the fake
// service: the redirect's fields for a folder and a file, its refusal, and the properties window's
// texts.
#include <gtest/gtest.h>

#include <QFile>

#include "AppLog.h"
#include "DateText.h"
#include "PropertyWinController.h"
#include "QtTestPrinters.h"
#include "Server.h"
#include "SizeText.h"
#include "WinManager.h"
#include "testsupport/CloudFileWindowRig.h"
#include "testsupport/RecordingServerHooks.h"

namespace kc {
namespace {

using testing::BrowserTestCloud;
using testing::CloudFileWindowRig;

// Each test gets a window of its own, already in /Documents, with one folder and one file of 3000
// bytes to select. The recording hooks go into the shared Server, which outlives a test, so the
// destructor puts the empty hooks back; otherwise the next test would still report to this one's
// recorder.
class CloudFileWinSharedLinkTest : public ::testing::Test {
 protected:
  CloudFileWinSharedLinkTest() {
    Server::sharedInstance().setHooks(hooks);
    cloud.putFolder("/Documents/Folder");
    cloud.putFile("/Documents/a.txt", QByteArray(3000, 'a'));
    window = rig.open();
    window->navigation().addressTextFieldAction("/Documents");
    // select() finds rows by name, so the listing of /Documents has to be in the model before a
    // test body starts.
    rig.settle();
  }
  ~CloudFileWinSharedLinkTest() override { Server::sharedInstance().setHooks(ServerHooks::none()); }

  // Clearing first keeps the result independent of what an earlier call left selected, as the menu
  // actions work on the selection. The returned item comes from the row with that name, so the
  // name must be in the listing.
  FileItem::Ptr select(const QString& name) {
    window->fileSelection().clearSelection();
    rig.selectName(*window, name);
    return window->fileListModel().fileItem(int(rig.rowNames(*window).indexOf(name)));
  }
  // The recorded URL points to a local file, and its text is what the checks search. A failed open
  // is reported with EXPECT, because ASSERT can't be used in a function that returns a value.
  QString openedPage(size_t index) {
    QFile page(hooks->opened.at(index).toLocalFile());
    EXPECT_TRUE(page.open(QIODevice::ReadOnly));
    return QString::fromUtf8(page.readAll());
  }

  CloudFileWindowRig rig;
  BrowserTestCloud& cloud = rig.cloud;
  const std::shared_ptr<testing::RecordingServerHooks> hooks =
      std::make_shared<testing::RecordingServerHooks>();
  std::shared_ptr<CloudFileWinController> window;
};

TEST_F(CloudFileWinSharedLinkTest, TheSharedLinkOpensThePageWithTheFolderFlagAndTheSize) {
  const struct {
    const char* name;
    const char* folderFlag;
  } cases[] = {{"Folder", "2"}, {"a.txt", "1"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const FileItem::Ptr item = select(cases[i].name);

    window->menuCommands().sharedLinkMenuAction();

    // The recorder keeps the pages of earlier rounds: one after the folder, two after the file.
    // The assertion stops the test before openedPage(i) would index a page that was not opened.
    ASSERT_EQ(hooks->opened.size(), i + 1);
    const QString page = openedPage(i);
    const auto field = [&](const char* name, const QString& value) {
      return page.contains(QString("name=\"%1\" value=\"%2\"").arg(name, value));
    };
    EXPECT_TRUE(field("ussite_viewid", "US0220")) << page.toStdString();
    EXPECT_TRUE(field("ussite_deviceid", ""));
    EXPECT_TRUE(field("ussite_filepath", item->path()));
    EXPECT_TRUE(field("ussite_folderflg", cases[i].folderFlag));
    EXPECT_TRUE(field("ussite_filesize", QString::number(item->size())));
  }
  // Guards the size check above, which compares the page with the item's own size and would also
  // pass if both were 0.
  EXPECT_GT(select("a.txt")->size(), 0u);
  EXPECT_TRUE(rig.alertMessages().isEmpty());
}

TEST_F(CloudFileWinSharedLinkTest, ARefusedRedirectIsLoggedAndTold) {
  AppLog::Capture log;
  select("a.txt");
  // Set after the selection, so that only the redirect meets the refusal.
  hooks->opens = false;

  window->menuCommands().sharedLinkMenuAction();
  rig.settle();

  EXPECT_EQ(rig.alertMessages(), QStringList{"userSiteFailMessage"});
  // The expected text ends at "err=", which leaves the error's own value open.
  EXPECT_TRUE(log.contains("[M-00070]Failed:Server::redirect:deviceID:filePath:folderFlag:fileSize:[err="));
}

TEST_F(CloudFileWinSharedLinkTest, ThePropertiesWindowShowsTheItemsTexts) {
  const FileItem::Ptr folder = select("Folder");
  window->menuCommands().propertyMenuAction();
  const FileItem::Ptr file = select("a.txt");
  window->menuCommands().propertyMenuAction();

  const QList<std::shared_ptr<ManagedWindow>>& opened =
      WinManager::sharedInstance().propertyWinControllerArray();
  // Both windows stay listed in the order they were opened, folder at 0 and file at 1, and the
  // indexing below relies on that.
  ASSERT_EQ(opened.size(), 2);
  const auto fields = [&](int i) {
    return std::dynamic_pointer_cast<PropertyWinController>(opened[i])->fields();
  };
  EXPECT_EQ(fields(0), (PropertyFields{.icon = folder->icon(),
                                       .name = "Folder",
                                       .kind = folder->kind(),
                                       .place = "/Documents",
                                       .size = "--",
                                       .modDate = Util::humanReadable(folder->modDate())}));
  EXPECT_EQ(fields(1), (PropertyFields{.icon = file->icon(),
                                       .name = "a.txt",
                                       .kind = file->kind(),
                                       .place = "/Documents",
                                       .size = Util::humanReadableSize(file->size()),
                                       .modDate = Util::humanReadable(file->modDate())}));
  // The expected size above comes from the item itself; this ties it to the 3000 bytes the fixture
  // stored.
  EXPECT_EQ(fields(1).size, Util::humanReadableSize(3000));
}

}  // namespace
}  // namespace kc

/*
 * Runs whole restores against a test home and checks the files, the callbacks and their order. The
 * fixture installs a fake list of running applications and an in-memory address book as the shared
 * instances, so quits, launches and imported people can be read back. Tests lay out item folders,
 * hand over a route either as route.json or through setRouteJSONObject(), and call runRestore(),
 * which also checks the rules for the end of a run. Whatever reaches the delegate is turned into
 * text lines by the recorder, so one list comparison covers both content and order.
 */
#include "backup/KCRestoreController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "adapters/KCApplication.h"
#include "adapters/KCChrome.h"
#include "backup/LocalSafetyBackups.h"
#include "backup/testsupport/RestoreTestData.h"
#include "backup/testsupport/TestRuns.h"
#include "core/KCConstants.h"
#include "core/KCError.h"
#include "core/KCManager.h"
#include "testsupport/BrowserTestData.h"
#include "testsupport/FakeRunningApplications.h"
#include "testsupport/MemoryAddressBook.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

using testing::FakeRunningApplications;
using testing::treeText;

// Item folder names in the form KCRun builds them: the run's time as 14 digits, "m" for a manual
// run, the attributes, the application's name and its version. A route carries nothing but such
// names.
constexpr const char* kSafariItem = "20260301091500_m_0011_Safari_17.0";
constexpr const char* kFirefoxItem = "20260301091500_m_0011_Firefox_120.0";
constexpr const char* kThunderbirdItem = "20260301091500_m_0011_Thunderbird_115.0";
constexpr const char* kContactsItem = "20260301091500_m_1100_Contacts_14.0";

// Records what the delegate hears as lines, and the result rows.
class RunRecorder : public KCRestoreControllerDelegate {
 public:
  // The line is added before the hook runs, so "begin" stays first even when the hook stops the
  // run.
  void didBeginRestoreController(KCRestoreController* controller) override {
    events << "begin";
    if (onBegin) onBegin(controller);
  }
  // The rows replace those of the run before, while the event lines pile up until a test clears
  // them.
  void didEndRestoreController(KCRestoreController*, const KCResultRows& info) override {
    events << "end";
    rows = info;
  }
  void restoreController(KCRestoreController*, float percent, qint64 current, qint64 total,
                         int processType) override {
    // The number format of arg() drops trailing zeros: item 1 of 2 at 50.0 percent reads "progress
    // 1/2 50%".
    events
        << QStringLiteral("progress %1/%2 %3% type %4").arg(current).arg(total).arg(percent).arg(processType);
  }
  void restoreController(KCRestoreController*, const Error& error) override {
    events << QStringLiteral("error %1").arg(error.code);
  }

  // Each row as "name: result".
  QStringList rowTexts() const {
    QStringList texts;
    for (const KCResultRow& row : rows) texts << row.name + ": " + row.result;
    return texts;
  }

  // Optional hook, called inside the begin callback: the place to act on a controller before its
  // first item.
  std::function<void(KCRestoreController*)> onBegin;
  QStringList events;
  KCResultRows rows;
};

class KCRestoreControllerTest : public ::testing::Test {
 protected:
  // The fakes go in before a test makes a controller. The content "mine" marks the user's own
  // Safari folder, so a test can tell a kept folder from a replaced one.
  KCRestoreControllerTest() {
    RunningApplications::setShared(running_);
    AddressBook::setShared(addressBook_);
    testing::writeFiles(safari(), {{"Bookmarks.plist", "mine"}});
  }
  // The queue has to be drained first: work left on it could still reach the shared instances
  // while they are being taken out.
  ~KCRestoreControllerTest() override {
    Dispatch::waitForGlobalQueue();
    RunningApplications::setShared(nullptr);
    AddressBook::setShared(nullptr);
  }

  // A run of the backup run the tests restore: its folders are under {home}/Settings/DEV1.
  std::shared_ptr<KCRun> newRun() const { return testing::manualTestRun(home_.path("Settings")); }
  QString safari() const { return home_.path("Library/Safari"); }
  // Mirrors the import layout of KCRun for device DEV1. Both values are filled in by one arg()
  // call, so a percent sign in a name is not taken for a placeholder.
  QString itemFolder(const QString& key, const QString& name) const {
    return home_.path(QStringLiteral("Settings/DEV1/import/%1/%2").arg(key, name));
  }
  // A contacts item of one person, as the exporter writes it.
  void writeContactsItem() {
    testing::writeFiles(itemFolder("contact_addressbook", kContactsItem),
                        {{"export.json", R"({"addressbook": [{"givenName": "Hanako"}], "version": "1.0"})"}});
  }
  // Takes raw bytes so that malformed JSON can be written too. The path comes from a separate run
  // value, which works because newRun() yields the same run folder each time.
  void writeRouteFile(const QByteArray& content) {
    testing::writeFiles(newRun()->restorePath(), {{kKCRouteFileName, content}});
  }

  // Runs a controller to its end with the recorder as its delegate. On every path the end callback
  // comes once and last: after the rows and the activation.
  void runRestore(const std::function<void(KCRestoreController&)>& configure = {}) {
    const auto controller = std::make_shared<KCRestoreController>(newRun());
    // The delegate is a plain pointer into the fixture, which outlives the controller made here.
    controller->setDelegate(&recorder_);
    controller->setActivateApplication([this] { ++activations_; });
    QStringList eventsAtEnd;
    // Starts at -1 so that an end callback that never came cannot pass for one that saw 0
    // activations.
    int activationsAtEnd = -1;
    int ends = 0;
    // Takes a snapshot at the moment of the callback. Comparing it with the final state below
    // shows that nothing was reported or activated afterwards. The lambda refers to locals, so the
    // queue must be drained before this function returns.
    controller->setRunEnded([&] {
      eventsAtEnd = recorder_.events;
      activationsAtEnd = activations_;
      ++ends;
    });
    // Comes before start() so that a route set here is in place when the run begins. A test that
    // passes no function gets the route from route.json.
    if (configure) configure(*controller);
    controller->start();
    Dispatch::waitForGlobalQueue();
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(eventsAtEnd, recorder_.events);
    EXPECT_TRUE(eventsAtEnd.endsWith("end"));
    EXPECT_EQ(activationsAtEnd, activations_);
  }

  // Expected titles come from KCManager rather than literals, so the tests hold in whichever
  // language it answers.
  static QString title(KCResultType result) { return KCManager::stringForResultType(result); }
  static QString name(KCSettingType type) { return KCManager::stringForSettingType(type); }

  // Declared first, so it is made before the other members and destroyed after them.
  testing::SettingsTestHome home_;
  std::shared_ptr<FakeRunningApplications> running_ = std::make_shared<FakeRunningApplications>();
  std::shared_ptr<testing::MemoryAddressBook> addressBook_ = std::make_shared<testing::MemoryAddressBook>();
  RunRecorder recorder_;
  // Counts over all the runs of one test, not per run.
  int activations_ = 0;
};

TEST_F(KCRestoreControllerTest, BrowserArchiveAndContactsAreRestoredFromTheRouteFile) {
  ASSERT_TRUE(testing::writeBackupZip(itemFolder("browser", kSafariItem),
                                      {{"Bookmarks.plist", "restored"}, {"History.db", "visits"}}));
  writeContactsItem();
  // The empty "desktop" list is a valid member that adds no item: the total below is 2 and there
  // is no third row.
  writeRouteFile(R"({"browser": [")" + QByteArray(kSafariItem) + R"("], "contact_addressbook": [")" +
                 QByteArray(kContactsItem) + R"("], "desktop": []})");
  // Firefox runs as well, though the route has only a Safari item, to show that the quit is not
  // limited to the browser being restored.
  running_->start(kKCSafariBundleId, 1);
  running_->start(kKCFirefoxBundleId, 2);

  runRestore();
  EXPECT_EQ(treeText(safari()), QStringList({"Bookmarks.plist=restored", "History.db=visits"}));
  // After a success no copy of the replaced folder stays beside the new one.
  EXPECT_TRUE(testing::setAsideCopies(safari()).isEmpty());
  ASSERT_EQ(addressBook_->people().size(), 1);
  EXPECT_EQ(addressBook_->people()[0].values.value(kABFirstNameProperty), "Hanako");
  // The archive (type 3) is restored before the contacts (type 1) are imported, and the percentage
  // is current over total: 1 of 2 gives 50.
  EXPECT_EQ(recorder_.events,
            QStringList({"begin", "progress 1/2 50% type 3", "progress 2/2 100% type 1", "end"}));
  // The rows do not follow the running order: the imported contacts come before the restored
  // folder.
  EXPECT_EQ(recorder_.rowTexts(),
            QStringList({name(KCSettingTypeAddressbook) + ": " + title(KCResultTypeSuccess),
                         name(KCSettingTypeBrowser) + ": " + title(KCResultTypeSuccess)}));
  EXPECT_EQ(recorder_.rows[1].context.browserType(), 0);
  // Every running browser was quit before the restore and started again after it (each launch
  // waits on the global queue, so the launches may come in either order).
  QStringList requests = running_->requests();
  // Must stop the test on a wrong count, since the checks below split the list by position.
  ASSERT_EQ(requests.size(), 4);
  EXPECT_EQ(requests.mid(0, 2), QStringList({"terminate 1", "terminate 2"}));
  requests = requests.mid(2);
  requests.sort();
  // This list has to be in sorted order itself, as it is compared with the sorted requests.
  EXPECT_EQ(requests, QStringList({QStringLiteral("launch ") + kKCSafariBundleId,
                                   QStringLiteral("launch ") + kKCFirefoxBundleId}));
  EXPECT_EQ(activations_, 1);
}

// The folder's archive already contains the bookmarks that the bookmark item would import. With
// the folder restored the import must add nothing; without it, the import puts the bookmarks in a
// folder of their own.
TEST_F(KCRestoreControllerTest, ABrowserFolderRestoredWithItsBookmarkItemHoldsEachBookmarkOnce) {
  constexpr const char* kChromeItem = "20260301091500_m_0011_Chrome_120.0";
  constexpr const char* kChromeBookmarksItem = "20260301091500_m_1100_Chrome_120.0";
  struct Case {
    const char* name;
    bool folderArchived;
    int importedFolders;  // "Imported" folders the bookmark item adds to the bookmark bar
  };
  const Case cases[] = {{"the folder is restored", true, 0}, {"the folder's archive is missing", false, 1}};
  const QString bookmarksFile = QDir(KCApplication::chromeTargetPath()).filePath("Default/Bookmarks");
  // Walks roots, bookmark_bar, children. A missing step gives an empty list instead of a failure,
  // as value() then returns an invalid variant.
  const auto bookmarkBar = [](const QByteArray& file) {
    return QJsonDocument::fromJson(file)
        .toVariant()
        .toMap()
        .value("roots")
        .toMap()
        .value("bookmark_bar")
        .toMap()
        .value("children")
        .toList();
  };
  const QByteArray backedUp = testing::readBrowserTestData("chrome/Default/Bookmarks");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run's two items of the browser, as a backup of the folder holding `backedUp` made them.
    testing::writeFiles(KCApplication::chromeTargetPath(), {{"Default/Bookmarks", backedUp}});
    // Clears away the archive of the case before. The folder is made again even when it gets no
    // archive, so the second case has an item folder without a backup.zip.
    QDir(itemFolder("browser", kChromeItem)).removeRecursively();
    QDir().mkpath(itemFolder("browser", kChromeItem));
    if (c.folderArchived) {
      ASSERT_TRUE(
          testing::writeBackupZip(itemFolder("browser", kChromeItem), {{"Default/Bookmarks", backedUp}}));
    }
    // The export is taken from the browser folder as it is now, so the bookmarks file must have
    // been written before this line.
    const QJsonObject exported{{"bookmarks", QJsonValue::fromVariant(KCChrome().bookmarksObject())},
                               {"version", "1.0"}};
    testing::writeFiles(itemFolder("browser_bookmark", kChromeBookmarksItem),
                        {{"export.json", QJsonDocument(exported).toJson()}});

    runRestore([&](KCRestoreController& controller) {
      controller.setRouteJSONObject(
          KCRouteFile::Route{{"browser", {kChromeItem}}, {"browser_bookmark", {kChromeBookmarksItem}}});
      // The Chrome items run only if their browser type is among those enabled here.
      controller.setEnabledBrowserTypes({0, 1, 2});
    });

    QFile restored(bookmarksFile);
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    const QVariantList bar = bookmarkBar(restored.readAll());
    // With n bookmarks backed up, the bar holds n + 0 after the folder is restored and n + 1 when
    // its archive is missing.
    EXPECT_EQ(bar.size(), bookmarkBar(backedUp).size() + c.importedFolders);
    // The old file is set aside only when the import changes it: no copy in the first case, one in
    // the second.
    EXPECT_EQ(testing::setAsideCopies(bookmarksFile).size(), c.importedFolders);
    // The bookmark item's row comes first, and it succeeds even in the case where the folder's own
    // restore fails.
    EXPECT_EQ(recorder_.rows.first().context.resultType(), KCResultTypeSuccess) << "the bookmark item";
    // Copies left here would be counted again by a later case.
    for (const QString& copy : testing::setAsideCopies(bookmarksFile))
      QFile::remove(QFileInfo(bookmarksFile).path() + "/" + copy);
  }
}

// Only Chromium on this computer: a Chrome item of the run is not put into Chromium's folder.
TEST_F(KCRestoreControllerTest, AChromeItemLeavesChromiumsProfileAndItsRowSaysChromeIsNotInstalled) {
  constexpr const char* kChromeItem = "20260301091500_m_0011_Chrome_120.0";
  const testing::TempDir programs;
  // Both search paths lead to a folder whose only program is "chromium", so programs installed on
  // the test machine cannot change the result.
  const testing::ScopedEnv path("PATH", programs.str());
  const testing::ScopedEnv dataDirs("XDG_DATA_DIRS", programs.str());
  QFile chromium(QDir(QString::fromStdString(programs.str())).filePath("chromium"));
  ASSERT_TRUE(chromium.open(QIODevice::WriteOnly));
  // An empty file with the execute bit is enough to be found as a program; it is never meant to be
  // started.
  chromium.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  // Gives Chromium a profile that is already in use, so it would be a plausible target for the
  // Chrome item.
  testing::writeFiles(home_.roots().chromium, {{"Default/Bookmarks", "mine"}, {"Local State", "{}"}});
  ASSERT_TRUE(
      testing::writeBackupZip(itemFolder("browser", kChromeItem), {{"Default/Bookmarks", "Chrome's"}}));

  runRestore([&](KCRestoreController& controller) {
    controller.setRouteJSONObject(KCRouteFile::Route{{"browser", {kChromeItem}}});
    controller.setEnabledBrowserTypes({0, 1, 2});
  });

  EXPECT_EQ(treeText(home_.roots().chromium), QStringList({"Default/Bookmarks=mine", "Local State={}"}));
  EXPECT_TRUE(testing::setAsideCopies(home_.roots().chromium).isEmpty());
  // Chrome's own folder must not be created either.
  EXPECT_FALSE(QFileInfo::exists(home_.roots().chrome));
  // Refused before its restore begins, the item reports no progress of its own.
  EXPECT_EQ(recorder_.events,
            QStringList({"begin", QStringLiteral("error %1").arg(KCErrorChromeNotInstalled), "end"}));
  EXPECT_EQ(recorder_.rowTexts(),
            QStringList{
                name(KCSettingTypeBrowser) + ": " + title(KCResultTypeFailure) +
                QString::fromUtf8("（リストア） Google Chrome がインストールまたは初期化されていません。")});
}

TEST_F(KCRestoreControllerTest, RestoresThatSucceedKeepTheNewestThreeSafetyBackups) {
  const QDir library(Util::kestrumCloudLibraryPath());
  // Entries that must survive the pruning: the device's folder, a file with a time for its name,
  // and a folder of 13 digits where a time has 14. The last two are dated 2025, before every
  // safety backup made below, so a looser match would remove them first.
  const QStringList others{"DEV1", "20250101090000.txt", "2025010109000"};
  testing::writeFiles(library.path(), {{"DEV1/import/browser/x/backup.zip", "the device's"},
                                       {"20250101090000.txt", "a file"},
                                       {"2025010109000/x", "not a time"}});
  QStringList safetyBackups;
  const auto addSafetyBackup = [&](int day) {
    safetyBackups << LocalSafetyBackups::folderName(QDateTime(QDate(2026, 3, day), QTime(9, 0)));
    testing::writeFiles(library.filePath(safetyBackups.last()), {{"import/browser/x/backup.zip", "safety"}});
  };
  const auto libraryEntries = [&] {
    return library.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  };
  const auto sorted = [](QStringList names) {
    names.sort();
    return names;
  };

  // An empty route counts as a success, so each pass prunes. The fourth restore drops the backup
  // of day 1 and the fifth that of day 2, which leaves days 3 to 5, the list that mid(2) gives.
  for (int restore = 1; restore <= 5; ++restore) {
    addSafetyBackup(restore);
    runRestore([](KCRestoreController& controller) { controller.setRouteJSONObject(KCRouteFile::Route{}); });
  }
  EXPECT_EQ(libraryEntries(), sorted(others + safetyBackups.mid(2)));

  // A restore that fails keeps every safety backup.
  addSafetyBackup(6);
  // No item folder was made for this Safari item, so its restore fails.
  runRestore([](KCRestoreController& controller) {
    controller.setRouteJSONObject(KCRouteFile::Route{{"browser", {kSafariItem}}});
  });
  // Looks for the line anywhere, because the events of the earlier runs are still in the list.
  EXPECT_TRUE(recorder_.events.contains("error 2")) << recorder_.events.join(", ").toStdString();
  // With six names, mid(2) now gives days 3 to 6: four backups, one more than a success would
  // keep.
  EXPECT_EQ(libraryEntries(), sorted(others + safetyBackups.mid(2)));
}

TEST_F(KCRestoreControllerTest, AMissingArchiveLeavesTheFolderAndFailsItsRow) {
  // The item folder exists but has no backup.zip in it.
  QDir().mkpath(itemFolder("browser", kSafariItem));
  runRestore([&](KCRestoreController& controller) {
    controller.setRouteJSONObject(KCRouteFile::Route{{"browser", {kSafariItem}}});
  });
  EXPECT_EQ(treeText(safari()), QStringList{"Bookmarks.plist=mine"});
  EXPECT_TRUE(testing::setAsideCopies(safari()).isEmpty());
  // The item had begun, so its progress line comes before the error, unlike an item refused up
  // front.
  EXPECT_EQ(recorder_.events, QStringList({"begin", "progress 1/1 100% type 3", "error 2", "end"}));
  // This error adds no text, so the row ends with the process label and the space after it.
  EXPECT_EQ(recorder_.rowTexts(), QStringList{name(KCSettingTypeBrowser) + ": " + title(KCResultTypeFailure) +
                                              QString::fromUtf8("（リストア） ")});
}

TEST_F(KCRestoreControllerTest, WithoutAUsableRouteNothingIsQuitOrRestored) {
  struct Case {
    const char* name;
    QByteArray routeFile;  // null: none
    int code;
  };
  const std::vector<Case> cases = {
      {"no route file", {}, KCErrorFileNotFound},
      {"not JSON", "{\"browser\": [", KCErrorFormat},
      {"not an object", "[\"browser\"]", KCErrorFormat},
  };
  // A running browser makes an unwanted quit visible in the requests.
  running_->start(kKCSafariBundleId, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so both the events and the route file of the case before have
    // to go.
    recorder_.events.clear();
    QDir(newRun()->restorePath()).removeRecursively();
    // A null array means no file is written, which is not the same as writing an empty one.
    if (!c.routeFile.isNull()) writeRouteFile(c.routeFile);
    runRestore();
    EXPECT_EQ(recorder_.events, QStringList({"begin", QStringLiteral("error %1").arg(c.code), "end"}));
    EXPECT_TRUE(recorder_.rows.isEmpty());
  }
  // Checked once after the loop, as the requests add up over all the cases.
  EXPECT_TRUE(running_->requests().isEmpty());
}

TEST_F(KCRestoreControllerTest, OnlyKnownAllowedItemsRun) {
  writeContactsItem();
  running_->start(kKCSafariBundleId, 1);
  runRestore([&](KCRestoreController& controller) {
    // Six entries go in and one is left. The others are dropped without an error line, a progress
    // line or a row.
    controller.setRouteJSONObject(KCRouteFile::Route{
        {"contacts", {kContactsItem}},                     // not a folder key: never an address-book item
        {"contact_addressbook", {kContactsItem, "../x"}},  // an entry that leaves its folder
        {"browser", {kFirefoxItem}},                       // Firefox is not enabled
        {"mail", {kThunderbirdItem}},                      // nor Thunderbird
        {"network_pppoe", {kContactsItem}},                // neither imported nor restored
    });
    controller.setEnabledBrowserTypes({0, 2});
    controller.setEnabledMailerTypes({0});
  });
  EXPECT_EQ(addressBook_->people().size(), 1);
  EXPECT_EQ(recorder_.rowTexts(),
            QStringList{name(KCSettingTypeAddressbook) + ": " + title(KCResultTypeSuccess)});
  // The total counts what is left after the filtering, hence 1/1 and not 1/6.
  EXPECT_EQ(recorder_.events, QStringList({"begin", "progress 1/1 100% type 1", "end"}));
  // Contacts alone quit no browser.
  EXPECT_TRUE(running_->requests().isEmpty());
}

// Stopping spares the items but not the frame around them: browsers that were quit are launched
// again, the rows are delivered and the application is activated.
TEST_F(KCRestoreControllerTest, StopSkipsEveryItemButTheEndStepsRun) {
  ASSERT_TRUE(testing::writeBackupZip(itemFolder("browser", kSafariItem), {{"Bookmarks.plist", "restored"}}));
  writeContactsItem();
  running_->start(kKCSafariBundleId, 1);
  // Declared out here so that the second controller lives on through the whole run.
  std::shared_ptr<KCRestoreController> later;
  recorder_.onBegin = [&](KCRestoreController* controller) {
    controller->stop();
    // Making another controller, of another run, does not clear the flag of the run in progress.
    later = std::make_shared<KCRestoreController>(newRun());
  };
  runRestore([&](KCRestoreController& controller) {
    controller.setRouteJSONObject(
        KCRouteFile::Route{{"browser", {kSafariItem}}, {"contact_addressbook", {kContactsItem}}});
  });
  // One error line stands for the stop, however many items were skipped; here it is two.
  EXPECT_EQ(recorder_.events, QStringList({"begin", "error 6", "end"}));
  // Skipped items keep their rows, with the title for "no result" instead of a failure.
  EXPECT_EQ(recorder_.rowTexts(),
            QStringList({name(KCSettingTypeAddressbook) + ": " + title(KCResultTypeNone),
                         name(KCSettingTypeBrowser) + ": " + title(KCResultTypeNone)}));
  EXPECT_EQ(treeText(safari()), QStringList{"Bookmarks.plist=mine"});
  EXPECT_TRUE(addressBook_->people().isEmpty());
  EXPECT_EQ(running_->requests(),
            QStringList({"terminate 1", QStringLiteral("launch ") + kKCSafariBundleId}));
  EXPECT_EQ(activations_, 1);

  // The next run starts afresh.
  recorder_ = RunRecorder();
  runRestore([&](KCRestoreController& controller) {
    controller.setRouteJSONObject(KCRouteFile::Route{{"contact_addressbook", {kContactsItem}}});
  });
  EXPECT_EQ(addressBook_->people().size(), 1);
}

// setErrorHandling() reports a result without start(): it passes rows straight to the end
// callback, so no "begin" is heard.
TEST_F(KCRestoreControllerTest, ErrorHandlingReportsRowsWithoutARun) {
  const auto controller = std::make_shared<KCRestoreController>(newRun());
  controller->setDelegate(&recorder_);
  // Without a list of types there is a single row, named for the download, and the given text
  // follows the result title.
  controller->setErrorHandling(QString::fromUtf8("（ダウンロード）"), false, std::nullopt);
  EXPECT_EQ(recorder_.rowTexts(),
            QStringList{QString::fromUtf8("リストアダウンロード: ") + title(KCResultTypeFailure) +
                        QString::fromUtf8("（ダウンロード）")});
  // With a list there is one row per type in the order given: 1, then 0.
  controller->setErrorHandling(QString(), true, QList<int>{1, 0});
  EXPECT_EQ(recorder_.rowTexts(),
            QStringList({name(KCSettingTypeBrowser) + ": " + title(KCResultTypeSuccess),
                         name(KCSettingTypeAddressbook) + ": " + title(KCResultTypeSuccess)}));
  // An empty list differs from none: there are no rows, yet the end is still reported.
  controller->setErrorHandling(QString(), false, QList<int>{});
  EXPECT_TRUE(recorder_.rows.isEmpty());
  EXPECT_EQ(recorder_.events, QStringList({"end", "end", "end"}));
}

}  // namespace
}  // namespace kc

// The download of a cloud file window on an account of the fake service, into real local folders:
// trees fetched byte for byte, the check against what the local folder holds, failures, cancels
// and the busy mark, and the single-file download that opening a file uses.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "FormattedAlert.h"
#include "ProgressWinController.h"
#include "QtTestPrinters.h"
#include "TransferSession.h"
#include "testsupport/HostileNames.h"
#include "testsupport/LocalFiles.h"
#include "testsupport/LocalTree.h"
#include "testsupport/TransferRig.h"

namespace kc {
namespace {

using testing::localTree;

constexpr qint64 kOrvanta = 1;
const QDateTime kCloudDate = QDateTime::fromSecsSinceEpoch(1600000000);

QString text(const QString& key) { return Bundle::mainBundle().localizedString(key); }

// The message of a clash between a cloud item and a local one.
QString clashMessage(const QString& cloudPath, const QString& localPath) {
  return text("notDownloadConfirmMessage") + " (" + cloudPath + "," + localPath + ")";
}

// Makes the items in the folder: "a/" a folder, "a=bytes" a file.
void makeLocal(const QString& folder, const QStringList& items) {
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const QString& item : items) {
    if (item.endsWith('/')) {
      ASSERT_TRUE(QDir().mkpath(folder + "/" + item));
      continue;
    }
    const qsizetype equals = item.indexOf('=');
    testing::writeFile(folder + "/" + item.left(equals), item.mid(equals + 1).toUtf8());
  }
}

class DownloadFixture {
 public:
  explicit DownloadFixture(qint64 storageType) : rig(storageType) {}

  // A window showing the cloud folder.
  void show(const QString& folder) {
    window = rig.open();
    rig.showFolder(*window, folder);
    callsShown = rig.status->calls().size();
  }
  // The shown folder's children of these names, in this order.
  QList<FileItem::Ptr> items(const QStringList& names) {
    QList<FileItem::Ptr> found;
    for (const QString& name : names)
      for (const FileItem::Ptr& child : window->parentFileItem()->children())
        if (child->name() == name) found.append(child);
    EXPECT_EQ(found.size(), names.size());
    return found;
  }
  // The alerts shown so far as the user reads them.
  QStringList shownMessages() {
    QStringList messages;
    for (const AlertRequest& alert : rig.cloud.alerts().shown())
      messages.append(fillPlaceholders(text(alert.messageKey), alert.messageArguments));
    return messages;
  }
  // Whether the busy mark moved the status item since the window was shown.
  bool wasBusy() const { return rig.status->calls().mid(callsShown).contains("updateMenuTooltip"); }

  testing::TransferRig rig;
  std::shared_ptr<CloudFileWinController> window;
  qsizetype callsShown = 0;
  QTemporaryDir local;
};

// Presses Cancel on the progress window when the storage service receives the first request of the
// operation, while that request waits for its answer; records the busy mark and whether the record
// of running work holds a window transfer's token at that moment.
class CancelAtRequest {
 public:
  CancelAtRequest(testing::TransferRig& rig, const std::string& operation) : service_(rig.storageService()) {
    service_.OnRequest([seen = seen_, operation, state = rig.state](const std::string& requested) {
      if (requested != operation || seen->pressed.exchange(true)) return;
      seen->busyMeanwhile = state->fileaccessMode == 1;
      seen->tokenMeanwhile = TransferSession::runningWork()->isRunning(WorkKind::BrowserTransfer);
      testing::pressCancelAndWait();
    });
  }
  ~CancelAtRequest() { service_.OnRequest({}); }
  bool pressed() const { return seen_->pressed; }
  bool busyMeanwhile() const { return seen_->busyMeanwhile; }
  bool tokenMeanwhile() const { return seen_->tokenMeanwhile; }

 private:
  struct Seen {
    std::atomic<bool> pressed{false};
    std::atomic<bool> busyMeanwhile{false};
    std::atomic<bool> tokenMeanwhile{false};
  };
  fakecloud::MorvaneServer& service_;
  const std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

class DownloadRoundTripTest : public ::testing::TestWithParam<qint64> {};

TEST_P(DownloadRoundTripTest, ATreeArrivesByteForByteWithItsDatesAndEmptyFolder) {
  DownloadFixture f(GetParam());
  QByteArray big(70000, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 256);
  f.rig.cloud.putFolder("/Documents/tree/empty");
  f.rig.cloud.putFile("/Documents/tree/zero", "", kCloudDate);
  f.rig.cloud.putFile("/Documents/tree/ten", "0123456789", kCloudDate);
  f.rig.cloud.putFile("/Documents/tree/sub/deep/big.bin", big, kCloudDate);
  f.show("/Documents");

  f.window->transfers().download({f.local.path(), f.items({"tree"})});

  EXPECT_EQ(f.shownMessages(), QStringList());
  const QString root = f.local.path() + "/tree";
  EXPECT_EQ(localTree(root),
            "empty/\nsub/\nsub/deep/\nsub/deep/big.bin=<70000 bytes>\nten=0123456789\nzero=");
  EXPECT_EQ(testing::readFile(root + "/sub/deep/big.bin"), big);
  for (const char* file : {"zero", "ten", "sub/deep/big.bin"})
    EXPECT_EQ(QFileInfo(root + "/" + file).lastModified(), kCloudDate) << file;
  // Three files counted (the folders not), all their bytes moved.
  const auto shown = std::find_if(f.rig.progressStates.rbegin(), f.rig.progressStates.rend(),
                                  [](const ProgressWinController::View& state) { return state.visible; });
  ASSERT_NE(shown, f.rig.progressStates.rend());
  EXPECT_EQ(shown->display.title, text("downloadDialogTitle"));
  EXPECT_EQ(shown->display.proceeded, "3 / 3");
  EXPECT_EQ(shown->display.progress, 100.0);
  EXPECT_TRUE(f.wasBusy());
  EXPECT_EQ(f.rig.state->fileaccessMode, 0);
  EXPECT_FALSE(ProgressWinController::sharedInstance().view().visible);
}

TEST_P(DownloadRoundTripTest, ACancelWhileCountingEndsTheDownloadSilentlyBeforeAnythingIsWritten) {
  DownloadFixture f(GetParam());
  f.rig.cloud.putFile("/Documents/d/sub/1.txt", "1");
  f.show("/Documents");
  fakecloud::StorageServer& orvantaFiles = f.rig.cloud.backend().cloud().cloud().Storage();
  // At the listing: the engine lists from its own copy of the tree, so only the scripted service
  // receives the count's listing.
  const bool listingReachesTheService = GetParam() != kOrvanta;
  for (const bool atOpening : {true, false}) {
    if (!atOpening && !listingReachesTheService) continue;
    SCOPED_TRACE(atOpening ? "as the window opens" : "at the listing");
    const QString dest = f.local.path() + (atOpening ? "/opening" : "/listing");
    ASSERT_TRUE(QDir().mkpath(dest));
    f.rig.storageService().ClearLog();
    orvantaFiles.ClearLog();
    const size_t alertsBefore = f.rig.cloud.alerts().shown().size();
    bool pressedAtOpening = false;
    std::optional<CancelAtRequest> atListing;
    if (atOpening)
      f.rig.onProgressChange = [&pressedAtOpening](ProgressWinController& window) {
        if (window.view().visible && !std::exchange(pressedAtOpening, true)) window.cancelAction();
      };
    else
      atListing.emplace(f.rig, "list");

    f.window->transfers().download({dest, f.items({"d"})});

    f.rig.onProgressChange = {};
    EXPECT_TRUE(atListing ? atListing->pressed() : pressedAtOpening);
    EXPECT_EQ(f.rig.cloud.alerts().shown().size(), alertsBefore);
    EXPECT_EQ(localTree(dest), QString());
    EXPECT_EQ(f.rig.storageService().CountOf("download/begin"), 0u);
    EXPECT_EQ(orvantaFiles.CountOf(fakecloud::StorageServer::kOpen), 0u);
    EXPECT_EQ(f.rig.state->fileaccessMode, 0);
    EXPECT_FALSE(ProgressWinController::sharedInstance().view().visible);
  }
}

// Search results of one name from different folders all arrive in the one folder picked: a later
// one takes the first free numbered name, so that neither replaces the other nor a file on disk.
TEST_P(DownloadRoundTripTest, ItemsOfOneNameKeepBothUnderNumberedNames) {
  const struct {
    const char* search;
    QStringList local;  // made before the download
    QString tree;       // the folder afterwards
  } cases[] = {
      {"a.txt", {}, "a (2).txt=sub a\na.txt=top a"},
      {"a.txt", {"a (2).txt=mine"}, "a (2).txt=mine\na (3).txt=sub a\na.txt=top a"},
      // The file sub/x comes first by path; the folder x after it.
      {"x", {}, "x (2)/\nx (2)/in=in x\nx=sub x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    DownloadFixture f(GetParam());
    f.rig.cloud.putFile("/Documents/a.txt", "top a", kCloudDate);
    f.rig.cloud.putFile("/Documents/sub/a.txt", "sub a", kCloudDate);
    f.rig.cloud.putFile("/Documents/x/in", "in x", kCloudDate);
    f.rig.cloud.putFile("/Documents/sub/x", "sub x", kCloudDate);
    f.show("/Documents");
    f.window->navigation().searchFieldAction(c.search);
    f.rig.settle();
    QList<FileItem::Ptr> found = f.window->parentFileItem()->children();
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->path() < b->path(); });
    QList<FileItem::Ptr> results;
    for (const FileItem::Ptr& item : found)
      if (item->name() == c.search) results.append(item);
    ASSERT_EQ(results.size(), 2);
    makeLocal(f.local.path(), c.local);

    EXPECT_TRUE(f.window->transfers().download({f.local.path(), results}));

    EXPECT_EQ(f.shownMessages(), QStringList());
    EXPECT_EQ(localTree(f.local.path()), c.tree);
    EXPECT_EQ(localTree(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash"), QString()) << "nothing replaced";
  }
}

// A listing that holds one name twice in a folder: the backends fetch by path, so the second item
// of that path could only get the first one's bytes, or replace the first one's file with them.
// It is left out, among the selected items and in a selected folder, and the user is told.
TEST_P(DownloadRoundTripTest, ASecondItemOfTheSameCloudPathIsLeftOutWithTheReason) {
  DownloadFixture f(GetParam());
  f.rig.cloud.putFile("/Documents/same.txt", "first", kCloudDate);
  f.rig.cloud.putFile("/Documents/twin.txt", "second", kCloudDate);
  f.rig.cloud.putFile("/Documents/plain.txt", "plain", kCloudDate);
  f.rig.cloud.putFile("/Documents/tree/a.txt", "one", kCloudDate);
  f.rig.cloud.putFile("/Documents/tree/b.txt", "two", kCloudDate);
  fakecloud::AccountModel& model = f.rig.cloud.model();
  fakecloud::HostileNames::Rename(model, model.FindPath(u"/Documents/twin.txt")->fileNo, u"same.txt");
  fakecloud::HostileNames::Rename(model, model.FindPath(u"/Documents/tree/b.txt")->fileNo, u"a.txt");
  // The engine keeps the listings it fetched until a new session begins.
  ASSERT_EQ(Storage::logout(), std::nullopt);
  ASSERT_EQ(Storage::login(), std::nullopt);
  f.show("/Documents");
  const QList<FileItem::Ptr> listed = f.window->parentFileItem()->children();
  ASSERT_EQ(listed.size(), 4);

  EXPECT_TRUE(f.window->transfers().download({f.local.path(), listed}));

  EXPECT_EQ(f.shownMessages(), QStringList{text("downloadSameNameLeftOutMessage") +
                                           " (/Documents/same.txt, /Documents/tree/a.txt)"});
  // Each of the two local files holds the bytes of one of the cloud files of its name.
  const QString tree = localTree(f.local.path());
  const QRegularExpression oneOfEach(QRegularExpression::anchoredPattern(
      R"(plain\.txt=plain\nsame\.txt=(first|second)\ntree/\ntree/a\.txt=(one|two))"));
  EXPECT_TRUE(oneOfEach.match(tree).hasMatch()) << tree.toStdString();
  EXPECT_EQ(localTree(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash"), QString()) << "nothing replaced";
}

// However many items a download leaves out, its one alert names the first few and counts the rest;
// a "%" in a path shows as it is.
TEST(DownloadLeftOutListTest, TheAlertNamesTheFirstFewAndCountsTheRest) {
  const auto paths = [](int count) {
    QStringList list;
    for (int i = 1; i <= count; ++i) list.append(QStringLiteral("/Documents/%2 item%1").arg(i));
    return list;
  };
  const QString more = Bundle::mainBundle().localizedString("alertListMoreFormat");
  const struct {
    int count;
    QString shown;
  } cases[] = {
      {0, ""},
      {1, "/Documents/%2 item1"},
      {kAlertListShown, paths(kAlertListShown).join(", ")},
      {kAlertListShown + 1, more.arg(paths(kAlertListShown).join(", "), "1")},
      {10000, more.arg(paths(kAlertListShown).join(", "), QString::number(10000 - kAlertListShown))},
  };
  for (const auto& c : cases) EXPECT_EQ(alertList(paths(c.count)), c.shown) << c.count;
}

INSTANTIATE_TEST_SUITE_P(Backends, DownloadRoundTripTest,
                         ::testing::Values(kOrvanta, MorvaneStorage::kStorageType),
                         [](const ::testing::TestParamInfo<qint64>& info) {
                           return info.param == kOrvanta ? "Orvanta" : "Morvane";
                         });

class DownloadTest : public ::testing::Test {
 protected:
  DownloadFixture f{MorvaneStorage::kStorageType};
  testing::BrowserTestCloud& cloud = f.rig.cloud;
  AppLog::Capture log;
};

TEST_F(DownloadTest, TheButtonDownloadsTheSelectedRowsIntoTheChosenFolder) {
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFile("/Documents/b.txt", "b");
  f.show("/Documents");
  f.rig.selectName(*f.window, "a.txt");
  testing::ScriptedTransferPickers& pickers = *f.rig.pickers;

  pickers.downloadFolder = std::nullopt;  // the dialog cancelled
  f.window->transfers().downloadButtonAction();
  EXPECT_EQ(f.shownMessages(), QStringList());

  pickers.downloadFolder = QString();  // accepted without a folder
  f.window->transfers().downloadButtonAction();
  EXPECT_EQ(f.shownMessages(), QStringList{text("directoryNotExistMessage")});
  EXPECT_EQ(localTree(f.local.path()), QString());

  pickers.downloadFolder = f.local.path();
  f.window->transfers().downloadButtonAction();
  EXPECT_EQ(f.shownMessages().size(), 1);
  EXPECT_EQ(localTree(f.local.path()), "a.txt=a");
  EXPECT_EQ(pickers.asked, 3);

  f.rig.state->onlineFlag = false;
  f.window->transfers().downloadButtonAction();
  EXPECT_EQ(f.shownMessages().mid(1), QStringList{text("offlineErrorMessage")});
  EXPECT_EQ(pickers.asked, 3);
}

TEST_F(DownloadTest, ThePreCheckMergesAsksOnceAndStopsAtAKindClashBeforeFetching) {
  cloud.putFile("/Documents/f.txt", "cloud f");
  cloud.putFile("/Documents/d/1.txt", "cloud 1");
  cloud.putFile("/Documents/d/2.txt", "cloud 2");
  cloud.putFile("/Documents/d/a/b", "cloud b");
  f.show("/Documents");
  const QString fetchedD = "d/\nd/1.txt=cloud 1\nd/2.txt=cloud 2\nd/a/\nd/a/b=cloud b";

  struct Case {
    const char* name;
    QStringList selection;
    QStringList localBefore;
    std::optional<int> answer;       // the question is asked and answered so
    QString clashCloud, clashLocal;  // the clash shown, the local path from the folder
    QString localAfter;              // empty: as before
  };
  const Case cases[] = {
      {"nothing local", {"d", "f.txt"}, {}, {}, {}, {}, fetchedD + "\nf.txt=cloud f"},
      {"local-only and cloud-only entries",
       {"d"},
       {"d/", "d/3.txt=local 3", "d/x/"},
       {},
       {},
       {},
       "d/\nd/1.txt=cloud 1\nd/2.txt=cloud 2\nd/3.txt=local 3\nd/a/\nd/a/b=cloud b\nd/x/"},
      {"two overlapping files, one question",
       {"d"},
       {"d/", "d/1.txt=old", "d/2.txt=old"},
       Alerts::kDefaultButton,
       {},
       {},
       fetchedD},
      {"the question refused",
       {"d", "f.txt"},
       {"d/", "d/1.txt=old", "d/2.txt=old"},
       Alerts::kAlternateButton,
       {},
       {},
       {}},
      {"a file over a file", {"f.txt"}, {"f.txt=old"}, Alerts::kDefaultButton, {}, {}, "f.txt=cloud f"},
      {"a cloud file over a local folder below",
       {"f.txt", "d"},
       {"d/", "d/a/", "d/a/b/", "d/1.txt=old"},
       {},
       "/Documents/d/a/b",
       "d/a/b",
       {}},
      {"a local file below a cloud folder", {"d"}, {"d/", "d/a=old"}, {}, "/Documents/d/a", "d/a", {}},
      {"a cloud folder over a local file", {"d"}, {"d=old"}, {}, "/Documents/d", "d", {}},
      {"a cloud file over a local folder", {"f.txt"}, {"f.txt/"}, {}, "/Documents/f.txt", "f.txt", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = f.local.path() + "/" + c.name;
    makeLocal(dest, c.localBefore);
    const QString before = localTree(dest);
    const size_t alertsBefore = cloud.alerts().shown().size();
    f.rig.storageService().ClearLog();
    if (c.answer) cloud.alerts().answerNext(*c.answer);

    f.window->transfers().download({dest, f.items(c.selection)});

    QStringList messages;
    if (c.answer) messages.append(text("downloadConfirmMessage"));
    if (!c.clashCloud.isEmpty()) messages.append(clashMessage(c.clashCloud, dest + "/" + c.clashLocal));
    EXPECT_EQ(f.shownMessages().mid(alertsBefore), messages);
    EXPECT_EQ(localTree(dest), c.localAfter.isEmpty() ? before : c.localAfter);
    if (c.localAfter.isEmpty()) {
      EXPECT_EQ(f.rig.storageService().CountOf("download/begin"), 0u);
    }
    EXPECT_EQ(f.rig.state->fileaccessMode, 0);
  }
}

TEST_F(DownloadTest, AnUnsafeCloudNameStopsTheDownloadBeforeAnythingIsWritten) {
  cloud.putFile("/Documents/ok.txt", "ok");
  cloud.putFile("/Documents/d/1.txt", "1");
  // A name no folder may hold, deep in a selected folder's tree.
  const uint64_t sub = cloud.model().MakePath(u"/Documents/d/sub").entry.fileNo;
  cloud.model().SeedFile(sub, u"..", "x");
  f.show("/Documents");
  const FileItem::Ptr shown = f.window->parentFileItem();

  const struct {
    const char* name;
    QList<FileItem::Ptr> selection;
  } cases[] = {
      {"in the tree", f.items({"ok.txt", "d"})},
      {"parent", {f.items({"ok.txt"}).first(), FileItem::make("/Documents/..", "..", true, shown)}},
      {"self", {FileItem::make("/Documents/.", ".", true, shown)}},
      {"empty", {FileItem::make("/Documents/", "", false, shown)}},
      {"with a slash", {FileItem::make("/Documents/x/../../y", "x/../../y", false, shown)}},
      {"with NUL",
       {FileItem::make(QString("/Documents/a") + QChar(0), QString("a") + QChar(0), false, shown)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The download goes to "in"; a name that climbs out of it lands in `dest`.
    const QString dest = f.local.path() + "/" + c.name;
    ASSERT_TRUE(QDir().mkpath(dest + "/in"));
    const size_t alertsBefore = cloud.alerts().shown().size();
    const qsizetype refusalsBefore = log.lines().filter("Failed:unsafe name[").size();

    f.window->transfers().download({dest + "/in", c.selection});

    EXPECT_EQ(f.shownMessages().mid(alertsBefore), QStringList{text("downloadFileFailMessage")});
    EXPECT_EQ(log.lines().filter("Failed:unsafe name[").size(), refusalsBefore + 1);
    EXPECT_EQ(localTree(dest), "in/");
    EXPECT_EQ(f.rig.state->fileaccessMode, 0);
  }
}

TEST_F(DownloadTest, AnUnsafeNameAppearingAfterTheCountingStopsTheTransferBeforeItsFolderIsFilled) {
  cloud.putFile("/Documents/d/1.txt", "1");
  f.show("/Documents");
  const uint64_t folder = cloud.backend().at("/Documents/d")->fileNo;
  // The name appears once the counting is over, as the bar turns determinate.
  bool seeded = false;
  f.rig.onProgressChange = [&](ProgressWinController& window) {
    if (window.view().visible && !window.view().display.busy && !std::exchange(seeded, true))
      cloud.model().SeedFile(folder, u"..", "x");
  };
  const QString dest = f.local.path() + "/in";
  ASSERT_TRUE(QDir().mkpath(dest));

  f.window->transfers().download({dest, f.items({"d"})});

  EXPECT_TRUE(seeded);
  EXPECT_EQ(f.shownMessages(), QStringList{text("downloadFileFailMessage")});
  EXPECT_TRUE(log.contains("Failed:unsafe name[/Documents/d/..]"));
  EXPECT_EQ(localTree(f.local.path()), "in/\nin/d/");
  EXPECT_EQ(f.rig.storageService().CountOf("download/begin"), 0u);
  EXPECT_EQ(f.rig.state->fileaccessMode, 0);
}

TEST_F(DownloadTest, AFailedListingInTheWalkShowsTheDownloadsMessage) {
  cloud.putFile("/Documents/d/1.txt", "1");
  f.show("/Documents");
  makeLocal(f.local.path(), {"d/"});
  f.rig.storageService().FailNext("list", 500);

  f.window->transfers().download({f.local.path(), f.items({"d"})});

  EXPECT_EQ(f.shownMessages(), QStringList{text("downloadFileFailMessage")});
  EXPECT_TRUE(log.contains("[M-00107]Failed:Storage::getListAll:["));
  EXPECT_EQ(localTree(f.local.path()), "d/");
}

TEST_F(DownloadTest, TheThirdOfFiveFailingKeepsTheFirstTwoAndTriesNoMore) {
  for (const char* name : {"1", "2", "3", "4", "5"}) cloud.putFile(QString("/Documents/five/") + name, name);
  f.show("/Documents/five");
  const QList<FileItem::Ptr> five = f.items({"1", "2", "3", "4", "5"});
  cloud.model().Destroy(cloud.backend().at("/Documents/five/3")->fileNo);
  f.rig.storageService().ClearLog();

  f.window->transfers().download({f.local.path(), five});

  EXPECT_EQ(f.shownMessages(), QStringList{text("downloadFileFailMessage")});
  EXPECT_EQ(localTree(f.local.path()), "1=1\n2=2");
  EXPECT_EQ(f.rig.storageService().CountOf("download/begin"), 3u);
  EXPECT_TRUE(
      log.contains("Failed:Storage::downloadFromCloudPath:toLocalPath:fileSize:isDirectory:callback:["));
  EXPECT_EQ(f.rig.state->fileaccessMode, 0);
}

TEST_F(DownloadTest, ACancelWhileCountingOrTransferringIsSilentAndLeavesNoPartialFile) {
  QByteArray big(300000, 'b');
  cloud.putFile("/Documents/d/big.bin", big);
  cloud.putFile("/Documents/f.bin", big);
  f.show("/Documents");
  const struct {
    const char* phase;
    const char* operation;
    const char* item;
  } cases[] = {{"counting", "list", "d"}, {"transfer", "download", "f.bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    const QString dest = f.local.path() + "/" + c.phase;
    ASSERT_TRUE(QDir().mkpath(dest));
    const CancelAtRequest cancel(f.rig, c.operation);
    const size_t alertsBefore = cloud.alerts().shown().size();

    f.window->transfers().download({dest, f.items({c.item})});

    EXPECT_TRUE(cancel.pressed());
    EXPECT_TRUE(cancel.busyMeanwhile());
    EXPECT_TRUE(cancel.tokenMeanwhile()) << "the status icon animates from the record";
    EXPECT_FALSE(TransferSession::runningWork()->isRunning(WorkKind::BrowserTransfer));
    EXPECT_EQ(cloud.alerts().shown().size(), alertsBefore);
    EXPECT_EQ(localTree(dest), QString());
    EXPECT_EQ(f.rig.state->fileaccessMode, 0);
    EXPECT_FALSE(ProgressWinController::sharedInstance().view().visible);
  }
}

TEST_F(DownloadTest, TheSingleFileDownloadAnswersWhetherTheFileIsInPlace) {
  cloud.putFile("/Documents/ok.txt", "fetched");
  cloud.putFile("/Documents/gone.txt", "gone");
  cloud.putFile("/Documents/big.bin", QByteArray(300000, 'b'));
  f.show("/Documents");
  const FileItem::Ptr ok = f.items({"ok.txt"}).first(), gone = f.items({"gone.txt"}).first(),
                      big = f.items({"big.bin"}).first();
  cloud.model().Destroy(cloud.backend().at("/Documents/gone.txt")->fileNo);

  const QString okPath = f.local.path() + "/ok.txt";
  EXPECT_TRUE(f.window->transfers().downloadFileFromCloudFileItem(ok, okPath));
  EXPECT_EQ(testing::readFile(okPath), "fetched");
  EXPECT_EQ(f.shownMessages(), QStringList());

  EXPECT_FALSE(f.window->transfers().downloadFileFromCloudFileItem(gone, f.local.path() + "/gone.txt"));
  EXPECT_EQ(f.shownMessages(), QStringList{text("downloadFileFailMessage")});

  const CancelAtRequest cancel(f.rig, "download");
  EXPECT_FALSE(f.window->transfers().downloadFileFromCloudFileItem(big, f.local.path() + "/big.bin"));
  EXPECT_TRUE(cancel.pressed());
  EXPECT_EQ(f.shownMessages().size(), 1);

  EXPECT_EQ(localTree(f.local.path()), "ok.txt=fetched");
  EXPECT_FALSE(cancel.busyMeanwhile());
  EXPECT_FALSE(f.wasBusy());
  EXPECT_FALSE(ProgressWinController::sharedInstance().view().visible);
}

}  // namespace
}  // namespace kc

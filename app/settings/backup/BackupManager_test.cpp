// Settings backups of the manager against an account in the fake service, reached through the
// real Storage of the scripted HTTP backend: the type choice, the refusals, the upload under
// /Settings/<deviceId>, the clean-up of a failed upload and the pruning of old generations.
#include "backup/BackupManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <algorithm>
#include <atomic>

#include "AppLog.h"
#include "Bundle.h"
#include "Crypt.h"
#include "DateText.h"
#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "MainQueue.h"
#include "MorvaneServer.h"
#include "MorvaneStorage.h"
#include "QtTestPrinters.h"
#include "UserDefaults.h"
#include "core/KCManager.h"
#include "morvane/testsupport/MorvaneTestAccount.h"
#include "testsupport/SettingServicesInScope.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in namespace kc
// beside BackupResult; inside the unnamed namespace below it would not be found. With it, a failed
// comparison of result lists prints each row as {type, result}.
void PrintTo(const BackupResult& row, std::ostream* os) {
  *os << '{' << row.type.toStdString() << ", " << row.result.toStdString() << '}';
}

namespace {

// The cloud folder that belongs to the identifier "DEV1", which the fixture stores encrypted.
// Tests that store another identifier still expect this to be the sole folder under /Settings.
const QString kDevice = QStringLiteral("/Settings/DEV1");
// User default keys of the choices. The helpers below write each of them, true or false, so that a
// choice made by an earlier step never carries over into the next one.
const QStringList kChoices{"backupMail",    "backupAddressbook", "backupBasic", "backupBrowser",
                           "backupNetwork", "backupApplication", "backupiTunes"};

QString text(const QString& key) { return Bundle::mainBundle().localizedString(key); }

// The status item and balloons as lines: "balloon <message key>", "mode 1", "dates".
class RecordingShell : public BackupShellHooks {
 public:
  int restoreMode() override { return 0; }
  void updateMenuTooltip() override {}
  void updateMenuIcon() override {}
  void menuItemNeedsDisplay() override {}
  void setBackupMode(int mode) override { add(QString("mode %1").arg(mode)); }
  // Turns the localized message back into its key by comparing it with the five known texts. A
  // message that matches none leaves no line, but its title is still checked and onBalloon still
  // runs.
  void showDeskTopMessage(const QString& title, const QString& message, int) override {
    EXPECT_EQ(title, text("appTitleTooltipMessage"));
    for (const char* key : {"backupLocalStartBalloonMessage", "backupLocalFinishBalloonMessage",
                            "backupLocalErrorBalloonMessage", "backupUploadFinishBalloonMessage",
                            "backupUploadErrorBalloonMessage"}) {
      if (message == text(key)) add(QString("balloon ") + key);
    }
    // Called after the line was added, so that a hook can read lines.last() to learn which balloon
    // is showing. Hooks use this moment to cancel a run at a known point.
    if (onBalloon) onBalloon();
  }
  void updateBackupDate() override { add("dates"); }
  // Works by substring: the "mode" and "dates" lines do not contain the word, so the balloons
  // remain in the order they were shown.
  QStringList balloons() const { return lines.filter("balloon"); }

  QStringList lines;
  std::function<void()> onBalloon;

 private:
  void add(const QString& line) { lines << line; }
};

class RecordingBrowser : public BackupBrowserHooks {
 public:
  // Keeps each change in order, so a test can check that the indicator was both started and
  // stopped, or not touched at all.
  void showBackupRunning(bool running) override { shown << (running ? "running" : "stopped"); }
  QStringList shown;
};

// A cleanup that a test starts and ends by hand.
class ManualCleanup : public BackupCleanupHooks {
 public:
  bool isCleanupRunning() override { return running; }
  std::atomic<bool> running = false;
};

// Joins the real manager to an account in the fake service, a home folder of its own and recording
// hooks. A test usually puts old generations in the cloud with seedRun() and uploadSeed(), runs
// backup(), then compares the cloud folders, the recorded lines and the manager's flags.
class BackupManagerTest : public ::testing::Test {
 protected:
  BackupManagerTest() {
    // Stored encrypted because a run decrypts the identifier before it uses it.
    UserDefaults::standardUserDefaults().setObject(Crypt::sharedInstance().encrypt("DEV1"), "deviceID");
    // The parents come before their children, since each call makes one folder of the path.
    for (const QString& folder : {QString("/Settings"), kDevice, kDevice + "/import", kDevice + "/restore"})
      Storage::storage()->mkdir(folder, {});
    manager_.setHooks({shell_, browser_, cleanup_});
    // Gives the browser backup something to archive; the Safari items and rows that the tests
    // expect come from this file.
    home_.writeFile("Library/Safari/History.db", "history");
  }

  // One run on this thread, then what it posted to the main queue.
  void backup(bool autoFlag, const QList<int>& archived = {KCSettingTypeBrowser},
              const QList<int>& exported = {}) {
    // The exported list goes first here, while this helper takes the archived one first. Both are
    // always given, so the run does not choose types by itself; a test of that choice calls
    // backupWithCallback() with nullopt instead.
    manager_.backupWithCallback([this](const QString& line) { progress_ << line; }, exported, archived,
                                autoFlag, false);
    drainMainQueue();
  }
  // Needs a ManualMainQueue as the main queue: the cast yields null for any other kind. Work
  // posted there waits until it is drained, so balloons are compared after this call.
  static void drainMainQueue() { std::dynamic_pointer_cast<ManualMainQueue>(Dispatch::mainQueue())->drain(); }

  // Files to put in the cloud below the device folder with uploadSeed().
  void seed(const QString& relative, const QByteArray& bytes = "x") {
    // Writes to the local home only. The path below "seed/" mirrors the path below the device
    // folder, and nothing reaches the cloud before uploadSeed().
    home_.writeFile("seed/" + relative, bytes);
  }
  // A run folder with its route and one folder per item it lists.
  void seedRun(const QString& run, const QStringList& keys) {
    QVariantMap route;
    for (const QString& key : keys) {
      // For run 20260101090000_a and key browser this gives
      // import/browser/20260101090000_a_0011_App_1.0/backup.zip, and the route lists that item
      // name under "browser". Pruning finds a run's items through this route.
      const QString item = run + "_0011_App_1.0";
      route.insert(key, QStringList{item});
      seed("import/" + key + "/" + item + "/backup.zip");
    }
    seed("restore/" + run + "/route.json", QJsonDocument::fromVariant(route).toJson());
  }
  // Sends everything that is in the seed folder, also what an earlier call already sent. The
  // assertion inside returns from this helper only, so a caller that must stop on failure wraps
  // the call in ASSERT_NO_FATAL_FAILURE.
  void uploadSeed() {
    const auto storage = Storage::storage();
    storage->uploadFromLocalPath(home_.path("seed"), kDevice, {}, true, "overwrite", {});
    ASSERT_FALSE(storage->error());
  }
  // The names in the cloud folder, sorted.
  static QStringList cloudNames(const QString& folder) {
    QStringList names;
    for (const CloudEntry& entry : Storage::storage()->getList(folder)) names << entry.name;
    // Run and item names begin with a 14-digit time stamp, so for them the text order is also the
    // order in time, whatever order the service lists them in.
    names.sort();
    return names;
  }
  // The name of an automatic run at 9:00 on that day of January 2026.
  static QString runOfDay(int day) { return QString("202601%1").arg(day, 2, 10, QChar('0')) + "090000_a"; }
  // The run folder name of the run that just ended.
  QString currentRun() const { return manager_.backupController()->run()->folderName(); }
  // Names the files and folders at the top of the library, sorted by name, which is QDir's
  // default; hidden entries are not among them.
  QStringList localLibrary() const {
    return QDir(Util::kestrumCloudLibraryPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
  }
  // The account offers every backup and the user chose only this one.
  void chooseOnly(const QString& choice) {
    // Only these two are switched on here; the other settings keep the status the account has at
    // that moment.
    setBaseSettings({{"e_mail", "enable"}, {"i_tunes", "enable"}});
    for (const QString& key : kChoices) UserDefaults::standardUserDefaults().setBool(key == choice, key);
  }
  // Changes the ids that the profile already has and ignores others. The changes stay in the
  // account, so a later call starts from what earlier ones left.
  void setBaseSettings(const std::map<std::string, std::string>& changes) {
    account_.web().Handler().UpdateProfile([&changes](fakecloud::AccountProfile& profile) {
      for (auto& [id, status] : profile.baseSettings)
        if (changes.count(id)) status = changes.at(id);
    });
    // The manager decides by the settings the client has fetched, so the changed profile must be
    // requested again; nullopt means that the request had no error.
    ASSERT_EQ(account_.server().getBaseSettingInfo(), std::nullopt);
  }

  testing::MorvaneTestAccount cloud_;
  // This reference and the next point into cloud_, which therefore has to be declared before them.
  testing::StorageTestAccount& account_ = cloud_.account;
  fakecloud::MorvaneServer& morvane_ = cloud_.morvane;
  testing::SettingsTestHome home_;
  // A test that wants a kind's service missing opens its own scope (NoSettingServices).
  testing::SettingServicesInScope services_;
  std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>();
  std::shared_ptr<RecordingBrowser> browser_ = std::make_shared<RecordingBrowser>();
  std::shared_ptr<ManualCleanup> cleanup_ = std::make_shared<ManualCleanup>();
  // The time the runs read; the system's unless a test sets it.
  BackupManager::Clock clock_;
  // The lambda looks at clock_ on each reading, so a test may set the clock after the manager was
  // built. Declared after the account, the home, the hooks and clock_, the manager is destroyed
  // before them.
  BackupManager manager_{{}, [this] { return clock_ ? clock_() : QDateTime::currentDateTime(); }};
  QStringList progress_;
};

// Compares both type lists for combinations of Thunderbird, base settings, choices and iTunes. The
// first two rows differ only in iTunesAvailable: without it 12 leaves the archived list, and 13
// and 14 leave the exported one.
TEST_F(BackupManagerTest, TypesFollowTheBaseSettingsTheChoicesAndThunderbird) {
  struct Case {
    bool thunderbird;
    std::map<std::string, std::string> baseSettings;
    QStringList choices;
    bool iTunesAvailable;
    BackupTypes expected;
  };
  const QStringList& all = kChoices;
  const std::map<std::string, std::string> allEnabled{{"e_mail", "enable"}, {"i_tunes", "enable"}};
  // With Thunderbird present, types 5, 6 and 7 follow the contacts: the third row gets them from
  // the address book choice alone, and the fourth loses them with contact_book disabled, although
  // mail is enabled and chosen. List equality also checks the order of the types.
  const Case cases[] = {
      {false, allEnabled, all, true, {{5, 1, 12}, {6, 7, 0, 11, 2, 3, 4, 8, 9, 10, 13, 14}}},
      {false, allEnabled, all, false, {{5, 1}, {6, 7, 0, 11, 2, 3, 4, 8, 9, 10}}},
      {true, allEnabled, {"backupAddressbook"}, true, {{5}, {6, 7, 0}}},
      {true,
       {{"e_mail", "enable"}, {"contact_book", "disable"}},
       {"backupMail", "backupAddressbook"},
       true,
       {}},
      {false, {{"e_mail", "disable"}}, {"backupMail", "backupAddressbook"}, true, {{}, {0}}},
      {false,
       {{"browser", "disable"}, {"network", "disable"}},
       {"backupBrowser", "backupNetwork", "backupBasic"},
       true,
       {{}, {11}}},
      {false, allEnabled, {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choices.join(",").toStdString());
    const QString profiles = home_.roots().thunderbird + "/abc.default";
    // The profile folder is what makes Thunderbird count as installed. It is removed again for the
    // other rows because an earlier row may have made it.
    c.thunderbird ? QDir().mkpath(profiles) : QDir(profiles).removeRecursively();
    // Puts these four back to enabled first, since a status that one row disabled would otherwise
    // last into the next; the row's own changes follow.
    setBaseSettings(
        {{"e_mail", "enable"}, {"contact_book", "enable"}, {"browser", "enable"}, {"network", "enable"}});
    setBaseSettings(c.baseSettings);
    for (const QString& choice : all)
      UserDefaults::standardUserDefaults().setBool(c.choices.contains(choice), choice);
    EXPECT_EQ(BackupManager::typesForBackup(c.iTunesAvailable), c.expected);
  }
}

// Without an address book service or NetworkManager (here: no buses to find them on) contacts,
// Wi-Fi and PPPoE are not offered, and Thunderbird's mail is still backed up when contacts were
// the choice.
TEST_F(BackupManagerTest, KindsWithoutTheirSystemServiceAreNotOffered) {
  // Hides the services that the fixture put in scope, until the end of this test.
  const testing::NoSettingServices noServices;
  setBaseSettings({{"e_mail", "enable"}, {"contact_book", "enable"}, {"network", "enable"}});
  const auto choose = [](const QStringList& chosen) {
    for (const QString& choice : kChoices)
      UserDefaults::standardUserDefaults().setBool(chosen.contains(choice), choice);
  };
  choose({"backupAddressbook", "backupNetwork"});
  EXPECT_EQ(BackupManager::typesForBackup(false), BackupTypes());
  choose({"backupAddressbook", "backupNetwork", "backupBasic"});
  EXPECT_EQ(BackupManager::typesForBackup(false), (BackupTypes{{}, {11}}));
  choose({"backupAddressbook"});
  // The same choice now gives 5, 6 and 7, which need only Thunderbird's files. Type 0, which the
  // table above expects beside them, stays out because the address book service is missing.
  QDir().mkpath(home_.roots().thunderbird + "/abc.default");
  EXPECT_EQ(BackupManager::typesForBackup(false), (BackupTypes{{5}, {6, 7}}));
}

// Of two seeded items the newer one, of January 2, is taken: afterwards its old name is gone and
// its content stands under the new run's item name, while the item of January 1 is untouched.
TEST_F(BackupManagerTest, ARunCarriesTheNewestiTunesItemOverUnderItsOwnName) {
  seed("import/itunes/20260101090000_a_0011_iTunes_12.0/iTunes/old.txt");
  seed("import/itunes/20260102090000_a_0011_iTunes_12.0/iTunes/newer.txt");
  seed("import/itunes/20260102090000_a_0011_iTunes_12.0/Backup/phone/Manifest.db");
  uploadSeed();
  chooseOnly("backupiTunes");
  home_.writeFile("Music/iTunes/song.txt", "song");
  home_.makeDir("Library/Application Support/MobileSync/Backup");

  // Both lists are left out so that the run chooses its types itself; on this path it looks for
  // the newest iTunes item in the cloud.
  manager_.backupWithCallback({}, std::nullopt, std::nullopt, true, false);

  const QString item = currentRun() + "_0011_iTunes_not found";
  EXPECT_EQ(cloudNames(kDevice + "/import/itunes"), QStringList({"20260101090000_a_0011_iTunes_12.0", item}));
  EXPECT_TRUE(cloudNames(kDevice + "/import/itunes/" + item + "/iTunes").contains("newer.txt"));
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateUploaded);
  // The iTunes row is not shown; the iTunes exports' rows are.
  QStringList types;
  for (const BackupResult& row : manager_.resultList()) types << row.type;
  EXPECT_FALSE(types.contains(text("KCSettingTypeiTunes") + "(iTunes)")) << types.join(", ").toStdString();
  EXPECT_FALSE(types.isEmpty());
  EXPECT_FALSE(manager_.backupErrorFlag());
}

// The type is named by the caller and the home has no iTunes library, so the item itself fails. A
// failed iTunes row is shown, unlike the successful one in the test before.
TEST_F(BackupManagerTest, AniTunesBackupWithoutALibraryFailsItsRowAndSetsTheErrorFlag) {
  chooseOnly("backupiTunes");

  backup(false, {KCSettingTypeiTunes});

  EXPECT_TRUE(manager_.backupErrorFlag());
  // The comparison is exact: the expected result ends with a space after the full-width bracket.
  EXPECT_EQ(manager_.resultList(),
            QList<BackupResult>({{text("KCSettingTypeiTunes") + "(iTunes)",
                                  text("KCResultTypeFailure") + "（バックアップ） "}}));
}

// A file that takes the name of the iTunes folder keeps the run from making that folder. The
// search for the newest item then has no answer, which ends the run before its items; an empty
// folder would have let it go on.
TEST_F(BackupManagerTest, AniTunesFolderThatCannotBeMadeStopsTheRunWithAnAlertForManualRuns) {
  seed("import/itunes", "a file in the folder's place");
  uploadSeed();
  chooseOnly("backupiTunes");

  manager_.backupWithCallback({}, std::nullopt, std::nullopt, false, false);
  drainMainQueue();

  ASSERT_EQ(account_.alerts().shown().size(), 1u);
  EXPECT_EQ(account_.alerts().shown()[0].messageKey, "backupErrorMessageText");
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateStoppedEarly);
  EXPECT_TRUE(manager_.backupErrorFlag());
  EXPECT_TRUE(cloudNames(kDevice + "/restore").isEmpty());
  EXPECT_EQ(shell_->balloons(), QStringList({"balloon backupLocalStartBalloonMessage",
                                             "balloon backupLocalErrorBalloonMessage"}));

  // Stopped by the user first: no alert, no balloon after the stop.
  shell_->lines.clear();
  // Cancels at the first balloon, before the iTunes folder is looked at. The alert list still
  // holds the one alert of the first run, so an unchanged count of 1 means that this run added
  // none.
  shell_->onBalloon = [this] { manager_.cancel(); };
  manager_.backupWithCallback({}, std::nullopt, std::nullopt, false, false);
  drainMainQueue();
  shell_->onBalloon = nullptr;
  EXPECT_EQ(account_.alerts().shown().size(), 1u);
  EXPECT_EQ(shell_->balloons(), QStringList{"balloon backupLocalStartBalloonMessage"});
}

// Mail is named as well but there is no mail to archive, which shows how a type without items
// appears: an empty list in the route, and neither a cloud item nor a result row.
TEST_F(BackupManagerTest, AManualRunUploadsItsItemsAndRouteAndShowsItsProgress) {
  backup(false, {KCSettingTypeBrowser, KCSettingTypeMail});

  const QString run = currentRun();
  // The suffix tells manual runs, _m, from automatic ones, _a; pruning counts the two kinds
  // separately.
  EXPECT_TRUE(run.endsWith("_m"));
  const QString item = run + "_0011_Safari_not found";
  EXPECT_EQ(cloudNames(kDevice + "/import/browser"), QStringList{item});
  EXPECT_EQ(cloudNames(kDevice + "/import/browser/" + item), QStringList{"backup.zip"});
  EXPECT_EQ(cloudNames(kDevice + "/restore"), QStringList{run});
  const QString downloaded = home_.path("route.json");
  const auto storage = Storage::storage();
  // The download needs the path and the size that the service reports, so the entry is looked up
  // in the listing instead of building its path here.
  const QList<CloudEntry> runFiles = storage->getList(kDevice + "/restore/" + run);
  const auto routeFile = std::find_if(runFiles.begin(), runFiles.end(),
                                      [](const CloudEntry& file) { return file.name == "route.json"; });
  // Has to stop the test, not just record a failure: the iterator is dereferenced on the next
  // line.
  ASSERT_NE(routeFile, runFiles.end());
  storage->downloadFromCloudPath(routeFile->path, downloaded, {}, routeFile->size, false, {});
  ASSERT_FALSE(storage->error());
  QFile route(downloaded);
  ASSERT_TRUE(route.open(QIODevice::ReadOnly));
  // Types that made nothing keep their members.
  EXPECT_EQ(QJsonDocument::fromJson(route.readAll()).toJson(QJsonDocument::Compact),
            QString(R"({"browser":["%1"],"mail":[]})").arg(item).toUtf8());

  // The start message shows twice, once before the device folder is prepared and once before the
  // items; the cancel test further down stops a run at each of the two.
  EXPECT_EQ(shell_->balloons(),
            QStringList({"balloon backupLocalStartBalloonMessage", "balloon backupLocalStartBalloonMessage",
                         "balloon backupLocalFinishBalloonMessage", "balloon backupLocalFinishBalloonMessage",
                         "balloon backupUploadFinishBalloonMessage"}));
  // Checks the order across all kinds of lines: no mode change and no new backup date is recorded
  // after the last balloon.
  EXPECT_EQ(shell_->lines.last(), "balloon backupUploadFinishBalloonMessage");
  EXPECT_TRUE(shell_->lines.contains("dates"));
  // Two types were named, so the first text counts 1 of 2. Mail made nothing and adds no text, and
  // the upload then shows 1/1.
  EXPECT_EQ(progress_, QStringList({text("backupProgressTextMessage").arg(1).arg(2),
                                    text("uploadProcessTextMessage") + "(1/1)"}));
  EXPECT_EQ(manager_.resultList(),
            QList<BackupResult>({{text("KCSettingTypeBrowser") + "(Safari)", text("KCResultTypeSuccess")}}));
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateUploaded);
  EXPECT_FALSE(manager_.backupErrorFlag());
  EXPECT_TRUE(UserDefaults::standardUserDefaults().objectForKey("lastManualBackupDate").isValid());
  EXPECT_TRUE(browser_->shown.isEmpty());  // only automatic runs spin the windows' indicator
}

// Nine automatic and two manual runs are seeded, and the run itself is the tenth automatic one.
// Eight automatic runs stay, so January 1 and 2 go, and of the manual runs only January 11 stays.
TEST_F(BackupManagerTest, PruningKeepsEightAutomaticRunsTheNewestManualRunAndTheNewestMail) {
  QStringList automatic, manual;
  for (int day = 1; day <= 9; ++day) automatic << runOfDay(day);
  manual << "20260110090000_m"
         << "20260111090000_m";
  for (const QString& run : automatic + manual) seedRun(run, {"browser", "mail", "itunes"});
  uploadSeed();

  backup(true);

  const QString current = currentRun();
  // mid(2) drops the two oldest, leaving seven seeded runs; with the current one that makes eight.
  QStringList keptRuns = automatic.mid(2);
  keptRuns << manual.last() << current;
  keptRuns.sort();
  EXPECT_EQ(cloudNames(kDevice + "/restore"), keptRuns);
  QStringList keptBrowserItems;
  for (const QString& run : keptRuns)
    keptBrowserItems << run + (run == current ? "_0011_Safari_not found" : "_0011_App_1.0");
  EXPECT_EQ(cloudNames(kDevice + "/import/browser"), keptBrowserItems);
  // Mail is pruned by its own rule, which keeps just the newest item: the current run made none,
  // so it is the one of January 11.
  EXPECT_EQ(cloudNames(kDevice + "/import/mail"), QStringList{manual.last() + "_0011_App_1.0"});
  // All eleven iTunes items, nine automatic and two manual, stay even where their run was pruned.
  EXPECT_EQ(cloudNames(kDevice + "/import/itunes").size(), 11);
  EXPECT_EQ(browser_->shown, QStringList({"running", "stopped"}));
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateUploaded);
}

// Runs dated after the present must not use up the places of real ones. If the nine runs of 2099
// were counted, they would fill the eight places and push out the run just made; in the manual
// case the future run would count as the newest.
TEST_F(BackupManagerTest, PruningKeepsTheNewRunAndRunsDatedInTheFuture) {
  struct Case {
    const char* name;
    bool autoFlag;
    QStringList futureRuns;
    QStringList pastRuns;
    QStringList prunedRuns;
  };
  QStringList futureAutomatic;
  // Swaps the year only: 20260101090000_a becomes 20990101090000_a.
  for (int day = 1; day <= 9; ++day) futureAutomatic << "2099" + runOfDay(day).mid(4);
  const Case cases[] = {
      {"nine automatic runs of 2099", true, futureAutomatic, {runOfDay(1), runOfDay(2)}, {}},
      {"a manual run of 2099",
       false,
       {"20990101090000_m"},
       {"20260110090000_m", runOfDay(1)},
       {"20260110090000_m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one account, so the generations of the case before are removed from the
    // cloud first.
    for (const QString& folder : {kDevice + "/restore", kDevice + "/import"})
      Storage::storage()->remove(folder, true);
    // Without this, uploadSeed() would send the runs of the previous case again.
    QDir(home_.path("seed")).removeRecursively();
    for (const QString& run : c.futureRuns + c.pastRuns) seedRun(run, {"browser", "mail"});
    ASSERT_NO_FATAL_FAILURE(uploadSeed());
    AppLog::Capture log;

    backup(c.autoFlag, {KCSettingTypeBrowser, KCSettingTypeMail});

    const QString current = currentRun();
    QStringList keptRuns = c.futureRuns + c.pastRuns + QStringList{current};
    for (const QString& pruned : c.prunedRuns) keptRuns.removeOne(pruned);
    keptRuns.sort();
    EXPECT_EQ(cloudNames(kDevice + "/restore"), keptRuns);
    EXPECT_TRUE(cloudNames(kDevice + "/import/browser").contains(current + "_0011_Safari_not found"));
    // The future runs' mail items stay beside the newest past ones; the current run made none.
    for (const QString& run : c.futureRuns) {
      // The one-newest rule for mail does not reach items dated in the future either.
      EXPECT_TRUE(cloudNames(kDevice + "/import/mail").contains(run + "_0011_App_1.0")) << run.toStdString();
      EXPECT_TRUE(log.contains("kept, dated in the future:" + kDevice + "/restore/" + run))
          << run.toStdString();
    }
    EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateUploaded);
    EXPECT_EQ(shell_->lines.last(), "balloon backupUploadFinishBalloonMessage");
  }
}

// With the current run ten automatic runs have a route, so January 1 and 2 are pruned. The run of
// 2025 is older still, but without a route its items are unknown and it is skipped; the folder
// without a time stamp does not take part.
TEST_F(BackupManagerTest, PruningLeavesUndatedEntriesSkipsRunsWithoutRouteAndCleansItsDownloads) {
  for (int day = 1; day <= 9; ++day) seedRun(runOfDay(day), {"browser"});
  seed("restore/20251231090000_a/display.html");  // no route.json: stays
  seed("restore/notes/route.json", "{}");         // no time stamp: never counted
  seed("import/mail/old_mail/backup.zip");
  seed("import/mail/20250101090000_a_0011_Mail_1/backup.zip");
  seed("import/mail/20250102090000_a_0011_Mail_1/backup.zip");
  uploadSeed();
  // An item its route lists but that is gone already.
  Storage::storage()->remove(kDevice + "/import/browser/20260102090000_a_0011_App_1.0", true);

  backup(true);

  const QStringList runs = cloudNames(kDevice + "/restore");
  EXPECT_TRUE(runs.contains("20251231090000_a"));
  EXPECT_TRUE(runs.contains("notes"));
  EXPECT_FALSE(runs.contains("20260101090000_a"));
  // Its item was deleted beforehand, yet the run folder still goes: an item that is already gone
  // does not stop the pruning.
  EXPECT_FALSE(runs.contains("20260102090000_a"));
  // January 3 to 9 and the current run make eight; the run without a route and the notes folder
  // are the other two.
  EXPECT_EQ(runs.size(), 8 + 2);
  EXPECT_EQ(cloudNames(kDevice + "/import/browser").size(), 8);
  EXPECT_EQ(cloudNames(kDevice + "/import/mail"), QStringList({"20250102090000_a_0011_Mail_1", "old_mail"}));
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateUploaded);
  QDirIterator downloads(Util::temporaryDirectory(), {"route.json"}, QDir::Files,
                         QDirIterator::Subdirectories);
  // Pruning reads each route through a temporary download, and none may be left behind. The
  // message after the check is evaluated only on failure, so next() is not called when there is
  // nothing to read.
  EXPECT_FALSE(downloads.hasNext()) << downloads.next().toStdString();
}

TEST_F(BackupManagerTest, AFailedAutomaticUploadRemovesExactlyThisRunsItems) {
  seedRun("20260101090000_a", {"browser"});
  uploadSeed();
  // Adds a second browser beside Safari, so that the run has more than one item of this type to
  // clear away.
  home_.writeFile(QDir(home_.roots().chrome).filePath("Default/Preferences"), "{}");
  morvane_.FailNext("upload/begin", 500);

  backup(true);

  EXPECT_EQ(cloudNames(kDevice + "/import/browser"), QStringList{"20260101090000_a_0011_App_1.0"});
  EXPECT_EQ(cloudNames(kDevice + "/restore"), QStringList{"20260101090000_a"});
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateUploadFailed);
  EXPECT_EQ(shell_->lines.last(), "balloon backupUploadErrorBalloonMessage");
  // A failed automatic run hands over no rows and reports through its balloon; the manual run on a
  // full cloud below keeps a row for its failed item.
  EXPECT_TRUE(manager_.resultList().isEmpty());
}

// The second run starts within the second of the first: it waits for the next one, so its failed
// upload removes its own items and none of the first run's.
TEST_F(BackupManagerTest, AFailedRunInTheSecondOfAGoodRunLeavesTheGoodRunWhole) {
  // Each reading is 0.4 s after the one before.
  const QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(10, 0));
  int readings = 0;
  // The readings are 0.0, 0.4, 0.8 and 1.2 s after ten o'clock, so the first three share a second
  // and the fourth is in the next. Because time moves with each reading, a run that waits for the
  // next second gets there.
  clock_ = [&] { return start.addMSecs(400 * readings++); };

  backup(true);
  const QString goodRun = currentRun();
  const QStringList goodItems = cloudNames(kDevice + "/import/browser");
  ASSERT_EQ(goodItems, QStringList{goodRun + "_0011_Safari_not found"});
  morvane_.FailNext("upload/begin", 500);

  backup(true);

  EXPECT_NE(currentRun(), goodRun);
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateUploadFailed);
  EXPECT_EQ(cloudNames(kDevice + "/import/browser"), goodItems);
  EXPECT_EQ(cloudNames(kDevice + "/restore"), QStringList{goodRun});
}

// Another process ran in the same second under the same names: the failed run's clean-up removes
// only what its own upload reached.
TEST_F(BackupManagerTest, AFailedUploadRemovesOnlyTheItemsItReached) {
  // Time stands still here, so both runs get the same name. Neither waits for the other, because
  // the last start second belongs to each manager and each one runs once.
  clock_ = [] { return QDateTime(QDate(2026, 1, 5), QTime(10, 0)); };
  QString run;
  {
    // A second manager plays the other process; it exports contacts only and is gone before the
    // failing run starts.
    BackupManager earlier({shell_, browser_, cleanup_}, clock_);
    earlier.backupWithCallback({}, QList<int>{KCSettingTypeAddressbook}, QList<int>(), true, false);
    run = earlier.backupController()->run()->folderName();
  }
  const QStringList contacts = cloudNames(kDevice + "/import/contact_addressbook");
  ASSERT_EQ(contacts.size(), 1);
  ASSERT_TRUE(contacts.first().startsWith(run));
  // The first file to go up is the browser item's, which fails.
  morvane_.FailNext("upload/begin", 500);

  backup(true, {KCSettingTypeBrowser}, {KCSettingTypeAddressbook});

  // Confirms that the names really collide; otherwise the checks below would prove nothing about
  // shared names.
  EXPECT_EQ(currentRun(), run);
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateUploadFailed);
  EXPECT_TRUE(cloudNames(kDevice + "/import/browser").isEmpty());
  EXPECT_EQ(cloudNames(kDevice + "/import/contact_addressbook"), contacts);
  EXPECT_EQ(cloudNames(kDevice + "/restore"), QStringList{run});
}

// A device identifier that names a file of the library: the run cannot make its local folder, so
// it uploads nothing, leaves the file alone and ends failed.
TEST_F(BackupManagerTest, ARunWithoutItsLocalFolderUploadsNothing) {
  home_.writeFile(QDir(Util::kestrumCloudLibraryPath()).filePath("sync.plist"), "state");
  UserDefaults::standardUserDefaults().setObject(Crypt::sharedInstance().encrypt("sync.plist"), "deviceID");

  backup(false);

  EXPECT_EQ(cloudNames("/Settings"), QStringList{"DEV1"});
  EXPECT_TRUE(manager_.backupErrorFlag());
  // Only excludes success, leaving open which of the failure states the run ends in.
  EXPECT_NE(manager_.errorFlg(), BackupManager::kStateUploaded);
  QFile state(QDir(Util::kestrumCloudLibraryPath()).filePath("sync.plist"));
  ASSERT_TRUE(state.open(QIODevice::ReadOnly));
  EXPECT_EQ(state.readAll(), "state");
}

TEST_F(BackupManagerTest, AManualRunOnAFullCloudReportsItAndRemovesNothing) {
  seedRun("20260101090000_a", {"browser"});
  uploadSeed();
  account_.web().Handler().UpdateProfile(
      [](fakecloud::AccountProfile& profile) { profile.storageCapacity = "0"; });
  // Makes the client fetch the contract again, so that the run sees the capacity of 0.
  ASSERT_EQ(account_.server().getContractInfo(), std::nullopt);
  AppLog::Capture log;
  // Cleared after the seeding, so that the counts at the end cover the requests of this run alone.
  morvane_.ClearLog();

  backup(false);

  EXPECT_TRUE(log.contains(text("storageOverErrorMessage")));
  EXPECT_EQ(manager_.resultList(), QList<BackupResult>({{text("KCSettingTypeBrowser") + "(Safari)",
                                                         text("KCResultTypeFailure") + "（アップロード）"}}));
  EXPECT_TRUE(manager_.backupErrorFlag());
  EXPECT_EQ(cloudNames(kDevice + "/restore"), QStringList{"20260101090000_a"});
  // Unlike a failed automatic run, a manual one leaves its item's entry in the cloud, and the
  // check after this confirms that no delete request of either kind was sent.
  EXPECT_EQ(cloudNames(kDevice + "/import/browser"),
            QStringList({"20260101090000_a_0011_App_1.0", currentRun() + "_0011_Safari_not found"}));
  EXPECT_EQ(morvane_.CountOf("delete") + morvane_.CountOf("trash/delete"), 0u);
}

// The last argument turns the upload off. The folder then has the plain start time as its name,
// without _m, and lies directly in the library, where DEV1 is not made at all.
TEST_F(BackupManagerTest, ASafetyBackupStaysLocalUnderItsStartTime) {
  manager_.backupWithCallback({}, QList<int>(), QList<int>{KCSettingTypeBrowser}, false, true);

  const QString folder = Util::yyyymmddhhmmss(manager_.startDate());
  EXPECT_EQ(localLibrary(), QStringList{folder});
  EXPECT_TRUE(QFileInfo::exists(QDir(Util::kestrumCloudLibraryPath()).filePath(folder + "/import/browser")));
  EXPECT_TRUE(cloudNames(kDevice + "/restore").isEmpty());
  EXPECT_FALSE(manager_.backupErrorFlag());
}

TEST_F(BackupManagerTest, RunsWithoutAUsableDeviceIdentifierNeverTouchTheLibraryFolder) {
  // Shows what is at stake: with an empty identifier or "." the device folder would be the library
  // itself, and emptying it would delete this file.
  home_.writeFile(QDir(Util::kestrumCloudLibraryPath()).filePath("sync.plist"), "state");
  // The last ones are single path components, but names the cloud refuses.
  for (const QString& deviceID : {QString(""), QString("."), QString(".."), QString("a/b"), QString(" "),
                                  QString("DEV1 "), QString("DEV1."), QString("a:b")}) {
    SCOPED_TRACE(deviceID.toStdString());
    UserDefaults::standardUserDefaults().setObject(Crypt::sharedInstance().encrypt(deviceID), "deviceID");
    backup(false);
    EXPECT_EQ(localLibrary(), QStringList{"sync.plist"});
    EXPECT_TRUE(manager_.backupErrorFlag());
    EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateStoppedEarly);
    EXPECT_FALSE(manager_.isRunning());
    EXPECT_EQ(cloudNames("/Settings"), QStringList{"DEV1"});
    // The manual run's one row says why.
    EXPECT_EQ(manager_.resultList(),
              (QList<BackupResult>{{text("backupLocalStepName"), text("backupNoDeviceIdMessage")}}));
  }
  // An automatic run reports through its balloon, with no row.
  backup(true);
  // The identifier is still the last refused one, "a:b". The row of the manual run before is gone
  // too, since each accepted run starts with an empty list.
  EXPECT_TRUE(manager_.resultList().isEmpty());
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateStoppedEarly);
}

// A device identifier that names one of the library's own folders (the pictures a restore set on
// the desktop, a safety backup) is refused before the device folder is emptied: both stay whole.
TEST_F(BackupManagerTest, ADeviceIdentifierNamingALibraryFolderIsRefusedAndDeletesNothing) {
  const QDir library(Util::kestrumCloudLibraryPath());
  const QString pictures = home_.writeFile(library.filePath("Desktop Pictures/beach.jpg"), "jpeg");
  const QString safety = home_.writeFile(library.filePath("20261201090000/import/browser/backup.zip"), "zip");
  // The second name has the 14-digit form that safety backups use, and the first is the folder of
  // restored pictures. Both pass as single path components, so only the check against the
  // library's own folders refuses them.
  for (const QString& deviceID : {QString("Desktop Pictures"), QString("20261201090000")}) {
    SCOPED_TRACE(deviceID.toStdString());
    UserDefaults::standardUserDefaults().setObject(Crypt::sharedInstance().encrypt(deviceID), "deviceID");
    AppLog::Capture log;
    backup(false);
    EXPECT_TRUE(QFileInfo::exists(pictures));
    EXPECT_TRUE(QFileInfo::exists(safety));
    EXPECT_EQ(localLibrary(), QStringList({"20261201090000", "Desktop Pictures"}));
    EXPECT_TRUE(manager_.backupErrorFlag());
    EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateStoppedEarly);
    EXPECT_EQ(cloudNames("/Settings"), QStringList{"DEV1"});
    EXPECT_TRUE(log.contains("Failed:Backup deviceID names a folder of the library[" + deviceID + "]"));
    EXPECT_EQ(manager_.resultList(),
              (QList<BackupResult>{
                  {text("backupLocalStepName"), text("backupDeviceIdTakenMessage").arg(deviceID)}}));
  }
}

// Cancels the same run at four points, from before its folder is prepared to just before the
// upload. After each stop no further balloon may appear, and the status item must go back to mode
// 0.
TEST_F(BackupManagerTest, AManualRunTheUserStopsEndsWithoutABalloon) {
  struct Case {
    const char* name;
    QString stopAtBalloon;  // the stop comes with the n-th balloon of this key...
    int occurrence;
    bool stopAtProgress;  // ...or with the first progress text of the items
  };
  const Case cases[] = {
      {"before the device folder", "balloon backupLocalStartBalloonMessage", 1, false},
      {"before the items", "balloon backupLocalStartBalloonMessage", 2, false},
      {"during the items", "", 0, true},
      {"before the upload", "balloon backupLocalFinishBalloonMessage", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell_->lines.clear();
    int seen = 0;
    QStringList afterStop;
    bool stopped = false;
    // The first test runs before the flag can be set, so the balloon that triggers the stop is not
    // counted as a late one. The counter moves only on a matching key: "before the items" needs
    // the second start balloon.
    shell_->onBalloon = [&] {
      if (stopped) afterStop << shell_->lines.last();
      if (!stopped && shell_->lines.last() == c.stopAtBalloon && ++seen == c.occurrence) {
        manager_.cancel();
        stopped = true;
      }
    };
    manager_.backupWithCallback(
        [&](const QString&) {
          if (c.stopAtProgress && !stopped) {
            manager_.cancel();
            stopped = true;
          }
        },
        QList<int>(), QList<int>{KCSettingTypeBrowser}, false, false);
    // Drained before the checks, because a balloon that was posted before the stop but shown after
    // it must be caught as well.
    drainMainQueue();

    EXPECT_TRUE(stopped);
    EXPECT_TRUE(afterStop.isEmpty()) << afterStop.join(", ").toStdString();
    EXPECT_FALSE(shell_->balloons().contains("balloon backupLocalErrorBalloonMessage"));
    EXPECT_EQ(shell_->lines.filter("mode").last(), "mode 0");
    EXPECT_FALSE(manager_.isRunning());
  }
  // The last hook refers to variables of the loop body that no longer exist, so it is dropped
  // before another balloon could call it.
  shell_->onBalloon = nullptr;
}

TEST_F(BackupManagerTest, ACleanupOrACancelBeforeTheControllerStopsTheRunWithTheErrorFlag) {
  {
    cleanup_->running = true;
    {
      // The inner braces release the lock before the run: the manager takes it itself to clear the
      // flag, and std::mutex must not be locked twice by one thread.
      std::lock_guard lock(manager_.backupLock());
      manager_.setInBackupFlag(true);
    }
    backup(false);
    EXPECT_TRUE(manager_.backupErrorFlag());
    EXPECT_FALSE(manager_.isRunning());
    std::lock_guard lock(manager_.backupLock());
    // A refused call also takes back the in-progress flag that its caller had set, so that later
    // backups are not held off by it.
    EXPECT_FALSE(manager_.inBackupFlag());
    cleanup_->running = false;
  }
  EXPECT_TRUE(shell_->balloons().isEmpty());

  // Cancels at the first balloon, which comes before the controller is made: there is no
  // controller afterwards, and not even the local restore folder exists.
  shell_->onBalloon = [this] { manager_.cancel(); };
  backup(false);
  EXPECT_TRUE(manager_.backupErrorFlag());
  EXPECT_FALSE(manager_.backupController());
  EXPECT_FALSE(QFileInfo::exists(QDir(Util::kestrumCloudLibraryPath()).filePath("DEV1/restore")));
  EXPECT_TRUE(cloudNames(kDevice + "/restore").isEmpty());

  // The next run starts afresh.
  shell_->onBalloon = nullptr;
  backup(false);
  EXPECT_FALSE(manager_.backupErrorFlag());
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateUploaded);
}

// A call hands back its own run's rows, nullopt when it was refused. A caller's stop reaches its
// own run only: asked before the call, the run ends before any work (not even the iTunes
// folder's listing); asked after the run's end, it leaves the next run alone.
TEST_F(BackupManagerTest, ACallHandsBackItsOwnRowsAndItsStopReachesOnlyItsRun) {
  const QList<int> browser{KCSettingTypeBrowser};
  cleanup_->running = true;
  // A refused call gives nullopt, which a caller can tell from the empty list of a run that was
  // accepted and then stopped.
  EXPECT_EQ(manager_.backupWithCallback({}, QList<int>(), browser, false, false), std::nullopt);
  cleanup_->running = false;
  const std::optional<QList<BackupResult>> rows =
      manager_.backupWithCallback({}, QList<int>(), browser, false, false);
  ASSERT_TRUE(rows);
  EXPECT_FALSE(rows->isEmpty());
  EXPECT_EQ(*rows, manager_.resultList());

  chooseOnly("backupiTunes");
  shell_->lines.clear();
  const auto early = std::make_shared<BackupRunStop>();
  // No run has this stop yet, so the request is only remembered in it; the run that is handed it
  // next finds it there and ends.
  manager_.cancelRun(early);
  EXPECT_EQ(manager_.backupWithCallback({}, std::nullopt, std::nullopt, false, false, early),
            QList<BackupResult>());
  drainMainQueue();
  EXPECT_TRUE(manager_.cancelFlag());
  EXPECT_TRUE(manager_.backupErrorFlag());
  // The search for the newest iTunes item would have made this folder, so its absence shows that
  // the run ended before that step.
  EXPECT_FALSE(cloudNames(kDevice + "/import").contains("itunes"));
  EXPECT_TRUE(shell_->balloons().isEmpty()) << shell_->balloons().join(", ").toStdString();

  const auto late = std::make_shared<BackupRunStop>();
  ASSERT_TRUE(manager_.backupWithCallback({}, QList<int>(), browser, false, false, late));
  // The cancel flag of the stopped run before does not carry over into this one.
  EXPECT_FALSE(manager_.cancelFlag());
  // Asks with the stop of the finished run at each balloon of the next one. The stop records the
  // request, but the running call was not handed it, so that run goes on to its upload.
  shell_->onBalloon = [this, late] { manager_.cancelRun(late); };
  backup(false);
  shell_->onBalloon = nullptr;
  EXPECT_TRUE(late->requested());
  EXPECT_FALSE(manager_.cancelFlag());
  EXPECT_EQ(manager_.errorFlg(), BackupManager::kStateUploaded);
}

}  // namespace
}  // namespace kc

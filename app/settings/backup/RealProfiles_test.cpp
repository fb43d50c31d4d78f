// The browser and mail adapters against profiles made by Debian's firefox-esr, chromium and
// thunderbird (testsupport/RealProfiles.h): reading them, exporting them, importing bookmarks
// that the program then opens, and the programs' own layouts (both Firefox homes, the unused
// ".default" profile beside the used one, a browser running on its profile).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "QtTestPrinters.h"
#include "adapters/KCApplication.h"
#include "adapters/KCChrome.h"
#include "adapters/KCException.h"
#include "adapters/KCFirefox.h"
#include "adapters/KCThunderbird.h"
#include "adapters/RunningApplications.h"
#include "backup/KCBackupArchiverFactory.h"
#include "backup/KCExporter.h"
#include "backup/KCExporterFactory.h"
#include "backup/KCImporter.h"
#include "backup/KCImporterFactory.h"
#include "backup/KCRestoreArchiverFactory.h"
#include "backup/KCRun.h"
#include "backup/testsupport/TestRuns.h"
#include "core/KCDateExtensions.h"
#include "core/KCManager.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMDatabaseQueue.h"
#include "sqlite/FMResultSet.h"
#include "testsupport/BrowserTestData.h"
#include "testsupport/FakeRunningApplications.h"
#include "testsupport/RealProfiles.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"

namespace kc {
namespace {

using testing::Succeeded;

using testing::jsonText;
using testing::MadeProfile;

// Limit for a single wait on, or run of, a real program. It applies per call, so a test with two
// waits can take up to 180 seconds in them before it fails.
constexpr auto kRunLimit = std::chrono::seconds(90);
const QString kFirefoxConfigHome = ".config/mozilla/firefox";
const QString kFirefoxLegacyHome = ".mozilla/firefox";

// The record that bookmarksObject() returns for a bookmark and loadBookmarksObject() takes, so the
// same helper builds both inputs and expected values.
QVariantMap url(const QString& title, const QString& address) {
  return {{"type", "url"}, {"title", title}, {"url", address}};
}
// As url(), for a folder. Nested calls build a whole tree, and the order of the children counts in
// the comparisons.
QVariantMap folder(const QString& title, const QVariantList& children) {
  return {{"type", "folder"}, {"title", title}, {"children", children}};
}

// Every row of the query, each as its columns joined by "|".
QStringList rows(const QString& database, const QString& sql, const QVariantList& arguments = {}) {
  QStringList out;
  FMDatabaseQueue queue(database);
  queue.inDatabase([&](FMDatabase& db) {
    auto result = db.executeQuery(sql, arguments);
    // When the query gives no result the loop is skipped and the list stays empty, so a broken
    // query shows up as a failed comparison in the caller.
    while (result && result->next()) {
      QStringList columns;
      for (int i = 0; i < result->columnCount(); ++i) columns << result->stringForColumnIndex(i);
      // An empty last column still leaves its bar: type 2, position 2, title "Imported" and no
      // address give "2|2|Imported|".
      out << columns.join('|');
    }
  });
  return out;
}

// Cookie records as "name=value@domain", sorted.
QStringList cookies(const QVariant& payload) {
  QStringList out;
  for (const QVariant& item : payload.toList()) {
    const QVariantMap cookie = item.toMap();
    out << cookie.value("name").toString() + "=" + cookie.value("value").toString() + "@" +
               cookie.value("domain").toString();
  }
  // Sorting makes the comparison independent of the order in which the cookies are read. history()
  // below does not sort, because there the order is part of what is checked.
  out.sort();
  return out;
}

// History records as "title|url|visit_count", in payload order.
QStringList history(const QVariant& payload) {
  QStringList out;
  for (const QVariant& item : payload.toList()) {
    const QVariantMap record = item.toMap();
    out << QStringList{record.value("title").toString(), record.value("url").toString(),
                       record.value("visit_count").toString()}
               .join('|');
  }
  return out;
}

// Base of the tests on real profiles. Each test works on its own copy in its own home, so imports
// and restores leave the made profile, which the tests share, as it was.
class RealProfileTest : public ::testing::Test {
 protected:
  // Copies the made profiles folder into this test's home at `to` and finds the roots anew.
  void install(const MadeProfile& made, const QString& from, const QString& to) {
    ASSERT_TRUE(testing::copyTree(QDir(made.home).filePath(from), home.path(to)));
    // The home existed before the copy, so the program folders found until now do not count the
    // new profile. The adapters would otherwise look in the wrong place.
    home.refreshRoots();
  }
  // Built from the base address kept with the made profile, so that it equals the addresses
  // recorded in that profile's history and bookmarks.
  QString page(const MadeProfile& made, const QString& name) const { return made.pagesBase + name; }
  // A manual run whose settings tree is in this home.
  void prepareSettingsRun() { run = testing::manualTestRun(home.path("Settings")); }

  // Declared before the run and therefore destroyed after it, as the run's settings tree lies in
  // this home.
  testing::SettingsTestHome home;
  std::shared_ptr<KCRun> run;
};

// ---- Firefox ----------------------------------------------------------------------------------

class FirefoxProfileTest : public RealProfileTest, public ::testing::WithParamInterface<QString> {
 protected:
  void SetUp() override {
    KC_REQUIRE_REAL_PROFILE(made());
    // The source is the same for both parameters, and only the target differs: one made profile is
    // tried in each of the two homes Firefox may use. The requirement above has to come first, as
    // the copy reads from the made home.
    install(made(), kFirefoxConfigHome, GetParam());
  }
  static const MadeProfile& made() { return testing::firefoxProfile(); }
  // The profile Firefox uses, as its installs.ini names it.
  QString usedProfile() const {
    // The loop returns in its first pass. It takes the first match, or falls through to the empty
    // string when there is none.
    for (const QString& name : QDir(home.path(GetParam())).entryList({"*.default-esr"}, QDir::Dirs))
      return home.path(GetParam() + "/" + name);
    return {};
  }
  QString places() const { return usedProfile() + "/places.sqlite"; }
};

TEST_P(FirefoxProfileTest, TheProfileInUseIsFoundBesideTheUnusedDefault) {
  // A name filter has to match the whole name: "*.default" takes "abc.default" but not
  // "abc.default-esr", so this list and usedProfile() cannot name the same folder.
  const QStringList unused = QDir(home.path(GetParam())).entryList({"*.default"}, QDir::Dirs);
  ASSERT_EQ(unused.size(), 1) << "Firefox makes an unused .default profile";
  EXPECT_FALSE(usedProfile().isEmpty());
  // Despite its plural name this gives one profile, while firefoxTargetPath() below gives the
  // folder that holds them all.
  EXPECT_EQ(KCManager::firefoxProfilesPath(), usedProfile());
  EXPECT_TRUE(KCApplication::firefoxInstalled());
  EXPECT_EQ(KCApplication::firefoxTargetPath(), home.path(GetParam()));
}

TEST_P(FirefoxProfileTest, ReadsBookmarksCookiesAndHistory) {
  KCFirefox firefox;
  // The menu comes first and the toolbar second. Later tests rely on that order when they take
  // entry 0 as the menu.
  EXPECT_EQ(jsonText(firefox.bookmarksObject()),
            jsonText(QVariantList{
                folder("menu", {folder("Loopback folder", {url("Page one", page(made(), "one"))}),
                                url("Menu page", page(made(), "menu"))}),
                folder("toolbar", {url("Bar page", page(made(), "bar"))}),
            }));
  EXPECT_EQ(cookies(firefox.cookieObject()), (QStringList{"c_one=v_one@127.0.0.1", "c_two=v_two@127.0.0.1"}));

  // "one" was visited before and after "two": it is listed first, dated by its last visit.
  const QVariantList records = firefox.historyObject().toList();
  EXPECT_EQ(history(records), (QStringList{"Page one|" + page(made(), "one") + "|2",
                                           "Page two|" + page(made(), "two") + "|1"}));
  // The time of the visit depends on when the profile was made, so the expected value is asked
  // from the database and not written down as a constant.
  const QStringList lastVisit = rows(places(),
                                     "SELECT MAX(h.visit_date) FROM moz_historyvisits h JOIN moz_places p"
                                     " ON p.id = h.place_id WHERE p.url = ?",
                                     {page(made(), "one")});
  ASSERT_EQ(lastVisit.size(), 1);
  // Firefox stores visit times in microseconds since 1970. The integer division drops the
  // fraction: 1767261600123456 becomes 1767261600 seconds.
  EXPECT_EQ(records.value(0).toMap().value("visited_date"),
            KCExtensions::ISO8601String(QDateTime::fromSecsSinceEpoch(lastVisit[0].toLongLong() / 1000000)));
}

INSTANTIATE_TEST_SUITE_P(BothHomes, FirefoxProfileTest,
                         ::testing::Values(kFirefoxConfigHome, kFirefoxLegacyHome), [](const auto& info) {
                           // Names of test instances may hold only letters, digits and
                           // underscores, so the paths with their dots and slashes cannot serve as
                           // names.
                           return info.param == kFirefoxConfigHome ? "Config" : "Legacy";
                         });

// Tests for which one Firefox home is enough. The profile is addressed through the application's
// own lookup, so they also depend on that lookup finding the profile in use.
class FirefoxRealTest : public RealProfileTest {
 protected:
  void SetUp() override {
    KC_REQUIRE_REAL_PROFILE(testing::firefoxProfile());
    install(testing::firefoxProfile(), kFirefoxConfigHome, kFirefoxConfigHome);
  }
  const MadeProfile& made() const { return testing::firefoxProfile(); }
  QString profile() const { return KCManager::firefoxProfilesPath(); }
};

// Firefox holds its databases while it runs; the read works on copies and still sees everything,
// also what is only in the write-ahead log so far.
TEST_F(FirefoxRealTest, ReadsWhileFirefoxRuns) {
  testing::RunningProgram firefox(home.path(""), *testing::findProgram("firefox-esr"),
                                  {"--headless", page(made(), "running")});
  // Two waits in turn: the lock shows that Firefox has taken the profile, the cookie that the page
  // was loaded and its data can be seen by another reader. Without the second wait the reads below
  // could come too early.
  ASSERT_TRUE(firefox.waitUntil([&] { return QFileInfo(profile() + "/lock").isSymLink(); }, kRunLimit));
  ASSERT_TRUE(firefox.waitUntil(
      [&] { return cookies(KCFirefox().cookieObject()).contains("c_running=v_running@127.0.0.1"); },
      kRunLimit));
  EXPECT_EQ(KCFirefox().bookmarksObject().toList().size(), 2);
  // The made profile already has two visited pages. The page opened here may or may not have
  // reached the history yet, so only the lower bound is fixed.
  EXPECT_GE(KCFirefox().historyObject().toList().size(), 2);
}

// An absent database is an empty list; one that cannot be read is a failure with its reason.
TEST_F(FirefoxRealTest, AnUnreadableDatabaseFailsAndAnAbsentOneIsEmpty) {
  QFile::remove(profile() + "/cookies.sqlite");
  // The log goes together with its database, so that no cookie data at all is left to be found.
  QFile::remove(profile() + "/cookies.sqlite-wal");
  EXPECT_EQ(KCFirefox().cookieObject(), QVariantList{});

  // A block of "x" lacks the header of an SQLite file, so the first read is refused. writeFile()
  // takes a path below the home, hence the conversion from the absolute one.
  home.writeFile(QDir(home.path("")).relativeFilePath(profile() + "/places.sqlite"), QByteArray(4096, 'x'));
  // A log left from the real database could supply valid pages in place of the damaged ones, and
  // the read might then not fail.
  QFile::remove(profile() + "/places.sqlite-wal");
  EXPECT_THROW(KCFirefox().historyObject(), KCException);
  // The read is caught by hand because the text of the exception is examined; ADD_FAILURE covers
  // the case that nothing is thrown.
  try {
    KCFirefox().bookmarksObject();
    ADD_FAILURE() << "no exception";
  } catch (const KCException& exception) {
    EXPECT_TRUE(exception.reason().contains("not a database")) << exception.reason().toStdString();
    // The reason has to name the file in the profile and not the copy that the read works on.
    EXPECT_TRUE(exception.reason().endsWith(profile() + "/places.sqlite"))
        << exception.reason().toStdString();
  }
}

// Our import, then Firefox opens the profile: the imported rows are there afterwards, under a
// folder at the end of the bookmarks menu.
TEST_F(FirefoxRealTest, ImportedBookmarksSurviveFirefoxOpeningTheProfile) {
  KCFirefox firefox;
  firefox.setImportedBoomarkName("Imported");
  // The import holds a folder with a bookmark in it and a bookmark beside it, so both kinds and
  // both depths are covered. "Y" points to page "one", which the history already knows, while "X"
  // brings a new address.
  ASSERT_TRUE(firefox.loadBookmarksObject(
      QVariantList{folder("Folder A", {url("X", page(made(), "x"))}), url("Y", page(made(), "one"))}));

  // With the screenshot option Firefox loads the page, writes the picture and ends by itself, so
  // the queries below read a database that no running program is changing.
  ASSERT_TRUE(testing::runProgram(
      home.path(""), *testing::findProgram("firefox-esr"),
      {"--headless", "--screenshot", home.path("shot.png"), page(made(), "after")}, kRunLimit));
  const QString places = profile() + "/places.sqlite";
  // Without this check the ones below could pass on rows that Firefox has never seen, since the
  // import alone would have put them there.
  EXPECT_EQ(rows(places,
                 "SELECT COUNT(*) FROM moz_historyvisits h JOIN moz_places p ON p.id = h.place_id"
                 " WHERE p.url = ?",
                 {page(made(), "after")}),
            QStringList{"1"})
      << "Firefox ran on the profile";
  // Parent 2 is the bookmarks menu; type 2 is a folder and type 1 a bookmark. A folder has no row
  // in moz_places, which is why the join is a left one and its address comes out empty. The
  // profile's own entries hold positions 0 and 1, so the imported folder gets 2.
  EXPECT_EQ(rows(places,
                 "SELECT b.type, b.position, b.title, IFNULL(p.url, '') FROM moz_bookmarks b"
                 " LEFT JOIN moz_places p ON p.id = b.fk WHERE b.parent = 2 ORDER BY b.position"),
            (QStringList{"2|0|Loopback folder|", "1|1|Menu page|" + page(made(), "menu"), "2|2|Imported|"}));
  // Positions start again at 0 inside the imported folder and follow the order of the imported
  // list.
  EXPECT_EQ(rows(places,
                 "SELECT b.type, b.position, b.title, IFNULL(p.url, '') FROM moz_bookmarks b"
                 " LEFT JOIN moz_places p ON p.id = b.fk WHERE b.parent ="
                 " (SELECT id FROM moz_bookmarks WHERE title = 'Imported') ORDER BY b.position"),
            (QStringList{"2|0|Folder A|", "1|1|Y|" + page(made(), "one")}));
  EXPECT_EQ(
      rows(places,
           "SELECT b.title, p.url FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk WHERE b.parent ="
           " (SELECT id FROM moz_bookmarks WHERE title = 'Folder A')"),
      QStringList{"X|" + page(made(), "x")});
  // Entry 0 is the menu: its two original entries and the imported folder make 3.
  EXPECT_EQ(KCFirefox().bookmarksObject().toList().value(0).toMap().value("children").toList().size(), 3);
}

// ---- Export of each program's items -----------------------------------------------------------

struct ExportCase {
  // Becomes part of the test's name, so it has to consist of letters, digits or underscores.
  const char* name;
  KCSettingType type;
  // 1 is Firefox and 2 Chromium; -1 marks a mail case. mailerType works the other way round: 1 is
  // Thunderbird and -1 marks a browser case.
  int browserType;
  int mailerType;
  // The member of export.json that holds the exported list.
  const char* payloadKey;
  // Expected in the exporter's context and again in the name of the item folder.
  const char* appName;
};

class RealExportTest : public RealProfileTest, public ::testing::WithParamInterface<ExportCase> {
 protected:
  void SetUp() override { prepareSettingsRun(); }
  // A mail case has the browser type -1, passes both conditions and ends at Thunderbird.
  const MadeProfile& made() const {
    if (GetParam().browserType == 1) return testing::firefoxProfile();
    if (GetParam().browserType == 2) return testing::chromiumProfile();
    return testing::thunderbirdProfile();
  }
};

TEST_P(RealExportTest, WritesTheItemWithTheProgramsNameAndVersion) {
  const ExportCase& c = GetParam();
  KC_REQUIRE_REAL_PROFILE(made());
  // At most one of the three conditions holds, because each case sets one of its two types to -1.
  // Each profile goes to the same place below the home that it had where it was made.
  if (c.browserType == 1) install(made(), kFirefoxConfigHome, kFirefoxConfigHome);
  if (c.browserType == 2) install(made(), ".config/chromium", ".config/chromium");
  if (c.mailerType == 1) install(made(), ".thunderbird", ".thunderbird");

  std::unique_ptr<KCExporter> exporter =
      c.browserType >= 0 ? KCExporterFactory::browserExporterForSettingType(c.type, c.browserType)
                         : KCExporterFactory::mailerExporterForSettingType(c.type, c.mailerType);
  ASSERT_TRUE(exporter);
  exporter->setRun(run);
  ASSERT_TRUE(Succeeded(exporter->exportItem())) << exporter->context().errorString().toStdString();
  EXPECT_EQ(exporter->context().resultType(), KCResultTypeSuccess);
  EXPECT_EQ(exporter->context().appName(), c.appName);
  // The expected version is the one recorded with the made profile, so the test does not depend on
  // which version is installed.
  EXPECT_EQ(exporter->context().appVersion(), made().version);
  // Guards the comparison above, which two empty versions would pass as well.
  EXPECT_FALSE(made().version.isEmpty());

  QFile file(QDir(exporter->basePath()).filePath("export.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QVariant payload = QJsonDocument::fromJson(file.readAll()).toVariant().toMap().value(c.payloadKey);
  // A missing key gives an invalid value, which toList() would turn into an empty list. Checking
  // the type first tells a missing list from an empty one.
  EXPECT_EQ(payload.typeId(), QMetaType::QVariantList);
  EXPECT_FALSE(payload.toList().isEmpty()) << jsonText(payload).toStdString();
  EXPECT_TRUE(exporter->basePath().endsWith(QString("_%1_%2").arg(c.appName, made().version)));
  // The page is required for the browser items only; for the mail items nothing is checked about
  // it.
  if (c.browserType >= 0) {
    EXPECT_TRUE(QFileInfo::exists(QDir(exporter->basePath()).filePath("display.html")));
  }
}

// Chromium has no bookmark case: its made profile holds no bookmarks, and the test demands a list
// with entries.
INSTANTIATE_TEST_SUITE_P(
    Programs, RealExportTest,
    ::testing::Values(
        ExportCase{"FirefoxBookmarks", KCSettingTypeBrowserBookmark, 1, -1, "bookmarks", "Firefox"},
        ExportCase{"FirefoxCookies", KCSettingTypeBrowserCookie, 1, -1, "cookie", "Firefox"},
        ExportCase{"FirefoxHistory", KCSettingTypeBrowserHistory, 1, -1, "history", "Firefox"},
        ExportCase{"ChromiumCookies", KCSettingTypeBrowserCookie, 2, -1, "cookie", "Chromium"},
        ExportCase{"ChromiumHistory", KCSettingTypeBrowserHistory, 2, -1, "history", "Chromium"},
        ExportCase{"ThunderbirdAccounts", KCSettingTypeMailAccount, -1, 1, "account", "Thunderbird"},
        ExportCase{"ThunderbirdSummaries", KCSettingTypeMailSummary, -1, 1, "summary", "Thunderbird"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bookmark import of the settings library: an item exported from Firefox's profile goes into
// Firefox and into a Chromium profile that never had a bookmark (no bookmarks file yet).
TEST_F(RealProfileTest, AnExportedBookmarkItemImportsIntoEachBrowser) {
  prepareSettingsRun();
  KC_REQUIRE_REAL_PROFILE(testing::firefoxProfile());
  KC_REQUIRE_REAL_PROFILE(testing::chromiumProfile());
  install(testing::firefoxProfile(), kFirefoxConfigHome, kFirefoxConfigHome);
  install(testing::chromiumProfile(), ".config/chromium", ".config/chromium");
  auto exporter = KCExporterFactory::browserExporterForSettingType(KCSettingTypeBrowserBookmark, 1);
  exporter->setRun(run);
  ASSERT_TRUE(Succeeded(exporter->exportItem()));
  // Read before the loop, because the first import changes Firefox's own bookmarks. A later read
  // would contain the imported folder and no longer match the item.
  const QVariantList exported = KCFirefox().bookmarksObject().toList();

  for (const int browserType : {1, 2}) {
    SCOPED_TRACE(browserType);
    auto importer =
        KCImporterFactory::browserImporterForSettingType(KCSettingTypeBrowserBookmark, browserType);
    // Both importers read the folder the exporter wrote, so one item is shown to serve either
    // browser.
    importer->setBasePath(exporter->basePath());
    ASSERT_TRUE(Succeeded(importer->import())) << importer->context().errorString().toStdString();
    EXPECT_EQ(importer->context().resultType(), KCResultTypeSuccess);
    // The first branch is spelled out as a pointer to the base class because the two adapter types
    // have no common type of their own; the second branch then converts to it.
    std::unique_ptr<KCBrowser> browser = browserType == 1
                                             ? std::unique_ptr<KCBrowser>(std::make_unique<KCFirefox>())
                                             : std::make_unique<KCChrome>();
    // The first top-level folder (the menu, the bar) ends with the imported folder.
    const QVariantMap imported =
        browser->bookmarksObject().toList().value(0).toMap().value("children").toList().last().toMap();
    // The test sets no folder name, so the importer has to end up with the name that a new adapter
    // gives by default.
    EXPECT_EQ(imported.value("title"), browser->importedBoomarkName());
    // The whole exported list, with the menu and the toolbar as folders, comes back one level
    // deeper, as the content of the imported folder.
    EXPECT_EQ(jsonText(imported.value("children")), jsonText(exported));
  }
}

// ---- Chromium ---------------------------------------------------------------------------------

class ChromiumRealTest : public RealProfileTest {
 protected:
  void SetUp() override {
    KC_REQUIRE_REAL_PROFILE(made());
    install(made(), ".config/chromium", ".config/chromium");
  }
  const MadeProfile& made() const { return testing::chromiumProfile(); }
  QString bookmarksFile() const { return home.path(".config/chromium/Default/Bookmarks"); }
};

TEST_F(ChromiumRealTest, ReadsCookiesAndHistory) {
  EXPECT_EQ(KCManager::chromePreferencesPath(), home.path(".config/chromium"));
  KCChrome chrome;
  EXPECT_EQ(cookies(chrome.cookieObject()),
            (QStringList{"c_cone=v_cone@127.0.0.1", "c_ctwo=v_ctwo@127.0.0.1"}));
  EXPECT_EQ(history(chrome.historyObject()), (QStringList{"Page cone|" + page(made(), "cone") + "|1",
                                                          "Page ctwo|" + page(made(), "ctwo") + "|1"}));
  // The profile has no bookmarks file yet, and that counts as an empty list, not as a failure.
  EXPECT_EQ(chrome.bookmarksObject(), QVariantList{});
}

// Chromium writes no bookmarks file before its first bookmark: the import makes one, its new
// nodes take ids after the roots', and Chromium then loads it and keeps the rows.
TEST_F(ChromiumRealTest, ImportIntoAProfileThatNeverHadABookmark) {
  // If the made profile ever came with a bookmarks file, the test would no longer cover the
  // creation of one, so it stops here.
  ASSERT_FALSE(QFileInfo::exists(bookmarksFile()));
  KCChrome chrome;
  chrome.setImportedBoomarkName("Imported");
  ASSERT_TRUE(chrome.loadBookmarksObject(
      QVariantList{folder("Folder A", {url("X", page(made(), "x"))}), url("Y", page(made(), "y"))}));

  // With this option Chromium loads the page, prints its content and ends, so the file is read
  // below only after Chromium is done with it.
  ASSERT_TRUE(testing::runProgram(
      home.path(""), *testing::findProgram("chromium"),
      testing::chromiumArguments(home.path("")) << "--dump-dom" << page(made(), "after"), kRunLimit));
  QFile file(bookmarksFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QVariantMap roots =
      QJsonDocument::fromJson(file.readAll()).toVariant().toMap().value("roots").toMap();
  const QVariantMap bar = roots.value("bookmark_bar").toMap();
  // The bar was empty before the import, so the imported folder is its first child.
  const QVariantMap imported = bar.value("children").toList().value(0).toMap();
  const QVariantList children = imported.value("children").toList();
  EXPECT_EQ(imported.value("name"), "Imported");
  EXPECT_FALSE(imported.value("guid").toString().isEmpty()) << "Chromium wrote the file again";
  ASSERT_EQ(children.size(), 2);
  EXPECT_EQ(children[0].toMap().value("name"), "Folder A");
  EXPECT_EQ(children[0].toMap().value("children").toList().value(0).toMap().value("url"), page(made(), "x"));
  EXPECT_EQ(children[1].toMap().value("url"), page(made(), "y"));

  QStringList ids{bar.value("id").toString(),
                  roots.value("other").toMap().value("id").toString(),
                  roots.value("synced").toMap().value("id").toString(),
                  imported.value("id").toString(),
                  children[0].toMap().value("id").toString(),
                  children[1].toMap().value("id").toString()};
  // Three ids belong to the roots and three to imported nodes. Two equal ones would shrink the
  // list, so a size of 6 shows that they all differ.
  ids.removeDuplicates();
  EXPECT_EQ(ids.size(), 6) << ids.join(',').toStdString();
  // The bar's title is taken from the file and not written out here, so the check does not depend
  // on what Chromium calls it.
  EXPECT_EQ(jsonText(KCChrome().bookmarksObject().toList().value(0)),
            jsonText(folder(bar.value("name").toString(),
                            {folder("Imported", {folder("Folder A", {url("X", page(made(), "x"))}),
                                                 url("Y", page(made(), "y"))})})));
}

// ---- Restore while the program runs -------------------------------------------------------

struct RunningCase {
  const char* name;
  // Kept as a function pointer so that building the parameter list does not ask for a profile;
  // that happens only when a test runs.
  const MadeProfile& (*made)();
  const char* program;
  // Called with the test's home and a page address. Firefox uses only the address, Chromium both
  // and Thunderbird neither.
  QStringList (*arguments)(const QString& home, const QString& page);
  const char* folder;  // the profiles folder, in the home
  int browserType;     // -1: the mail program
  // A function because the path depends on the home and the profile of the running test, which do
  // not exist yet when the cases are listed.
  QString (*lock)();   // the lock the running program keeps
};

class RestoreWhileRunningTest : public RealProfileTest, public ::testing::WithParamInterface<RunningCase> {
 protected:
  void SetUp() override {
    KC_REQUIRE_REAL_PROFILE(GetParam().made());
    install(GetParam().made(), GetParam().folder, GetParam().folder);
    prepareSettingsRun();
  }
  // Backs the program's folder up into an item folder and returns that folder.
  QString backUp() {
    // The sign of browserType chooses the factory, here and in restore(), so that an item is
    // restored by the counterpart of the archiver that wrote it.
    auto archiver = GetParam().browserType < 0
                        ? KCBackupArchiverFactory::mailerArchiverForMailerTypes(1)
                        : KCBackupArchiverFactory::browserArchiverForBrowserTypes(GetParam().browserType);
    archiver->setRun(run);
    // A fatal assertion would not compile in a function that returns a value, so a failed backup
    // is recorded and the test goes on.
    EXPECT_TRUE(Succeeded(archiver->backup()));
    return archiver->basePath();
  }
  std::optional<Error> restore(const QString& item) {
    auto archiver = GetParam().browserType < 0
                        ? KCRestoreArchiverFactory::mailerArchiverForMailerTypes(1)
                        : KCRestoreArchiverFactory::browserArchiverForBrowserTypes(GetParam().browserType);
    archiver->setBasePath(item);
    const std::optional<Error> failure = archiver->restore();
    // Checked on success and on failure alike: the result noted in the context has to agree with
    // the returned error.
    EXPECT_EQ(archiver->context().resultType(), failure ? KCResultTypeFailure : KCResultTypeSuccess);
    return failure;
  }
  bool running() const {
    return GetParam().browserType < 0 ? KCApplication::isRunningMailer(1)
                                      : KCApplication::isRunningBrowser(GetParam().browserType);
  }
  // A file inside the profiles folder that the backup does not hold. After a restore its absence
  // shows that the folder was replaced, its presence that it was left alone.
  QString marker() const { return home.path(QString(GetParam().folder) + "/written-after-the-backup"); }
};

// The program is found by the lock on its profile, asked to quit and waited for; only then is
// its folder replaced.
TEST_P(RestoreWhileRunningTest, TheProgramIsQuitBeforeItsProfileIsReplaced) {
  const RunningCase& c = GetParam();
  // The backup has to come before the marker and before the program starts, so that the item
  // contains neither the marker nor a lock of this run.
  const QString item = backUp();
  home.writeFile(QDir(home.path("")).relativeFilePath(marker()), "later");
  testing::RunningProgram program(home.path(""), *testing::findProgram(c.program),
                                  c.arguments(home.path(""), page(c.made(), "running")));
  // The copied profile may hold a stale lock of the run that made it; the new one names this run.
  ASSERT_TRUE(program.waitUntil(
      [&] { return QFileInfo(c.lock()).symLinkTarget().endsWith(QString::number(program.pid())); },
      kRunLimit));
  // Makes sure that the program is recognised as running; otherwise the restore could succeed
  // without having had to quit anything.
  EXPECT_TRUE(running());

  ASSERT_TRUE(Succeeded(restore(item)));
  // The restore waited for the program's process to end; this test's own handle of it learns
  // that a moment later, when it reaps the process.
  EXPECT_TRUE(program.waitUntil([&] { return program.hasExited(); }, kRunLimit));
  // Had the item only been merged into the folder, the marker would still be there.
  EXPECT_FALSE(QFileInfo::exists(marker()));
  EXPECT_FALSE(running());
}

// A program that will not quit keeps its profile: the item fails and nothing is replaced.
TEST_P(RestoreWhileRunningTest, AProgramThatWillNotQuitKeepsItsProfile) {
  const RunningCase& c = GetParam();
  const QString item = backUp();
  home.writeFile(QDir(home.path("")).relativeFilePath(marker()), "later");
  // No real program is started here. The list of running programs is replaced by a fake with one
  // entry that cannot be ended, which makes the refusal repeatable.
  auto running = std::make_shared<testing::FakeRunningApplications>();
  const char* bundleId = c.browserType == 1   ? kKCFirefoxBundleId
                         : c.browserType == 2 ? kKCChromiumBundleId
                                              : kKCThunderbirdBundleId;
  running->start(bundleId, 10, testing::FakeRunningApplications::Behaviour::Unkillable);
  RunningApplications::setShared(running);
  EXPECT_FALSE(Succeeded(restore(item)));
  // The list is shared by the whole process, so the fake is taken out at once, before the last
  // check, and does not reach later tests.
  RunningApplications::setShared(nullptr);
  EXPECT_TRUE(QFileInfo::exists(marker()));
}

// Firefox and Thunderbird keep their lock inside the profile, Chromium keeps one for its whole
// folder; the lock paths therefore start from different places.
INSTANTIATE_TEST_SUITE_P(
    Programs, RestoreWhileRunningTest,
    ::testing::Values(
        RunningCase{"Firefox", &testing::firefoxProfile, "firefox-esr",
                    [](const QString&, const QString& url) {
                      return QStringList{"--headless", url};
                    },
                    ".config/mozilla/firefox", 1, [] { return KCManager::firefoxProfilesPath() + "/lock"; }},
        RunningCase{
            "Chromium", &testing::chromiumProfile, "chromium",
            [](const QString& home, const QString& url) { return testing::chromiumArguments(home) << url; },
            ".config/chromium", 2, [] { return KCManager::chromePreferencesPath() + "/SingletonLock"; }},
        RunningCase{"Thunderbird", &testing::thunderbirdProfile, "thunderbird",
                    [](const QString&, const QString&) { return QStringList{"--headless"}; }, ".thunderbird",
                    -1, [] { return KCManager::thunderbirdProfilesPath() + "/lock"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Thunderbird ------------------------------------------------------------------------------

TEST_F(RealProfileTest, ThunderbirdsProfileInUseIsFoundBesideTheUnusedDefault) {
  KC_REQUIRE_REAL_PROFILE(testing::thunderbirdProfile());
  install(testing::thunderbirdProfile(), ".thunderbird", ".thunderbird");
  // Thunderbird's profile in use ends in ".default-default", where Firefox's ends in
  // ".default-esr". Each of the two filters has to match exactly one folder, or the test would not
  // show that a choice was made.
  const QStringList used = QDir(home.path(".thunderbird")).entryList({"*.default-default"}, QDir::Dirs);
  ASSERT_EQ(used.size(), 1);
  ASSERT_EQ(QDir(home.path(".thunderbird")).entryList({"*.default"}, QDir::Dirs).size(), 1);
  EXPECT_EQ(KCManager::thunderbirdProfilesPath(), home.path(".thunderbird/" + used[0]));
  EXPECT_TRUE(KCThunderbird::create());
}

// The POP3 account Thunderbird wrote into prefs.js, and the messages it fetched into the
// account's Inbox, as the mail exporters write them.
TEST_F(RealProfileTest, ThunderbirdsPopAccountAndFetchedMessagesAreExported) {
  prepareSettingsRun();
  const MadeProfile& made = testing::thunderbirdProfile();
  KC_REQUIRE_REAL_PROFILE(made);
  install(made, ".thunderbird", ".thunderbird");
  // Exports one item and returns the list below the key. A failed export or an unreadable file is
  // recorded here and also yields an empty value, so the comparison at the call fails too.
  const auto exported = [this](KCSettingType type, const QString& key) {
    auto exporter = KCExporterFactory::mailerExporterForSettingType(type, 1);
    exporter->setRun(run);
    EXPECT_TRUE(Succeeded(exporter->exportItem())) << exporter->context().errorString().toStdString();
    QFile file(QDir(exporter->basePath()).filePath("export.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).toVariant().toMap().value(key);
  };

  // The local folders have no identity and give no record.
  EXPECT_EQ(jsonText(exported(KCSettingTypeMailAccount, "account")),
            jsonText(QVariantList{QVariantMap{{"account_name", "bob.login"},
                                              {"mail_address", "bob@example.com"},
                                              {"pop_server", "127.0.0.1"},
                                              {"pop_port", QString::number(made.mailPort)},
                                              {"smtp_server", "127.0.0.1"},
                                              {"smtp_port", "587"}}}));

  struct Message {
    const char* subject;
    const char* sender;
    const char* date;  // without a Received header Thunderbird takes it as the received date too
  };
  // The second message has letters outside ASCII in its subject and sender, which must come
  // through unchanged. The third has a bare address without a name.
  const Message messages[]{
      {"Loopback one", "Alice Sender <alice@example.com>", "2026-01-01T10:00:00+0000"},
      {"Grüße aus Köln", "Jörg Müller <joerg@example.com>", "2026-01-02T10:30:00+0000"},
      {"Loopback three", "dave@example.com", "2026-01-03T12:45:00+0000"},
  };
  QVariantList expected;
  for (const Message& m : messages)
    expected << QVariantMap{{"subject", QString::fromUtf8(m.subject)},
                            {"sender", QString::fromUtf8(m.sender)},
                            {"sent_date", m.date},
                            {"received_date", m.date}};
  // The comparison includes the order, so the summaries have to come out in the order of the list
  // above.
  EXPECT_EQ(jsonText(exported(KCSettingTypeMailSummary, "summary")), jsonText(expected));
}

// The versions the tests ran with, for the report.
TEST(RealProgramVersions, Report) {
  // There is no expectation here, so a missing program does not fail the test. An empty home means
  // that there is no made profile, and the reason is printed in place of the version.
  for (const MadeProfile* made :
       {&testing::firefoxProfile(), &testing::chromiumProfile(), &testing::thunderbirdProfile()})
    std::printf("%s\n",
                qUtf8Printable(made->home.isEmpty() ? made->missing : made->home + ": " + made->version));
}

}  // namespace
}  // namespace kc

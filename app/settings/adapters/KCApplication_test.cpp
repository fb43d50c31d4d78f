/*
 * Exercises the application registry and the manager built on it against a temporary home folder
 * and a scripted set of running applications. Tests of installation, versions and listings write
 * files into that home and read them back through KCApplication. Tests of quitting and starting
 * put instances into running_, call the registry or the manager, and compare the requests that
 * running_ logged. Launches are queued, so a test that launches waits for the global queue before
 * it reads the log. Where the machine's own programs or desktop entries would change a result,
 * PATH or XDG_DATA_DIRS is replaced for the length of the test.
 */
#include "adapters/KCApplication.h"

#include <gtest/gtest.h>

#include "Dispatch.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "adapters/KCApplicationManager.h"
#include "core/ChromeInstallations.h"
#include "core/KCManager.h"
#include "testsupport/FakeRunningApplications.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

using testing::FakeRunningApplications;
using Behaviour = FakeRunningApplications::Behaviour;

// Gives each test its own home folder and its own set of running applications. The set is shared
// with RunningApplications, so the code under test and the assertions look at the same instances.
class KCApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override { RunningApplications::setShared(running_); }
  void TearDown() override {
    // Drain the queue before the shared set is taken away; a launch still waiting there would
    // otherwise run without it.
    Dispatch::waitForGlobalQueue();
    RunningApplications::setShared(nullptr);
  }
  // Writes info as the bundle's information list, creating the bundle by doing so, and returns the
  // bundle's full path. "Safari.app" becomes Applications/Safari.app/Contents/Info.plist in the
  // home.
  QString bundle(const QString& relative, const QVariantMap& info) {
    home_.writePlist("Applications/" + relative + "/Contents/Info.plist", info);
    return home_.path("Applications/" + relative);
  }

  testing::SettingsTestHome home_;
  std::shared_ptr<FakeRunningApplications> running_ = std::make_shared<FakeRunningApplications>();
};

TEST_F(KCApplicationTest, InstalledMeansTheDataFolderExists) {
  // An application bundle without a data folder: Chrome must still count as not installed below.
  bundle("Google Chrome.app", {{"CFBundleShortVersionString", "33.0"}});
  // The Firefox folder exists here, but a folder named abc.backup in it does not make Firefox
  // installed; q.default further down does.
  home_.makeDir(".mozilla/firefox/abc.backup");
  home_.makeDir("Library/Safari");
  home_.makeDir("Library/Mail");
  // A plain file with a profile's name; Thunderbird counts only once t.default exists as a folder.
  home_.writeFile(".thunderbird/x.default");
  home_.makeDir("Music/iTunes/iTunes Media");
  home_.makeDir("Documents/Microsoft ユーザー データ/Office 2011 Identities");

  EXPECT_FALSE(KCApplication::chromeInstalled());
  EXPECT_FALSE(KCApplication::firefoxInstalled());
  EXPECT_TRUE(KCApplication::safariInstalled());
  EXPECT_TRUE(KCApplication::mailInstalled());
  EXPECT_FALSE(KCApplication::thunderbirdInstalled());
  EXPECT_TRUE(KCApplication::iTunesInstalled());
  EXPECT_TRUE(KCApplication::outlookInstalled());
  EXPECT_EQ(KCApplication::installedBrowserTypes(), QList<int>{0});
  EXPECT_EQ(KCApplication::installedMailTypes(), QList<int>{0});
  EXPECT_EQ(KCApplication::itunesTargetPaths(), QStringList{home_.path("Music/iTunes/iTunes Media")});

  // The same home now gains the missing data folders, so the lists grow from type 0 alone to 0, 1,
  // 2 for browsers and 0, 1 for mail programs.
  home_.makeDir(".config/google-chrome");
  home_.makeDir(".mozilla/firefox/q.default");
  home_.makeDir(".thunderbird/t.default");
  EXPECT_EQ(KCApplication::installedBrowserTypes(), (QList<int>{0, 1, 2}));
  EXPECT_EQ(KCApplication::installedMailTypes(), (QList<int>{0, 1}));
  EXPECT_EQ(KCApplication::mailTargetPath(), home_.path("Library/Mail"));
  EXPECT_EQ(KCApplication::chromeTargetPath(), home_.path(".config/google-chrome"));
}

TEST_F(KCApplicationTest, TypeNamesAndTypesOutsideTheLists) {
  EXPECT_EQ(KCApplication::stringForBrowserType(2), "Chrome");
  EXPECT_EQ(KCApplication::stringForMailerType(1), "Thunderbird");
  // The first number past the browser list and the "none" value -1 both give a null string, not
  // merely an empty one.
  EXPECT_TRUE(KCApplication::stringForBrowserType(3).isNull());
  EXPECT_TRUE(KCApplication::stringForMailerType(-1).isNull());
  EXPECT_FALSE(KCApplication::terminateBrowser(3));
  EXPECT_FALSE(KCApplication::terminateMailer(2));
  EXPECT_FALSE(KCApplication::browserInstalledWithBrowserType(3));
  // Launching an unknown type must do nothing; waiting for the queue first makes sure that no late
  // request is missed by the check.
  KCApplication::launchBrowser(3);
  KCApplication::launchMailer(2);
  Dispatch::waitForGlobalQueue();
  EXPECT_TRUE(running_->requests().isEmpty());
}

TEST_F(KCApplicationTest, VersionsFromTheBundlesInformationList) {
  bundle("Safari.app", {{"CFBundleShortVersionString", "7.0.3"}});
  // This list exists but lacks the version key, which gives nullopt. Mail below has no list at
  // all, which gives the text "not found", so callers can tell the two apart.
  bundle("iTunes.app", {{"CFBundleName", "iTunes"}});
  EXPECT_EQ(KCApplication::safariVersion(), "7.0.3");
  EXPECT_EQ(KCApplication::itunesVersion(), std::nullopt);
  EXPECT_EQ(KCApplication::mailVersion(), "not found");
  EXPECT_EQ(KCApplication::appVersionAtPath(home_.path("nowhere.app")), "not found");
}

// Google Chrome and Chromium are two installations of one browser type: a backup visits each
// installed one under its own name; otherwise the one used last is current.
TEST_F(KCApplicationTest, ChromeAndChromiumAreTwoInstallations) {
  // With neither data folder present nothing is installed, yet the current name still falls back
  // to "Chrome".
  EXPECT_FALSE(KCApplication::chromeInstalled());
  EXPECT_EQ(KCApplication::chromeName(), "Chrome");

  home_.writeFile(".config/chromium/Local State", "{}");
  EXPECT_TRUE(KCApplication::chromeInstalled());
  EXPECT_EQ(KCApplication::chromeName(), "Chromium");
  EXPECT_EQ(KCApplication::chromeTargetPath(), home_.path(".config/chromium"));

  home_.writeFile(".config/google-chrome/Local State", "{}");
  // Dates Chromium's Local State one day ahead, so that it is clearly the later used of the two
  // whatever the file system's time resolution. The file has to be open for setFileTime(), and
  // ReadWrite keeps its content.
  QFile chromium(home_.path(".config/chromium/Local State"));
  ASSERT_TRUE(chromium.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      chromium.setFileTime(QDateTime::currentDateTimeUtc().addDays(1), QFileDevice::FileModificationTime));
  chromium.close();
  EXPECT_EQ(KCApplication::chromeName(), "Chromium");
  EXPECT_EQ(KCManager::chromePreferencesPath(), home_.path(".config/chromium"));

  // The visit goes to Google Chrome first although Chromium is current, and both name and path
  // follow the installation being visited.
  QStringList visited;
  KCApplication::forEachInstallation(
      2, [&] { visited << KCApplication::chromeName() + " " + KCApplication::chromeTargetPath(); });
  EXPECT_EQ(visited, (QStringList{"Chrome " + home_.path(".config/google-chrome"),
                                  "Chromium " + home_.path(".config/chromium")}));
  // Firefox has no data folder here, so the body is not run and the list stays at two entries.
  KCApplication::forEachInstallation(1, [&] { visited << "Firefox"; });
  EXPECT_EQ(visited.size(), 2);

  EXPECT_EQ(KCApplication::browserTypeForApplicationName("Chromium"), 2);
  EXPECT_EQ(KCApplication::browserTypeForApplicationName("Chrome"), 2);
  EXPECT_EQ(KCApplication::browserTypeForApplicationName("Firefox"), 1);
  EXPECT_EQ(KCApplication::browserTypeForApplicationName("Mail"), -1);
}

// The Linux programs keep their versions where they live: an application.ini beside the program
// on PATH, and Chromium's "Last Version" in its profile folder.
TEST_F(KCApplicationTest, VersionsOfTheLinuxPrograms) {
  // The program lies in opt/thunderbird and PATH holds only a link to it. The version file is
  // beside the link's target, not beside the link, so finding 153.1.0 requires following the link.
  const QString program = home_.writeFile("opt/thunderbird/thunderbird");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
  // The leading comment line and the Name key must be passed over to reach Version.
  home_.writeFile("opt/thunderbird/application.ini", "; comment\n[App]\nName=Thunderbird\nVersion=153.1.0\n");
  home_.makeDir("bin");
  QFile::link(program, home_.path("bin/thunderbird"));
  // The line break at the end must not become part of the version.
  home_.writeFile(".config/google-chrome/Last Version", "156.0.1.2\n");
  testing::ScopedEnv path("PATH", home_.path("bin").toStdString());

  EXPECT_EQ(KCApplication::thunderbirdVersion(), "153.1.0");
  EXPECT_EQ(KCApplication::chromeVersion(), "156.0.1.2");
}

TEST_F(KCApplicationTest, ApplicationListingFindsNestedBundles) {
  // Points the system's entries at a folder that does not exist, so that applications installed on
  // the machine cannot enter the listing.
  testing::ScopedEnv dataDirs("XDG_DATA_DIRS", home_.path("no-system-entries").toStdString());
  bundle("Utilities/Terminal.app", {{"CFBundleName", "Terminal"}, {"CFBundleShortVersionString", "2.4"}});
  bundle("Foo.APP", {{"CFBundleShortVersionString", "1"}});
  // Lies inside another bundle and must not be listed, because a bundle is not entered.
  bundle("Foo.APP/Contents/Helpers/Inner.app", {{"CFBundleName", "Inner"}});
  // A bundle without an information list: it appears among the paths but is left out of the
  // records.
  home_.makeDir("Applications/Broken.app");
  // Has the right ending but is a file, so it is no bundle.
  home_.writeFile("Applications/file.app");
  // If links were followed, Terminal.app would be found a second time below Linked.
  QFile::link(home_.path("Applications/Utilities"), home_.path("Applications/Linked"));

  const KCApplication registry;
  EXPECT_EQ(registry.applicationArrayForPath(home_.path("Applications")),
            (QStringList{home_.path("Applications/Broken.app"), home_.path("Applications/Foo.APP"),
                         home_.path("Applications/Utilities/Terminal.app")}));
  // Foo.APP has no CFBundleName and gets an empty name instead of being dropped.
  EXPECT_EQ(registry.applicationObject(),
            (QVariantList{
                QVariantMap{{"path", home_.path("Applications/Foo.APP")}, {"name", ""}, {"version", "1"}},
                QVariantMap{{"path", home_.path("Applications/Utilities/Terminal.app")},
                            {"name", "Terminal"},
                            {"version", "2.4"}},
            }));
}

// The desktop's own rules: the user's entry hides the system's of the same id, Hidden removes it,
// only applications are listed; a version comes from the package that installed the entry.
TEST_F(KCApplicationTest, ApplicationsOfTheDesktopEntries) {
  // %1 is the name and %2 the Hidden value. The Japanese name is there to show that the plain Name
  // key is the one reported.
  const QString entry = "[Desktop Entry]\nType=Application\nName=%1\nName[ja]=x\nHidden=%2\n";
  home_.writeFile(".local/share/applications/mine.desktop", entry.arg("Mine", "false").toUtf8());
  // The user's gone.desktop is hidden and shares its id with the system's visible one. Neither may
  // appear: the user's entry wins first, and then Hidden removes it.
  home_.writeFile(".local/share/applications/gone.desktop", entry.arg("Gone", "true").toUtf8());
  home_.writeFile("share/applications/gone.desktop", entry.arg("System gone", "false").toUtf8());
  // An entry in a subfolder is found as well.
  home_.writeFile("share/applications/kde/tool.desktop", entry.arg("Tool", "false").toUtf8());
  // Not of type Application, so it is left out.
  home_.writeFile("share/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");
  testing::ScopedEnv dataDirs("XDG_DATA_DIRS", home_.path("share").toStdString());

  // The user's entry comes before the system's. Both versions are empty, since these files were
  // written by the test and belong to no package.
  EXPECT_EQ(
      KCApplication().applicationObject(),
      (QVariantList{
          QVariantMap{{"path", home_.path(".local/share/applications/mine.desktop")},
                      {"name", "Mine"},
                      {"version", ""}},
          QVariantMap{
              {"path", home_.path("share/applications/kde/tool.desktop")}, {"name", "Tool"}, {"version", ""}},
      }));
}

TEST_F(KCApplicationTest, PackagedDesktopEntriesCarryThePackagesVersion) {
  const QString firefox = "/usr/share/applications/firefox-esr.desktop";
  // Needs a real package on the machine, because the version comes from the package that installed
  // the entry.
  if (!QFileInfo::exists(firefox)) GTEST_SKIP() << "firefox-esr is not installed";
  testing::ScopedEnv dataDirs("XDG_DATA_DIRS", "/usr/share");
  QVariantMap record;
  // If the entry is not listed, record stays empty and the name check below fails.
  for (const QVariant& item : KCApplication().applicationObject())
    if (item.toMap().value("path") == firefox) record = item.toMap();
  EXPECT_EQ(record.value("name"), "Firefox ESR");
  EXPECT_TRUE(record.value("version").toString().contains("esr"))
      << record.value("version").toString().toStdString();
}

TEST_F(KCApplicationTest, QuittingEndsEveryInstanceBeforeItReturns) {
  // Quitting something that does not run counts as success.
  EXPECT_TRUE(KCApplication::terminateFirefox());  // nothing runs

  running_->start(kKCFirefoxBundleId, 10);
  // Asking nicely is not enough for instances 11 and 12, whether the request is ignored or
  // refused; each is then forced. Instance 10 quits when asked and gets no force request.
  running_->start(kKCFirefoxBundleId, 11, Behaviour::IgnoresQuit);
  running_->start(kKCFirefoxBundleId, 12, Behaviour::RefusesQuit);
  EXPECT_TRUE(KCApplication::isRunningFirefox());
  EXPECT_TRUE(KCApplication::terminateBrowser(1));
  EXPECT_FALSE(KCApplication::isRunningFirefox());
  EXPECT_EQ(running_->requests(),
            (QStringList{"terminate 10", "terminate 11", "force 11", "terminate 12", "force 12"}));
}

TEST_F(KCApplicationTest, AnInstanceThatCannotBeEndedStopsTheQuit) {
  running_->start(kKCThunderbirdBundleId, 20, Behaviour::Unkillable);
  running_->start(kKCThunderbirdBundleId, 21);
  EXPECT_FALSE(KCApplication::terminateMailer(1));
  // Instance 20 survives even the forced end, so the quit fails there and instance 21 is never
  // asked.
  EXPECT_EQ(running_->requests(), (QStringList{"terminate 20", "force 20"}));
  EXPECT_TRUE(KCApplication::isRunningThunderbird());
}

TEST_F(KCApplicationTest, ManagerStartsAgainOnlyWhatItQuit) {
  // A manager that found nothing running reports success, remembers nothing and therefore launches
  // nothing.
  KCApplicationManager idle;
  EXPECT_TRUE(idle.terminateApplications());
  EXPECT_TRUE(idle.browsers().isEmpty());
  EXPECT_TRUE(idle.mailers().isEmpty());
  EXPECT_FALSE(idle.itunesFlag());
  idle.launchApplications();
  Dispatch::waitForGlobalQueue();
  EXPECT_TRUE(running_->requests().isEmpty());

  running_->start(kKCChromeBundleId, 30);
  running_->start(kKCFirefoxBundleId, 31);
  running_->start(kKCThunderbirdBundleId, 32);
  KCApplicationManager manager;
  EXPECT_TRUE(manager.terminateApplications());
  // The order is that of the supported types, not of the starts above: Chrome was started first
  // but is type 2, after Firefox.
  EXPECT_EQ(manager.browsers(), (QList<int>{1, 2}));
  EXPECT_EQ(manager.mailers(), QList<int>{1});
  manager.launchApplications();
  Dispatch::waitForGlobalQueue();
  EXPECT_TRUE(manager.browsers().isEmpty());
  // The log also holds the quit requests, so only the launches are kept. Their order is not
  // checked, since they run on the global queue.
  const QStringList launched = running_->requests().filter("launch");
  EXPECT_EQ(launched.size(), 3);
  for (const char* id : {kKCFirefoxBundleId, kKCChromeBundleId, kKCThunderbirdBundleId})
    EXPECT_TRUE(launched.contains(QStringLiteral("launch ") + id)) << id;
}

// Google Chrome and Chromium are each looked for; each one that ran is quit and started again, and
// only those.
TEST_F(KCApplicationTest, ChromeAndChromiumAreEachQuitAndStartedAgainOnTheirOwn) {
  // running lists the bundle identifiers to start, and quit the installation names expected, in
  // the order they are quit.
  struct Case {
    const char* name;
    QList<const char*> running;
    QStringList quit;
  };
  const Case cases[] = {
      {"Chromium alone", {kKCChromiumBundleId}, {"Chromium"}},
      {"Chrome alone", {kKCChromeBundleId}, {"Chrome"}},
      {"both", {kKCChromiumBundleId, kKCChromeBundleId}, {"Chrome", "Chromium"}},
  };
  qint64 pid = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh set for each case, so that requests logged by the case before do not count.
    running_ = std::make_shared<FakeRunningApplications>();
    RunningApplications::setShared(running_);
    for (const char* id : c.running) running_->start(id, pid++);
    KCApplicationManager manager;
    EXPECT_TRUE(manager.terminateBrowsers());
    // One entry even when both installations were quit; their names are kept in
    // chromeInstallations().
    EXPECT_EQ(manager.browsers(), QList<int>{2});
    EXPECT_EQ(manager.chromeInstallations(), c.quit);
    manager.launchBrowsers();
    Dispatch::waitForGlobalQueue();
    QStringList launched = running_->requests().filter("launch");
    QStringList expected;
    for (const char* id : c.running) expected << QStringLiteral("launch ") + id;
    // Both lists are sorted because queued launches may be logged in either order.
    launched.sort();
    expected.sort();
    EXPECT_EQ(launched, expected);
  }
}

// Where a Chrome or a Chromium item goes: the installation of its name when that one is installed
// or its program is here (on PATH or by its desktop entry), else the only program here, else the
// installed one.
TEST_F(KCApplicationTest, AChromeKindItemGoesToTheFolderOfTheProgramHere) {
  struct Case {
    const char* name;
    QStringList commands;     // put on PATH
    QString desktopEntry;     // put in the desktop's applications folder
    QStringList dataFolders;  // made in the home
    QString appName;          // the item's
    QString expected;         // the folder, in the home
  };
  const Case cases[] = {
      {"Chromium never opened", {"chromium"}, "", {}, "Chromium", ".config/chromium"},
      {"a Chrome item, only Chromium here", {"chromium"}, "", {}, "Chrome", ".config/chromium"},
      {"only Chromium's desktop entry", {}, "chromium.desktop", {}, "Chrome", ".config/chromium"},
      {"both here, a Chrome item", {"chromium", "google-chrome"}, "", {}, "Chrome", ".config/google-chrome"},
      {"both here, Chrome's opened, a Chromium item",
       {"chromium", "google-chrome-stable"},
       "",
       {".config/google-chrome"},
       "Chromium",
       ".config/chromium"},
      {"Chromium's folder without its program",
       {"google-chrome"},
       "",
       {".config/chromium"},
       "Chromium",
       ".config/chromium"},
      {"nothing here", {}, "", {}, "Chromium", ".config/google-chrome"},
  };
  // All cases share one home, while the program and entry folders are new each time. With PATH and
  // XDG_DATA_DIRS pointing at those, only what the case names can be found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir bin;
    const testing::TempDir share;
    const testing::ScopedEnv path("PATH", bin.str());
    const testing::ScopedEnv dataDirs("XDG_DATA_DIRS", share.str());
    for (const QString& command : c.commands) {
      QFile program(QDir(QString::fromStdString(bin.str())).filePath(command));
      ASSERT_TRUE(program.open(QIODevice::WriteOnly));
      // An empty file is enough here, as long as it is marked executable.
      program.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    if (!c.desktopEntry.isEmpty()) {
      QDir().mkpath(QString::fromStdString(share.str()) + "/applications");
      QFile entry(QString::fromStdString(share.str()) + "/applications/" + c.desktopEntry);
      ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
      entry.write("[Desktop Entry]\nType=Application\nName=Browser\nExec=browser\n");
    }
    // Data folders left by an earlier case would make an installation count as installed, so both
    // are removed before this case's own are made.
    for (const char* folder : {".config/chromium", ".config/google-chrome"})
      QDir(home_.path(folder)).removeRecursively();
    for (const QString& folder : c.dataFolders) home_.makeDir(folder);

    // Only the folder's path is compared; it need not exist. In the first case .config/chromium is
    // chosen although just the program is there.
    EXPECT_EQ(ChromeInstallations::forApplication(c.appName).folder, home_.path(c.expected));
  }
}

TEST_F(KCApplicationTest, ALaunchIsDroppedWhileTheOldInstanceStillRuns) {
  // This instance never goes away, so the launch waits out its steps and is then dropped without a
  // request.
  running_->start(kKCChromeBundleId, 40, Behaviour::Unkillable);
  KCApplication::launchChrome();
  KCApplication::launchOutlook();  // not in the launch table
  Dispatch::waitForGlobalQueue();
  EXPECT_TRUE(running_->requests().isEmpty());
}

}  // namespace
}  // namespace kc

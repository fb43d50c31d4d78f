/*
 * Finds the data folders and versions of the supported applications, tells which are installed or
 * running, and stops or starts them. Folders begin at the roots KCManager gives, versions come
 * from a bundle's property list or from ProgramVersions, and running, stopping and starting go by
 * bundle identifier. The methods that take a type number pass the call on to the method of that
 * application. Answers about Chrome depend on the installation current in ChromeInstallations, so
 * work on several installations goes through forEachInstallation.
 */
#include "adapters/KCApplication.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "Dispatch.h"
#include "Paths.h"
#include "Plist.h"
#include "adapters/DesktopEntries.h"
#include "adapters/KCRunningApplicationExtensions.h"
#include "adapters/ProgramVersions.h"
#include "adapters/RunningApplications.h"
#include "core/ChromeInstallations.h"
#include "core/KCManager.h"

namespace kc {
namespace {

// An empty path, as under() gives for an empty root, counts as not there.
bool isDirectory(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

QString under(const QString& root, const QStringList& components) {
  // Without this check an empty root would turn {"Music", "iTunes"} into "/Music/iTunes", a path
  // from the top of the file system.
  if (root.isEmpty()) return QStringLiteral("");
  return Paths::resolveCaseInsensitive(QDir::cleanPath(root + u'/' + components.join(u'/')));
}

// A "/Applications/..." path of the table, below the applications root in use.
QString applicationPath(const char* appPath) {
  // The prefix is cut by its length and not compared, so appPath must begin with "/Applications".
  // With the root "/mnt/apps", "/Applications/Mail.app" becomes "/mnt/apps/Mail.app".
  const QString path = QString::fromUtf8(appPath);
  return QDir::cleanPath(KCManager::roots().applications + path.mid(QStringLiteral("/Applications").size()));
}

// Bundles normally spell this "Contents/Info.plist"; the lower-case form relies on the lookup that
// ignores case.
QString infoPlistPath(const QString& bundlePath) {
  return Paths::resolveCaseInsensitive(QDir(bundlePath).filePath(QStringLiteral("contents/info.plist")));
}

// Only the keys are used below, as the list of what may be started; the paths are not read. An
// identifier outside the table is waited for but not started.
const QMap<QString, QString>& launchTable() {
  static const QMap<QString, QString> table{
      {kKCSafariBundleId, kKCSafariAppPath},     {kKCChromeBundleId, kKCChromeAppPath},
      {kKCChromiumBundleId, kKCChromiumAppPath}, {kKCFirefoxBundleId, kKCFirefoxAppPath},
      {kKCMailBundleId, kKCMailAppPath},         {kKCThunderbirdBundleId, kKCThunderbirdAppPath},
      {kKCiTunesBundleId, kKCiTunesAppPath},
  };
  return table;
}

// Gives an empty version the same words appVersionAtPath uses for a missing bundle. The versions
// passed through here are thus never nullopt.
QString orNotFound(const QString& version) {
  return version.isEmpty() ? QStringLiteral("not found") : version;
}

// Ten steps of 100 ms: a launch waits about one second at most for the running program to go.
constexpr auto kLaunchWaitStep = std::chrono::milliseconds(100);
constexpr int kLaunchWaitSteps = 10;

}  // namespace

// These paths lead to the applications' data, not to the programs. They are worked out anew on
// each call and so follow what KCManager gives at that moment.
QString KCApplication::safariTargetPath() { return under(KCManager::userLibraryPath(), {"Safari"}); }
QString KCApplication::firefoxTargetPath() { return KCManager::firefoxProfilesFolder(); }
QString KCApplication::chromeTargetPath() { return KCManager::chromePreferencesPath(); }
QString KCApplication::mailTargetPath() { return under(KCManager::userLibraryPath(), {"Mail"}); }
QString KCApplication::thunderbirdTargetPath() { return KCManager::roots().thunderbird; }

QString KCApplication::outlookTargetPath() {
  return under(KCManager::roots().documents, {"Microsoft ユーザー データ", "Office 2011 Identities"});
}

QString KCApplication::itunesTagretRootPath() { return under(KCManager::roots().home, {"Music", "iTunes"}); }

QString KCApplication::itunesDeviceBackupPath() {
  return under(KCManager::userLibraryPath(), {"Application Support", "MobileSync", "Backup"});
}

QStringList KCApplication::itunesTargetPaths() {
  const QDir folder(itunesTagretRootPath());
  QStringList paths;
  if (folder.path().isEmpty()) return paths;
  // Lists direct subfolders only, hidden ones included, in name order. Symbolic links are left
  // out, so a linked folder does not appear as a target.
  for (const QFileInfo& entry :
       folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
    paths << entry.filePath();
  return paths;
}

// Apart from Chrome, which asks ChromeInstallations, installed means that the data folder exists.
// The program itself is not looked for, so data left by a removed application still counts.
bool KCApplication::safariInstalled() { return isDirectory(safariTargetPath()); }
bool KCApplication::chromeInstalled() { return !ChromeInstallations::installed().isEmpty(); }
bool KCApplication::firefoxInstalled() { return isDirectory(KCManager::firefoxProfilesPath()); }
bool KCApplication::mailInstalled() { return isDirectory(mailTargetPath()); }
bool KCApplication::thunderbirdInstalled() { return isDirectory(KCManager::thunderbirdProfilesPath()); }
bool KCApplication::outlookInstalled() { return isDirectory(outlookTargetPath()); }
bool KCApplication::iTunesInstalled() { return isDirectory(itunesTagretRootPath()); }

// These keys are the type numbers in the switches below; a new browser needs a number here and a
// case in each of those.
const QMap<int, QString>& KCApplication::supportedBrowsers() {
  static const QMap<int, QString> browsers{{0, "Safari"}, {1, "Firefox"}, {2, "Chrome"}};
  return browsers;
}

// Numbered apart from the browsers: 0 is Mail here but Safari there, so a type number means
// nothing without knowing which table it belongs to.
const QMap<int, QString>& KCApplication::supportedMailers() {
  static const QMap<int, QString> mailers{{0, "Mail"}, {1, "Thunderbird"}};
  return mailers;
}

QString KCApplication::chromeName() { return ChromeInstallations::current().name; }

QString KCApplication::chromeBundleIdentifier() {
  // Any name but "Chromium", an empty one included, gives the Chrome identifier.
  return QLatin1String(chromeName() == QLatin1String("Chromium") ? kKCChromiumBundleId : kKCChromeBundleId);
}

int KCApplication::browserTypeForApplicationName(const QString& name) {
  // Chromium shares type 2 with Chrome but has no entry in the table, so the search below would
  // miss it and return -1. Names are compared exactly; "chrome" gives -1.
  if (name == QLatin1String("Chromium")) return 2;
  for (auto it = supportedBrowsers().cbegin(); it != supportedBrowsers().cend(); ++it)
    if (it.value() == name) return it.key();
  return -1;
}

void KCApplication::forEachInstallation(int type, const std::function<void()>& body) {
  // The other browsers count as one installation, so body runs once or, when the browser is not
  // installed, not at all. An unknown type is not installed either.
  if (type != 2) {
    if (browserInstalledWithBrowserType(type)) body();
    return;
  }
  for (const ChromeInstallation& installation : ChromeInstallations::installed()) {
    // The named object lives to the end of each pass and so covers body(). An unnamed temporary
    // would be gone before body() ran.
    const ChromeInstallations::Selection selection(installation);
    body();
  }
}

QList<int> KCApplication::supportedBrowserTypes() { return supportedBrowsers().keys(); }
QList<int> KCApplication::supportedMailerTypes() { return supportedMailers().keys(); }
// An unknown type gives a null string, as does stringForMailerType.
QString KCApplication::stringForBrowserType(int type) { return supportedBrowsers().value(type); }
QString KCApplication::stringForMailerType(int type) { return supportedMailers().value(type); }

bool KCApplication::browserInstalledWithBrowserType(int type) {
  switch (type) {
    case 0:
      return safariInstalled();
    case 1:
      return firefoxInstalled();
    case 2:
      return chromeInstalled();
    default:
      return false;
  }
}

bool KCApplication::mailerInstalledWithMailerType(int type) {
  switch (type) {
    case 0:
      return mailInstalled();
    case 1:
      return thunderbirdInstalled();
    default:
      return false;
  }
}

// The types come in ascending order, as the keys of the table do.
QList<int> KCApplication::installedBrowserTypes() {
  QList<int> types;
  for (int type : supportedBrowserTypes())
    if (browserInstalledWithBrowserType(type)) types << type;
  return types;
}

QList<int> KCApplication::installedMailTypes() {
  QList<int> types;
  for (int type : supportedMailerTypes())
    if (mailerInstalledWithMailerType(type)) types << type;
  return types;
}

std::optional<QString> KCApplication::appVersionAtPath(const QString& path) {
  const QString info = infoPlistPath(path);
  // There are three outcomes: "not found" when the property list does not exist, nullopt when it
  // exists but yields no version, and otherwise the version text. Callers must tell nullopt from
  // "not found".
  if (!QFileInfo::exists(info)) return QStringLiteral("not found");
  const QVariant version = Plist::readFile(info).toMap().value(QStringLiteral("CFBundleShortVersionString"));
  if (!version.isValid()) return std::nullopt;
  return version.toString();
}

std::optional<QString> KCApplication::addressBookVersion() {
  return appVersionAtPath(applicationPath(kKCAddressBookAppPath));
}
std::optional<QString> KCApplication::safariVersion() {
  return appVersionAtPath(applicationPath(kKCSafariAppPath));
}
std::optional<QString> KCApplication::mailVersion() {
  return appVersionAtPath(applicationPath(kKCMailAppPath));
}
std::optional<QString> KCApplication::itunesVersion() {
  return appVersionAtPath(applicationPath(kKCiTunesAppPath));
}
std::optional<QString> KCApplication::chromeVersion() {
  // Fetched once, so that the folder and the package belong to the same installation.
  const ChromeInstallation installation = ChromeInstallations::current();
  return orNotFound(ProgramVersions::chromeVersion(installation.folder, installation.package));
}
std::optional<QString> KCApplication::firefoxVersion() {
  // Firefox comes as either of these two packages, depending on the distribution.
  return orNotFound(
      ProgramVersions::mozillaVersion({QStringLiteral("firefox-esr"), QStringLiteral("firefox")}));
}
std::optional<QString> KCApplication::thunderbirdVersion() {
  return orNotFound(ProgramVersions::mozillaVersion({QStringLiteral("thunderbird")}));
}
std::optional<QString> KCApplication::outlookVersion() {
  return appVersionAtPath(applicationPath(kKCOutlookAppPath));
}

using KCExtensions::isRunningApplicationsWithBundleIdentifier;
using KCExtensions::terminateRunningApplicationsWithBundleIdentifier;

bool KCApplication::isRunningAddressBook() {
  return isRunningApplicationsWithBundleIdentifier(kKCAddressBookBundleId);
}
bool KCApplication::isRunningSafari() { return isRunningApplicationsWithBundleIdentifier(kKCSafariBundleId); }
// The identifier is looked up on each call, so inside forEachInstallation this asks about Chrome
// or Chromium as the pass requires.
bool KCApplication::isRunningChrome() {
  return isRunningApplicationsWithBundleIdentifier(chromeBundleIdentifier());
}
bool KCApplication::isRunningFirefox() {
  return isRunningApplicationsWithBundleIdentifier(kKCFirefoxBundleId);
}
bool KCApplication::isRunningMail() { return isRunningApplicationsWithBundleIdentifier(kKCMailBundleId); }
bool KCApplication::isRunningThunderbird() {
  return isRunningApplicationsWithBundleIdentifier(kKCThunderbirdBundleId);
}
bool KCApplication::isRunningOutlook() {
  return isRunningApplicationsWithBundleIdentifier(kKCOutlookBundleId);
}
bool KCApplication::isRunningiTunes() { return isRunningApplicationsWithBundleIdentifier(kKCiTunesBundleId); }

bool KCApplication::isRunningBrowser(int type) {
  switch (type) {
    case 0:
      return isRunningSafari();
    case 1:
      return isRunningFirefox();
    case 2:
      return isRunningChrome();
    default:
      return false;
  }
}

bool KCApplication::isRunningMailer(int type) {
  switch (type) {
    case 0:
      return isRunningMail();
    case 1:
      return isRunningThunderbird();
    default:
      return false;
  }
}

bool KCApplication::terminateAddressBook() {
  return terminateRunningApplicationsWithBundleIdentifier(kKCAddressBookBundleId);
}
bool KCApplication::terminateSafari() {
  return terminateRunningApplicationsWithBundleIdentifier(kKCSafariBundleId);
}
// Only the identifier of the current installation is used; with Chromium current, a running Chrome
// is not asked to quit.
bool KCApplication::terminateChrome() {
  return terminateRunningApplicationsWithBundleIdentifier(chromeBundleIdentifier());
}
bool KCApplication::terminateFirefox() {
  return terminateRunningApplicationsWithBundleIdentifier(kKCFirefoxBundleId);
}
bool KCApplication::terminateMail() {
  return terminateRunningApplicationsWithBundleIdentifier(kKCMailBundleId);
}
bool KCApplication::terminateThunderbird() {
  return terminateRunningApplicationsWithBundleIdentifier(kKCThunderbirdBundleId);
}
bool KCApplication::terminateOutlook() {
  return terminateRunningApplicationsWithBundleIdentifier(kKCOutlookBundleId);
}
bool KCApplication::terminateiTunes() {
  return terminateRunningApplicationsWithBundleIdentifier(kKCiTunesBundleId);
}

// An unknown type stops nothing and returns false.
bool KCApplication::terminateBrowser(int type) {
  switch (type) {
    case 0:
      return terminateSafari();
    case 1:
      return terminateFirefox();
    case 2:
      return terminateChrome();
    default:
      return false;
  }
}

bool KCApplication::terminateMailer(int type) {
  switch (type) {
    case 0:
      return terminateMail();
    case 1:
      return terminateThunderbird();
    default:
      return false;
  }
}

void KCApplication::launchApplicationWithBundleIdentifier(const QString& bundleIdentifier) {
  // The wait runs in the dispatched task and its outcome is not reported to the caller. The
  // identifier is captured by copy because the task may outlive the caller's string.
  Dispatch::async([bundleIdentifier] {
    bool gone = false;
    // Sleeps before each check, so even a program that is already gone starts no sooner than 100
    // ms after the task begins. The loop ends at the first check that finds it gone.
    for (int step = 0; step < kLaunchWaitSteps && !gone; ++step) {
      std::this_thread::sleep_for(kLaunchWaitStep);
      gone = !isRunningApplicationsWithBundleIdentifier(bundleIdentifier);
    }
    // If the program still runs after the tenth check, gone is false and nothing is started, so no
    // second copy is launched beside one that did not quit.
    if (gone && launchTable().contains(bundleIdentifier))
      RunningApplications::shared()->launchApplication(bundleIdentifier);
  });
}

void KCApplication::launchAddressBook() { launchApplicationWithBundleIdentifier(kKCAddressBookBundleId); }
void KCApplication::launchSafari() { launchApplicationWithBundleIdentifier(kKCSafariBundleId); }
// The identifier is settled here, before the wait begins, so a later change of the current Chrome
// installation does not alter what is started.
void KCApplication::launchChrome() { launchApplicationWithBundleIdentifier(chromeBundleIdentifier()); }
void KCApplication::launchFirefox() { launchApplicationWithBundleIdentifier(kKCFirefoxBundleId); }
void KCApplication::launchMail() { launchApplicationWithBundleIdentifier(kKCMailBundleId); }
void KCApplication::launchThunderbird() { launchApplicationWithBundleIdentifier(kKCThunderbirdBundleId); }
void KCApplication::launchOutlook() { launchApplicationWithBundleIdentifier(kKCOutlookBundleId); }
void KCApplication::launchiTunes() { launchApplicationWithBundleIdentifier(kKCiTunesBundleId); }

// An unknown type starts nothing, and the caller is not told.
void KCApplication::launchBrowser(int type) {
  switch (type) {
    case 2:
      return launchChrome();
    case 1:
      return launchFirefox();
    case 0:
      return launchSafari();
    default:
      return;
  }
}

void KCApplication::launchMailer(int type) {
  switch (type) {
    case 1:
      return launchThunderbird();
    case 0:
      return launchMail();
    default:
      return;
  }
}

QStringList KCApplication::applicationArrayForPath(const QString& path) const {
  QStringList bundles;
  const QDir folder(path);
  // Leaving out symbolic links keeps the recursion from circling through a link to a parent
  // folder. A folder that does not exist gives an empty list, which ends that branch.
  for (const QFileInfo& entry : folder.entryInfoList(
           QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
    // A bundle is listed and not searched further, so programs nested inside it do not appear. A
    // plain folder is searched: "Utilities/Terminal.app" is found by way of "Utilities". The
    // ending is compared without regard to case.
    if (entry.fileName().toLower().endsWith(QLatin1String(".app")))
      bundles << entry.filePath();
    else
      bundles << applicationArrayForPath(entry.filePath());
  }
  return bundles;
}

QVariantList KCApplication::applicationObject() const {
  QVariantList records;
  for (const QString& bundle : applicationArrayForPath(KCManager::roots().applications)) {
    const QVariant info = Plist::readFile(infoPlistPath(bundle));
    // A bundle whose property list does not read as a map is left out altogether, while one that
    // merely lacks a name or version stays with an empty text for it.
    if (info.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap map = info.toMap();
    records << QVariantMap{
        {"path", bundle},
        {"name", map.value(QStringLiteral("CFBundleName"), QStringLiteral("")).toString()},
        {"version", map.value(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("")).toString()},
    };
  }
  // The desktop entries follow the bundles with the same three keys, so a reader can treat the
  // list as one. Nothing is merged: an application found both ways appears twice.
  return records + DesktopEntries::applicationRecords();
}

}  // namespace kc

// The registry of the applications whose data the settings module backs up and restores: the
// browsers (0 Safari, 1 Firefox, 2 Chrome) and mail programs (0 Mail, 1 Thunderbird) with their
// type numbers (-1 is none), whether each is installed, where its data lives, its version,
// whether it runs, quitting it and starting it again; and the listing of the application
// bundles installed for the "application" setting type.
//
// "Installed" means the application's data folder exists (KCManager's roots say where); the
// application itself plays no part. Versions are read from a bundle's contents/info.plist
// (matched without regard to case). Applications that have no Linux counterpart never run, and
// launching them does nothing.
//
// Thread safety: every function is callable from any thread; the tables are built once. A
// launch runs on the global queue.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

namespace kc {

inline constexpr const char* kKCAddressBookBundleId = "com.apple.AddressBook";
inline constexpr const char* kKCAddressBookAppPath = "/Applications/Contacts.app";
inline constexpr const char* kKCSafariBundleId = "com.apple.Safari";
inline constexpr const char* kKCSafariAppPath = "/Applications/Safari.app";
inline constexpr const char* kKCFirefoxBundleId = "org.mozilla.firefox";
inline constexpr const char* kKCFirefoxAppPath = "/Applications/Firefox.app";
inline constexpr const char* kKCChromeBundleId = "com.google.Chrome";
inline constexpr const char* kKCChromeAppPath = "/Applications/Google Chrome.app";
inline constexpr const char* kKCChromiumBundleId = "org.chromium.Chromium";
inline constexpr const char* kKCChromiumAppPath = "/Applications/Chromium.app";
inline constexpr const char* kKCMailBundleId = "com.apple.mail";
inline constexpr const char* kKCMailAppPath = "/Applications/Mail.app";
inline constexpr const char* kKCThunderbirdBundleId = "org.mozilla.thunderbird";
inline constexpr const char* kKCThunderbirdAppPath = "/Applications/Thunderbird.app";
inline constexpr const char* kKCOutlookBundleId = "com.microsoft.Outlook";
inline constexpr const char* kKCOutlookAppPath = "/Applications/Microsoft Office 2011/Microsoft Outlook.app";
inline constexpr const char* kKCiTunesBundleId = "com.apple.iTunes";
inline constexpr const char* kKCiTunesAppPath = "/Applications/iTunes.app";

class KCApplication {
 public:
  // Data folders.
  static QString safariTargetPath();
  static QString firefoxTargetPath();
  static QString chromeTargetPath();
  static QString mailTargetPath();
  static QString thunderbirdTargetPath();
  static QString outlookTargetPath();
  static QString itunesTagretRootPath();
  // Where iTunes keeps the device backups: {user library}/Application Support/MobileSync/Backup.
  static QString itunesDeviceBackupPath();
  // The folders directly inside the iTunes folder; empty when it cannot be read.
  static QStringList itunesTargetPaths();

  static bool safariInstalled();
  static bool chromeInstalled();
  static bool firefoxInstalled();
  static bool mailInstalled();
  static bool thunderbirdInstalled();
  static bool outlookInstalled();
  static bool iTunesInstalled();

  static const QMap<int, QString>& supportedBrowsers();
  static const QMap<int, QString>& supportedMailers();
  static QList<int> supportedBrowserTypes();
  static QList<int> supportedMailerTypes();
  // Null for a type outside the list.
  static QString stringForBrowserType(int type);
  static QString stringForMailerType(int type);
  static bool browserInstalledWithBrowserType(int type);
  // The Chrome kind has two installations, Google Chrome and Chromium (ChromeInstallations.h):
  // the current one's name ("Chrome" or "Chromium"), the browser type of an item's application
  // name (-1 for none), and `body` run once per installed installation of the browser type,
  // each made current while it runs (once for the other browsers, when installed).
  static QString chromeName();
  // The bundle identifier of the current Chrome installation: kKCChromeBundleId or
  // kKCChromiumBundleId. isRunningChrome(), terminateChrome() and launchChrome() act on that
  // installation only.
  static QString chromeBundleIdentifier();
  static int browserTypeForApplicationName(const QString& name);
  static void forEachInstallation(int type, const std::function<void()>& body);
  static bool mailerInstalledWithMailerType(int type);
  static QList<int> installedBrowserTypes();
  static QList<int> installedMailTypes();

  // "CFBundleShortVersionString" of the bundle's information list; "not found" when the list
  // does not exist; nullopt when it lacks the key. Application paths ("/Applications/...") are
  // taken below KCManager's applications root. Chrome, Firefox and Thunderbird are read where
  // their Linux programs keep the version (ProgramVersions.h), "not found" when not installed.
  static std::optional<QString> appVersionAtPath(const QString& path);
  static std::optional<QString> addressBookVersion();
  static std::optional<QString> safariVersion();
  static std::optional<QString> mailVersion();
  static std::optional<QString> itunesVersion();
  static std::optional<QString> chromeVersion();
  static std::optional<QString> firefoxVersion();
  static std::optional<QString> thunderbirdVersion();
  static std::optional<QString> outlookVersion();

  static bool isRunningAddressBook();
  static bool isRunningSafari();
  static bool isRunningChrome();
  static bool isRunningFirefox();
  static bool isRunningMail();
  static bool isRunningThunderbird();
  static bool isRunningOutlook();
  static bool isRunningiTunes();
  static bool isRunningBrowser(int type);
  static bool isRunningMailer(int type);

  // Quit every instance and wait until each has exited (see KCRunningApplicationExtensions.h).
  static bool terminateAddressBook();
  static bool terminateSafari();
  static bool terminateChrome();
  static bool terminateFirefox();
  static bool terminateMail();
  static bool terminateThunderbird();
  static bool terminateOutlook();
  static bool terminateiTunes();
  // False for a type outside the list.
  static bool terminateBrowser(int type);
  static bool terminateMailer(int type);

  // Returns at once. On the global queue: waits, in up to ten 0.1 s steps, for the old instance
  // to be gone (and gives up silently if it is not), then starts the application when it is one
  // of the six in the launch table.
  static void launchApplicationWithBundleIdentifier(const QString& bundleIdentifier);
  static void launchAddressBook();
  static void launchSafari();
  static void launchChrome();
  static void launchFirefox();
  static void launchMail();
  static void launchThunderbird();
  static void launchOutlook();
  static void launchiTunes();
  static void launchBrowser(int type);
  static void launchMailer(int type);

  // Every application bundle below the folder: a folder whose name ends in ".app" in any case
  // is one and is not entered; any other folder is searched, to any depth, without following
  // symbolic links. Depth first, entries in name order.
  QStringList applicationArrayForPath(const QString& path) const;
  // The bundles below the applications root as records {"path", "name" (CFBundleName),
  // "version" (CFBundleShortVersionString)}, missing keys giving ""; a bundle without a
  // readable information list is left out. Then the applications of the desktop's entries
  // (DesktopEntries.h).
  QVariantList applicationObject() const;
};

}  // namespace kc

/*
 * Builds the two browser records from KCManager's roots and picks one by disk state, by
 * application name or by a choice made for the thread. The list from all() is filtered on the data
 * folder by installed() and on the program by programPresent(); named(), current() and
 * forApplication() combine these filters. Only the thread's selection is remembered between calls,
 * so the answers follow the disk as it is at the time of the call.
 */
#include "core/ChromeInstallations.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/KCError.h"
#include "core/KCManager.h"

namespace kc::ChromeInstallations {
namespace {

// Points into the innermost living Selection of this thread; when it is null, current() goes by
// the disk.
thread_local const ChromeInstallation* selected = nullptr;

QDateTime lastUse(const ChromeInstallation& installation) {
  const QFileInfo localState(QDir(installation.folder).filePath(QStringLiteral("Local State")));
  // A data folder without a "Local State" file is ranked by the folder's own modification time.
  return localState.exists() ? localState.lastModified() : QFileInfo(installation.folder).lastModified();
}

}  // namespace

QList<ChromeInstallation> all() {
  const KCManager::Roots& roots = KCManager::roots();
  return {{QStringLiteral("Chrome"),
           roots.chrome,
           QStringLiteral("google-chrome-stable"),
           {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable")},
           QStringLiteral("google-chrome.desktop")},
          {QStringLiteral("Chromium"),
           roots.chromium,
           QStringLiteral("chromium"),
           {QStringLiteral("chromium")},
           QStringLiteral("chromium.desktop")}};
}

QList<ChromeInstallation> installed() {
  QList<ChromeInstallation> found;
  for (const ChromeInstallation& installation : all())
    if (!installation.folder.isEmpty() && QFileInfo(installation.folder).isDir()) found << installation;
  return found;
}

ChromeInstallation current() {
  if (selected) return *selected;
  const QList<ChromeInstallation> candidates = installed();
  if (candidates.isEmpty()) return all().first();
  ChromeInstallation chosen = candidates.first();
  // The comparison is strict, so equal times keep the earlier entry, which is Chrome because all()
  // lists it first.
  for (const ChromeInstallation& candidate : candidates)
    if (lastUse(candidate) > lastUse(chosen)) chosen = candidate;
  return chosen;
}

bool programPresent(const ChromeInstallation& installation) {
  for (const QString& command : installation.commands)
    if (!QStandardPaths::findExecutable(command).isEmpty()) return true;
  return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, installation.desktopEntry).isEmpty();
}

std::optional<ChromeInstallation> named(const QString& appName) {
  for (const ChromeInstallation& installation : installed())
    if (installation.name == appName) return installation;
  for (const ChromeInstallation& installation : all())
    if (installation.name == appName && programPresent(installation)) return installation;
  return std::nullopt;
}

ChromeInstallation forApplication(const QString& appName) {
  if (appName.isEmpty()) return current();
  if (const std::optional<ChromeInstallation> own = named(appName)) return *own;
  QList<ChromeInstallation> present;
  for (const ChromeInstallation& installation : all())
    if (programPresent(installation)) present << installation;
  // Once named() has failed for "Chrome", only Chromium can be present here. Both can be present
  // only for a name outside the table, and then, as with none present, current() decides.
  return present.size() == 1 ? present.first() : current();
}

Selection::Selection(const ChromeInstallation& installation)
    : previous_(selected), installation_(installation) {
  // The pointer goes to the member copy, so the caller's argument may be a temporary. previous_
  // was read before this line, which lets nested scopes unwind in reverse order.
  selected = &installation_;
}

Selection::~Selection() { selected = previous_; }

Error notInstalledError(const QString& appName) {
  if (appName == QLatin1String("Chrome"))
    return KCExtensions::errorWithKCErrorCode(KCErrorChromeNotInstalled);
  return KCExtensions::errorWithKCErrorCode(
      KCErrorChromeNotInstalled,
      QStringLiteral("%1 がインストールまたは初期化されていません。").arg(appName));
}

}  // namespace kc::ChromeInstallations

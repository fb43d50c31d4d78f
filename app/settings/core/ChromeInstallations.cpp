#include "core/ChromeInstallations.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "core/KCManager.h"

namespace kc::ChromeInstallations {
namespace {

thread_local const ChromeInstallation* selected = nullptr;

QDateTime lastUse(const ChromeInstallation& installation) {
  const QFileInfo localState(QDir(installation.folder).filePath(QStringLiteral("Local State")));
  return localState.exists() ? localState.lastModified() : QFileInfo(installation.folder).lastModified();
}

}  // namespace

QList<ChromeInstallation> all() {
  const KCManager::Roots& roots = KCManager::roots();
  return {{QStringLiteral("Chrome"), roots.chrome, QStringLiteral("google-chrome-stable")},
          {QStringLiteral("Chromium"), roots.chromium, QStringLiteral("chromium")}};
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
  for (const ChromeInstallation& candidate : candidates)
    if (lastUse(candidate) > lastUse(chosen)) chosen = candidate;
  return chosen;
}

ChromeInstallation forApplication(const QString& appName) {
  for (const ChromeInstallation& installation : installed())
    if (installation.name == appName) return installation;
  return current();
}

Selection::Selection(const ChromeInstallation& installation)
    : previous_(selected), installation_(installation) {
  selected = &installation_;
}

Selection::~Selection() { selected = previous_; }

}  // namespace kc::ChromeInstallations

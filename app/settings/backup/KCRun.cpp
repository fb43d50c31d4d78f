/*
 * Derives the folder names and paths of a run from the settings fixed at construction. They are
 * computed anew on each call and create nothing on disk, so equal settings give equal paths.
 */
#include "backup/KCRun.h"

#include <QDir>
#include <QStringList>

#include "backup/KCContext.h"
#include "core/KCConstants.h"
#include "core/KCDateExtensions.h"
#include "core/KCManager.h"

namespace kc {

KCRun::KCRun() : KCRun(Settings{}) {}

KCRun::KCRun(Settings settings) : settings_(std::move(settings)) {
  // Tests for null, not for empty: a base path given as "" is kept.
  if (settings_.basePath.isNull()) settings_.basePath = KCManager::defaultBasePath();
}

QString KCRun::exportiTunesPath() const {
  // Returns a copy made under the lock, so a later set does not change what the caller holds.
  std::lock_guard lock(mutex_);
  return exportiTunesPath_;
}

void KCRun::setExportiTunesPath(const QString& path) {
  std::lock_guard lock(mutex_);
  exportiTunesPath_ = path;
}

QString KCRun::folderName() const {
  return QStringLiteral("%1_%2").arg(
      KCExtensions::yyyyMMddHHmmssString(settings_.processDate),
      QLatin1String(settings_.autoFlag ? kKCAutoFlagString : kKCManualFlagString));
}

QString KCRun::importPathWithContext(const KCContext& context) const {
  const QString folderKey = KCManager::settingTypeDictionary().value(context.settingType());
  if (folderKey.isEmpty()) return {};
  const KCAttributes attributes = context.attributes().value_or(KCAttributes::emptyAttributes());
  // For example "20260301091500_m", "0011", "Safari" and "17.0" give
  // 20260301091500_m_0011_Safari_17.0.
  const QString itemFolder =
      QStringLiteral("%1_%2_%3_%4")
          .arg(folderName(), attributes.description(), context.appName(), context.appVersion());
  return devicePath({kKCImportDirectoryName, folderKey, itemFolder});
}

QString KCRun::importBasePath(const KCContext& context) const {
  const QString folderKey = KCManager::settingTypeDictionary().value(context.settingType());
  // Uses the name the context was parsed from instead of building one from this run's date,
  // because the item may come from another run.
  if (context.settingType() == KCSettingTypeNone || context.string().isNull() || folderKey.isEmpty())
    return QStringLiteral("");
  return devicePath({kKCImportDirectoryName, folderKey, context.string()});
}

QString KCRun::restorePath() const { return devicePath({kKCRestoreDirectoryName, folderName()}); }

QString KCRun::devicePath(const QStringList& components) const {
  // The device ID must not start with "/", as filePath() returns an absolute name without the base
  // path.
  return QDir(settings_.basePath).filePath((QStringList{settings_.deviceID} + components).join(u'/'));
}

}  // namespace kc

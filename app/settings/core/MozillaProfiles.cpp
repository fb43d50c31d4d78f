#include "core/MozillaProfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "core/MozillaIni.h"

namespace kc::MozillaProfiles {
namespace {

using MozillaIni::Section;

// The profile folder a path of the ini files names, or "" when it is not a sound one: a relative
// path must stay inside the profiles folder once resolved, an absolute one must be absolute, and
// neither may name a symbolic link (imports and safety copies would be written where it points).
QString profileFolder(const QString& profilesFolder, const QString& path, bool relative) {
  if (path.isEmpty()) return {};
  const bool inside = relative && QDir::isRelativePath(path);
  if (!inside && !QDir::isAbsolutePath(path)) return {};
  const QString full = QDir::cleanPath(inside ? QDir(profilesFolder).filePath(path) : path);
  const QFileInfo info(full);
  if (!info.isDir() || info.isSymLink()) return {};
  if (inside) {
    const QString root = QFileInfo(profilesFolder).canonicalFilePath();
    if (root.isEmpty() || !info.canonicalFilePath().startsWith(root + u'/')) return {};
  }
  return full;
}

// When the program was last used with the profile: its prefs.js is written on every exit.
QDateTime lastUse(const QString& profile) {
  const QFileInfo prefs(QDir(profile).filePath(QStringLiteral("prefs.js")));
  return prefs.exists() ? prefs.lastModified() : QFileInfo(profile).lastModified();
}

// Of the existing profiles named by the sections' "Default" (relative to the profiles folder
// unless absolute), the one used last; "" when none exists.
QString mostRecentDefault(const QString& profilesFolder, const QList<Section>& sections) {
  QString chosen;
  for (const Section& section : sections) {
    const QString profile = profileFolder(profilesFolder, section.value(QStringLiteral("Default")), true);
    if (!profile.isEmpty() && (chosen.isEmpty() || lastUse(profile) > lastUse(chosen))) chosen = profile;
  }
  return chosen;
}

QString byName(const QString& profilesFolder) {
  const QDir dir(profilesFolder);
  QString suffixed;
  for (const QString& name :
       dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    const QFileInfo info(dir.filePath(name));
    if (!info.isDir() || info.isSymLink()) continue;
    if (name.endsWith(QLatin1String(".default"))) return info.filePath();
    if (suffixed.isEmpty() && name.contains(QLatin1String(".default-"))) suffixed = info.filePath();
  }
  return suffixed;
}

}  // namespace

QString defaultProfile(const QString& profilesFolder) {
  if (profilesFolder.isEmpty() || !QFileInfo(profilesFolder).isDir()) return QStringLiteral("");
  const QDir folder(profilesFolder);
  const QString installsIni = folder.filePath(QStringLiteral("installs.ini"));
  const QString profilesIni = folder.filePath(QStringLiteral("profiles.ini"));
  if (!QFileInfo::exists(installsIni) && !QFileInfo::exists(profilesIni)) return byName(profilesFolder);

  if (QString profile = mostRecentDefault(profilesFolder, MozillaIni::read(installsIni)); !profile.isEmpty())
    return profile;
  const QList<Section> sections = MozillaIni::read(profilesIni);
  QList<Section> installs;
  QList<Section> profiles;
  for (const Section& section : sections) {
    if (section.name.startsWith(QLatin1String("Install"))) installs.append(section);
    if (section.name.startsWith(QLatin1String("Profile"))) profiles.append(section);
  }
  if (QString profile = mostRecentDefault(profilesFolder, installs); !profile.isEmpty()) return profile;

  QString first;
  for (const Section& section : profiles) {
    const QString profile = profileFolder(profilesFolder, section.value(QStringLiteral("Path")),
                                          section.value(QStringLiteral("IsRelative")) != QLatin1String("0"));
    if (profile.isEmpty()) continue;
    if (section.value(QStringLiteral("Default")) == QLatin1String("1")) return profile;
    if (first.isEmpty()) first = profile;
  }
  return first;
}

QString firefoxProfilesFolder(const QString& legacyFolder, const QString& configFolder) {
  return QFileInfo(legacyFolder).isDir() ? legacyFolder : configFolder;
}

}  // namespace kc::MozillaProfiles

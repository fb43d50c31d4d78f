/*
 * Checks names and paths by plain string rules, and builds local paths from cloud names. Only
 * localPathInside() looks at the file system: it passes each name through isSafeLocalName(), then
 * inspects the folders on the way.
 */
#include "Validator.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

namespace kc {
namespace {

constexpr qsizetype kMaxPathBytes = 250;
const QString kReservedCharacters = QStringLiteral("\u00A5<>:\"/\\|?*");

}  // namespace

int Validator::validateFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return -1;
  if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) return -1;
  if (name.endsWith(QLatin1String("$thumb"))) return -1;
  for (const QChar c : name)
    if (kReservedCharacters.contains(c)) return -1;
  return 0;
}

int Validator::validateFilePath(const QString& path) { return path.toUtf8().size() > kMaxPathBytes ? -1 : 0; }

bool Validator::isSafeLocalName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
         QFile::decodeName(QFile::encodeName(name)) == name;
}

std::optional<QString> Validator::localPathInside(const QString& folder, const QString& relativePath) {
  // Only one leading "/" is dropped: "//x" leaves "/x", whose first name is empty and so refused.
  const QStringView relative = relativePath.startsWith(QLatin1Char('/')) ? QStringView(relativePath).mid(1)
                                                                         : QStringView(relativePath);
  if (folder.isEmpty() || relative.isEmpty()) return std::nullopt;
  const QString base = QDir::cleanPath(folder);
  QString joined = base;
  const QList<QStringView> names = relative.split(QLatin1Char('/'));
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString name = names[i].toString();
    if (!isSafeLocalName(name)) return std::nullopt;
    joined += QLatin1Char('/') + name;
    struct stat status {};
    // lstat() sees a symbolic link as itself, so a linked folder is refused. A missing folder
    // passes, and the last name is not inspected.
    if (i + 1 < names.size() && lstat(QFile::encodeName(joined).constData(), &status) == 0 &&
        !S_ISDIR(status.st_mode))
      return std::nullopt;
  }
  // The added "/" keeps "/a/rootX" from counting as inside "/a/root"; for the base "/" it would
  // make "//", which no cleaned path starts with.
  if (!QDir::cleanPath(joined).startsWith(base == QLatin1String("/") ? base : base + QLatin1Char('/')))
    return std::nullopt;
  return joined;
}

}  // namespace kc

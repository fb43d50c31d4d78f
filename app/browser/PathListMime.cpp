/*
 * Writes cloud paths as a compact JSON array without checking them, and reads an array back only
 * when every entry passes the path check, so a drop yields the whole list or nothing.
 */
#include "PathListMime.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "CloudPaths.h"
#include "CloudRootFolders.h"
#include "Validator.h"

namespace kc {

namespace {

bool isAcceptedCloudPath(const QString& path) {
  if (!path.startsWith(u'/') || path.normalized(QString::NormalizationForm_C) != path) return false;
  if (Validator::validateFilePath(path) != 0) return false;
  // mid(1) drops the leading slash, which would otherwise give an empty first component.
  // "/Documents//a" still splits into "Documents", "" and "a", and is refused.
  const QStringList components = path.mid(1).split(u'/');
  for (const QString& component : components) {
    if (component.isEmpty() || component == u"." || component == u"..") return false;
  }
  for (const QString& root : kCloudRootFolders) {
    if (path != root && isCloudPathSameOrBelow(path, root)) return true;
  }
  return false;
}

}  // namespace

QByteArray encodePathList(const QStringList& cloudPaths) {
  return QJsonDocument(QJsonArray::fromStringList(cloudPaths)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> decodePathList(const QByteArray& data) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().isEmpty()) {
    return std::nullopt;
  }
  QStringList paths;
  for (const QJsonValue& value : document.array()) {
    // One bad entry refuses the whole list, even when good ones came before it.
    if (!value.isString() || !isAcceptedCloudPath(value.toString())) return std::nullopt;
    paths.append(value.toString());
  }
  return paths;
}

}  // namespace kc

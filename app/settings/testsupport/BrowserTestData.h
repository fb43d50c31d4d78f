// Fixtures of the browser adapter tests: files kept under the adapters' testdata/browsers folder
// (KC_BROWSER_TESTDATA_DIR), copied into a SettingsTestHome, and payloads compared as JSON.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QString>
#include <QVariant>

namespace kc::testing {

inline QString browserTestDataPath(const QString& relative) {
  return QDir(QStringLiteral(KC_BROWSER_TESTDATA_DIR)).filePath(relative);
}

inline QByteArray readBrowserTestData(const QString& relative) {
  QFile file(browserTestDataPath(relative));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies a fixture file to `destination`, making its folder; the copy is writable.
inline bool installBrowserTestData(const QString& relative, const QString& destination) {
  QDir().mkpath(QFileInfo(destination).path());
  QFile::remove(destination);
  if (!QFile::copy(browserTestDataPath(relative), destination)) return false;
  return QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner);
}

// A payload as indented JSON text with sorted keys, so that a failed comparison shows the
// difference line by line.
inline QString jsonText(const QVariant& payload) {
  return QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson(QJsonDocument::Indented));
}

inline QString expectedJsonText(const QString& relative) {
  return jsonText(QJsonDocument::fromJson(readBrowserTestData(relative)).toVariant());
}

}  // namespace kc::testing

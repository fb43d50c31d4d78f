// Real pictures for the desktop tests, and the desktop item as an exporter leaves it: export.json
// and a backup.zip of named files, so that a test can make an item name any path and pack any
// bytes.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QMap>
#include <QVariantMap>

#include "zip/ZipArchive.h"

namespace kc::testing {

// A small picture of one colour, encoded in the format ("PNG", "JPEG", "BMP", "GIF").
inline QByteArray pictureBytes(const char* format = "PNG", QColor colour = Qt::darkCyan) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A desktop item folder: export.json holding the payload under "desktop", and (when `entries`
// is not empty) backup.zip with each entry name holding its bytes.
inline void writeDesktopItem(const QString& folder, const QVariantMap& desktop,
                             const QMap<QString, QByteArray>& entries) {
  QDir().mkpath(folder);
  QFile json(QDir(folder).filePath("export.json"));
  if (json.open(QIODevice::WriteOnly))
    json.write(QJsonDocument::fromVariant(QVariantMap{{"desktop", desktop}, {"version", "1.0"}}).toJson());
  if (entries.isEmpty()) return;
  const QString staging = folder + ".entries";
  ZipArchive zip;
  zip.CreateZipFile2(QDir(folder).filePath("backup.zip"));
  for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
    const QString file = QDir(staging).filePath(it.key());
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(it.value());
    out.close();
    zip.addFileToZip(file, it.key());
  }
  zip.CloseZipFile2();
  QDir(staging).removeRecursively();
}

}  // namespace kc::testing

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

// A lossless WebP picture of 8x6 pixels, as libwebp 1.2.4 encodes it: the format of Debian's
// default desktop picture, which Qt reads only with a plugin that is not always installed.
inline QByteArray webpPictureBytes() {
  static const char bytes[] =
      "RIFF\x22\x00\x00\x00WEBPVP8L\x16\x00\x00\x00\x2f\x07\x40\x01\x00\x07\xd0\xc5\xba\xf4\xaa\xff\x01"
      "\x80\x20\xfc\x6f\x9b\x88\xe8\x7f\x08";
  return QByteArray(bytes, sizeof bytes - 1);
}

// GNOME's slideshow of desktop pictures: an XML file that a desktop theme sets as the picture.
inline QByteArray slideshowXmlBytes() {
  return "<background>\n  <starttime><year>2023</year><month>1</month><day>1</day><hour>0</hour>"
         "<minute>0</minute><second>0</second></starttime>\n  <static><duration>1795.0</duration>"
         "<file>/usr/share/backgrounds/gnome/adwaita-l.webp</file></static>\n</background>\n";
}

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// backup.zip as the desktop exporter leaves it: each entry name holding its bytes, and (with a
// large name) an entry of `largeSize` bytes that begin with `largeHead`, the rest zeros, packed
// from a sparse file so that the test writes no more than the archive itself.
inline void writeArchive(const QString& archive, const QMap<QString, QByteArray>& entries,
                         const QString& largeName = {}, const QByteArray& largeHead = {},
                         qint64 largeSize = 0) {
  const QString staging = archive + ".entries";
  const auto stage = [&staging](const QString& name) {
    const QString file = QDir(staging).filePath(name);
    QDir().mkpath(QFileInfo(file).path());
    return file;
  };
  ZipArchive zip;
  zip.CreateZipFile2(archive);
  for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
    QFile out(stage(it.key()));
    if (out.open(QIODevice::WriteOnly)) out.write(it.value());
    out.close();
    zip.addFileToZip(out.fileName(), it.key());
  }
  if (!largeName.isEmpty()) {
    QFile large(stage(largeName));
    if (large.open(QIODevice::WriteOnly)) large.write(largeHead);
    large.resize(largeSize);
    large.close();
    zip.addFileToZip(large.fileName(), largeName);
  }
  zip.CloseZipFile2();
  QDir(staging).removeRecursively();
}

// A desktop item folder: export.json holding the payload under "desktop", and (when `entries`
// is not empty) backup.zip with each entry name holding its bytes.
inline void writeDesktopItem(const QString& folder, const QVariantMap& desktop,
                             const QMap<QString, QByteArray>& entries) {
  QDir().mkpath(folder);
  QFile json(QDir(folder).filePath("export.json"));
  if (json.open(QIODevice::WriteOnly))
    json.write(QJsonDocument::fromVariant(QVariantMap{{"desktop", desktop}, {"version", "1.0"}}).toJson());
  if (!entries.isEmpty()) writeArchive(QDir(folder).filePath("backup.zip"), entries);
}

}  // namespace kc::testing

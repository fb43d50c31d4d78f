// Item folders for the restore tests: a real backup.zip packed from given files, and a folder
// tree read back as text ("path=content" lines, sorted) so that a comparison shows every file.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include "backup/KCZipArchiver.h"
#include "core/KCConstants.h"

namespace kc::testing {

// Writes each relative path with its content below the folder.
inline void writeFiles(const QString& folder, const QMap<QString, QByteArray>& files) {
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    const QString path = QDir(folder).filePath(it.key());
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) out.write(it.value());
  }
}

// Packs the files into {itemFolder}/backup.zip, as a backup run would; false when packing fails.
inline bool writeBackupZip(const QString& itemFolder, const QMap<QString, QByteArray>& files) {
  const QString staging = itemFolder + QStringLiteral(".staging");
  writeFiles(staging, files);
  KCZipArchiver archiver;
  archiver.setTargetPath(staging);
  archiver.setArchiveFilePath(QDir(itemFolder).filePath(kKCBackupFileName));
  const bool packed = !archiver.archive().has_value();
  QDir(staging).removeRecursively();
  return packed;
}

// Every file below the folder as "relative path=content", sorted; empty when there is none.
inline QStringList treeText(const QString& folder) {
  QStringList lines;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    lines << QDir(folder).relativeFilePath(path) + u'=' + QString::fromUtf8(in.readAll());
  }
  lines.sort();
  return lines;
}

// The names next to the path that begin with its name and "-" (set-aside copies left behind).
inline QStringList setAsideCopies(const QString& path) {
  const QFileInfo info(path);
  return QDir(info.path())
      .entryList({info.fileName() + QStringLiteral("-*")},
                 QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace kc::testing

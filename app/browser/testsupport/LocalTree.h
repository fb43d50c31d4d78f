// A local folder's whole tree as one text, for tests that compare what a transfer left on disk.
//
// Thread safety: any thread.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "testsupport/LocalFiles.h"

namespace kc::testing {

// Every item below the folder, hidden ones too, sorted: "path/" for a folder, "path=bytes" for a
// file ("path=<N bytes>" above 64 bytes), paths from the folder.
inline QString localTree(const QString& folder) {
  QStringList lines;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    const QString path = info.filePath().mid(folder.size() + 1);
    if (info.isDir())
      lines.append(path + "/");
    else if (info.size() > 64)
      lines.append(path + QString("=<%1 bytes>").arg(info.size()));
    else
      lines.append(path + "=" + QString::fromUtf8(readFile(info.filePath())));
  }
  lines.sort();
  return lines.join('\n');
}

}  // namespace kc::testing

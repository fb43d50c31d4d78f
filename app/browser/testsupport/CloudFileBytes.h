// The plaintext of a cloud file, fetched through a fresh backend object as the application
// downloads, for tests that compare what went up with what was sent.
//
// Thread safety: any thread that may block for the download.
#pragma once

#include <QFile>
#include <QString>

#include "FileManagerUtil.h"
#include "Storage.h"
#include "testsupport/LocalFiles.h"

namespace kc::testing {

// The file's bytes, or "<missing>" when its folder does not list it.
inline QByteArray cloudBytes(const QString& path) {
  const std::shared_ptr<Storage> storage = Storage::storage();
  const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
  for (const CloudEntry& entry : storage->getList(folder.isEmpty() ? QStringLiteral("/") : folder)) {
    if (entry.path != path) continue;
    const QString copy = Util::temporaryFile();
    storage->downloadFileFromCloudPath(path, copy, {}, entry.size, nullptr);
    const QByteArray bytes = storage->error() ? QByteArray("<failed>") : readFile(copy);
    QFile::remove(copy);
    return bytes;
  }
  return "<missing>";
}

}  // namespace kc::testing

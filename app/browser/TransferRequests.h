// What a cloud file window is asked to transfer: the button, the menu and drag and drop all end in
// one of these requests.
//
// Thread safety: plain values; the file items they hold are the window's (main thread).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "FileItem.h"

namespace kc {

// Cloud files and folders to fetch, in order, into a local folder.
struct DownloadRequest {
  QString destPath;
  QList<FileItem::Ptr> fileItems;
};

// Local files and folders (paths in normal form C, in the user's order) to copy into a cloud
// folder.
struct UploadRequest {
  QStringList filePathList;
  FileItem::Ptr destFileItem;
};

}  // namespace kc

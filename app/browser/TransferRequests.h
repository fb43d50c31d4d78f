// What a cloud file window's transfers are asked to do: the download of cloud items into a local
// folder, and the upload of local files and folders into a cloud folder. The Download and Upload
// commands make them from the user's choice; a drag and drop makes the same requests.
//
// Thread safety: plain values; the items are the window's nodes, read on the main thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "FileItem.h"

namespace kc {

struct DownloadRequest {
  QString destPath;                // the local destination folder
  QList<FileItem::Ptr> fileItems;  // the cloud files and folders to fetch, in order
};

struct UploadRequest {
  // Local files and folders, in the user's order, spelled as the file system holds them (on disk a
  // name may be decomposed); what goes to the cloud is in Unicode normal form C.
  QStringList filePathList;
  FileItem::Ptr destFileItem;  // the cloud destination folder
};

}  // namespace kc

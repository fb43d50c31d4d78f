// The transfers of a cloud file window between the cloud and this computer: the Download button,
// the Upload button, the uploads of local files dropped onto the window, the single files that
// opening a cloud file fetches, and the drags out of the file views, whose promise the download
// keeps (CloudFileWinDownload.cpp, CloudFileWinUpload.cpp, CloudFileWinDrag.cpp). Each runs its
// counting and its transfer under the progress window (TransferSession) with the busy mark on.
// A transfer keeps its window alive until it returns (its loop may run what closes windows), and
// answers false at once while another run holds the progress window. The buttons first pass the
// online check (whenOnline: offline the connection is checked again and they go on once the
// service answers); a drag, which must be answered at once, is refused offline with the alert.
//
// Thread safety: main thread only. The counting and the transfer run on Dispatch's pool while the
// progress window's loop runs; every call returns once they ended.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

#include "FileAccessMark.h"
#include "FileItem.h"
#include "TransferPickers.h"
#include "TransferRequests.h"

class QMimeData;
class QUrl;

namespace kc {

class CloudFileWinController;
class StatusDisplay;
struct DelegateState;

class CloudFileWinTransfers {
 public:
  // The transfers of `window`, which owns them.
  CloudFileWinTransfers(CloudFileWinController& window, std::shared_ptr<DelegateState> state,
                        std::shared_ptr<StatusDisplay> status);
  CloudFileWinTransfers(const CloudFileWinTransfers&) = delete;
  CloudFileWinTransfers& operator=(const CloudFileWinTransfers&) = delete;

  // What the Download and Upload commands ask the user; the file dialogs unless a test sets others.
  void setTransferPickers(std::shared_ptr<TransferPickers> pickers);

  // The upload into the shown folder (not the trash, a search or the top of the cloud): the Upload
  // button's two entries pick files or one folder, then the request goes to upload().
  enum class UploadPick { Files, Folder };
  void uploadButtonAction(UploadPick pick);
  // Runs uploadSub() and clears the busy mark when it answered false.
  void upload(const UploadRequest& request);
  // The pre-check and its questions, then the counting and the transfer under the progress window,
  // a failure's one alert once that window is down, and the shown folder re-read at the end (not
  // while offline). True when it ran to the end of the transfer (and cleared the busy mark
  // itself), false when it stopped before. Returns when the progress window is down.
  bool uploadSub(const UploadRequest& request);

  // Download. The button asks for a local folder (none chosen: "directoryNotExistMessage") and
  // downloads the selected rows into it. download() checks the request against what the folder
  // holds (a folder over a folder is merged into, a kind clash at any depth stops it, replacing
  // files is asked once; a later item of a name an earlier one takes gets "name (n)"), then counts
  // and fetches under the progress window with the busy mark on; the busy mark is off again when it
  // returns. download() answers true when every item arrived, false after a refusal, a failure or
  // a cancel. downloadFileFromCloudFileItem() fetches one file to the path under the progress
  // window, without pre-check or busy mark: true when the file is in place, false after a failure
  // (told to the user) or a cancel (not told); downloadCloudFile() does so for a cloud record's
  // date and size.
  void downloadButtonAction();
  bool download(const DownloadRequest& request);
  bool downloadFileFromCloudFileItem(const FileItem::Ptr& item, const QString& localPath);
  bool downloadCloudFile(const QString& cloudPath, const QString& localPath, const QDateTime& modDate,
                         quint64 size);

  // Drags out of the file views: the data of a drag of the rows (the list view) or of the items at
  // the indexes (the icon view), any order, or nullptr for no drag. The drag carries the shown
  // folder's children at those rows, in row order: their cloud paths, their extensions and the
  // promise of their files (PromisedFilesMimeData), kept by keepFilesPromise() while the window
  // lives. The items are those of the drag's start in both views: the rows may have changed by the
  // drop. Offline either view shows the offline alert and starts no drag; neither view starts one
  // in the trash or a search in it (an entry goes by its former path, which a live item may hold
  // again), nor at the top of the cloud (its rows are the roots); search results may be dragged.
  std::unique_ptr<QMimeData> tableViewWriteRows(const QList<int>& rows);
  std::unique_ptr<QMimeData> imageBrowserWriteItems(const QList<int>& indexes);
  // Downloads the items (its progress window and alerts) into a new staging folder
  // (DragStagingFolders.h): their files' URLs there, in the items' order, or none after a failure
  // or a cancel. Items of one name (search results) go to subfolders of their own, one download
  // each.
  QList<QUrl> keepFilesPromise(const QList<FileItem::Ptr>& items);

  // The busy mark: the file access mark of this window's transfers (FileAccessMark.h).
  bool isFileAccessFlag() const { return busyMark_.isFileAccessFlag(); }
  void startUpdateMenuItem() { busyMark_.start(); }
  void finishUpdateMenuItem() { busyMark_.finish(); }
  void updateMenuItem() { busyMark_.update(); }

 private:
  bool onlineGuard() const;
  // How downloadSub() ended: before the transfer, or after it (the busy mark then off).
  enum class DownloadEnd { BeforeTransfer, TransferFailed, Complete };
  DownloadEnd downloadSub(const DownloadRequest& request);
  std::unique_ptr<QMimeData> dragData(QList<int> rows);

  CloudFileWinController& window_;
  const std::shared_ptr<DelegateState> state_;
  FileAccessMark busyMark_;
  std::shared_ptr<TransferPickers> transferPickers_ = TransferPickers::fileDialogs();
  // Dropped with the transfers, so that thumbnails landing late see the window is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kc

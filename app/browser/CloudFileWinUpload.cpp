// The upload of local files and folder trees into a cloud folder: the pre-check (UploadPreCheck.h),
// then the counting and the transfer (UploadTransfer.h), the shown folder refreshed as thumbnails land.
#include "Alerts.h"
#include "AppLog.h"
#include "CloudFileWinController.h"
#include "CloudFileWinTransfers.h"
#include "ConfirmQuestion.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "OnlineGuard.h"
#include "TransferPickers.h"
#include "TransferSession.h"
#include "UploadPreCheck.h"
#include "UploadTransfer.h"

namespace kc {

void CloudFileWinTransfers::uploadButtonAction(UploadPick pick) {
  whenOnline(*state_, window_.weak_from_this(), [this, pick] {
    const FileItem::Ptr destination = window_.parentFileItem();
    if (!destination || !destination->takesNewItems()) return;
    // The paths as the file system spells them: the cloud gets their names in normal form C.
    const QStringList paths = pick == UploadPick::Files ? transferPickers_->chooseUploadFiles()
                                                        : transferPickers_->chooseUploadFolder();
    if (paths.isEmpty()) return;
    updateMenuItem();
    upload(UploadRequest{paths, destination});
  });
}

void CloudFileWinTransfers::upload(const UploadRequest& request) {
  if (!uploadSub(request)) finishUpdateMenuItem();
}

bool CloudFileWinTransfers::uploadSub(const UploadRequest& request) {
  const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
  if (!request.destFileItem) return false;
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage) return false;
  const UploadPreCheckResult checked =
      checkUpload(request.filePathList, request.destFileItem->path(), *storage);
  if (!checked.plan) {
    if (checked.alert && checked.alertAfterReturn)
      Dispatch::mainAsync([alert = *checked.alert] { Alerts::current()->runModal(alert); });
    else if (checked.alert)
      Alerts::current()->runModal(*checked.alert);
    return false;
  }
  const UploadPlan& plan = *checked.plan;
  if (plan.overwrite && !confirmedByUser("uploadConfirmMessage")) return false;
  if (plan.incomplete && !confirmedByUser("uploadIncompleteConfirmMessage")) return false;

  const std::shared_ptr<TransferSession> session = TransferSession::open("uploadDialogTitle", storage);
  if (!session) return false;
  startUpdateMenuItem();
  const auto counted = std::make_shared<UploadCount>();
  session->runCounting(
      [session, counted, items = plan.items] {
        *counted = countUpload(items, session->cancelFlag());
        session->totalBytes = counted->totalBytes;
        session->totalFiles = counted->totalFiles;
      },
      {});
  if (session->cancelRequested()) {
    session->close();
    return false;
  }
  if (counted->error) {
    session->close();
    Alerts::show("errorDialogTitle", "uploadFileFailMessage", "ok");
    return false;
  }

  // A thumbnail lands after its file's upload has returned, perhaps after the window closed: its
  // refresh goes straight to this window while it lives.
  const TransferCallback progress = session->callback();
  const auto refresh = [this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired()) window_.refreshShownFolder();
  };
  const TransferCallback callback = [progress, refresh](int type, const QString& path, quint64 value) {
    if (type == TransferType::kThumbnailUploaded)
      Dispatch::mainAsync(refresh);
    else
      progress(type, path, value);
  };
  session->runTransfer(
      [session, callback, items = plan.items] { transferUpload(items, session->storage(), callback); });
  // The progress window goes before the alert. When the application went offline meanwhile, the
  // re-read is left out rather than telling so in a second alert.
  session->close();
  if (const std::optional<Error> error = storage->error())
    if (const std::optional<QString> messageKey = uploadFailureMessageKey(*error))
      Alerts::show("errorDialogTitle", *messageKey, "ok");
  if (state_->onlineFlag) window_.reloadMenuAction();
  finishUpdateMenuItem();
  return true;
}

}  // namespace kc

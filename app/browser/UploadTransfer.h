// The two workers of an upload, run one after the other on Dispatch's pool under the transfer
// progress window.
//
// Counting: the bytes and files the transfer will move. A file's bytes grow as the file cipher pads
// them to whole 16-byte blocks (the largest multiple of 16 not above bytes + 16); a folder is padded
// once for all its files, so its total is an estimate. The walks stop early once the cancel flag is
// set.
//
// Transfer: each item of the plan in order, with conflict mode "overwrite". An unfinished upload of
// the item's name is deleted for good just before it; finished files whose names differ only in
// letter case go to the cloud trash once the item has landed (a failure there is only logged). The
// first failed item ends the walk, its error left in the storage object; an item that vanished
// since the pre-check is skipped with a warning.
//
// Thread safety: each call runs on its caller's thread with its own storage object; the cancel
// flag may be set from any thread.
#pragma once

#include <QString>
#include <atomic>
#include <optional>

#include "Error.h"
#include "Storage.h"
#include "UploadPreCheck.h"

namespace kc {

struct UploadCount {
  quint64 totalBytes = 0;
  quint64 totalFiles = 0;
  // The first failure of a walk; the count ends there.
  std::optional<Error> error;
};

// The bytes a cipher padding to 16-byte blocks makes of `bytes`.
quint64 paddedUploadSize(quint64 bytes);
UploadCount countUpload(const QList<UploadItem>& items, const std::atomic<bool>& cancelFlag);

void transferUpload(const QList<UploadItem>& items, Storage& storage, const TransferCallback& callback);

// The alert key of a failed upload: "storageOverErrorMessage" when the account is full,
// "uploadFileFailMessage" otherwise, nothing for a cancel.
std::optional<QString> uploadFailureMessageKey(const Error& error);

}  // namespace kc

// Owning handles of the kcsmv library's objects, each released by the library's own function.
// Internal to the scripted HTTP storage backend.
#pragma once

#include <memory>

#include "kcsmv.h"

namespace kc {

// One deleter serves all the handles below, the overload being picked by the pointer's type; a
// handle for a further type needs its own overload or it will not compile. unique_ptr calls it
// only for a non-null pointer.
struct KcsmvRelease {
  void operator()(kcsmv_api_result_t* result) const { kcsmv_api_result_free(result); }
  // Closing frees the client's own memory and does not finish or cancel the transfer at the
  // service.
  void operator()(kcsmv_upload_client_t* uc) const { kcsmv_upload_client_close(uc); }
  void operator()(kcsmv_download_client_t* dc) const { kcsmv_download_client_close(dc); }
  void operator()(kcsmv_trash_client_t* tc) const { kcsmv_trash_client_close(tc); }
  void operator()(kcsmv_result_fileinfo_t* info) const { kcsmv_api_result_free_fileinfo(info); }
  void operator()(kcsmv_result_upload_t* upload) const { kcsmv_api_result_free_upload(upload); }
  void operator()(kcsmv_result_download_t* download) const { kcsmv_api_result_free_download(download); }
  void operator()(kcsmv_result_storageinfo_t* info) const { kcsmv_api_result_free_storageinfo(info); }
};

using KcsmvResult = std::unique_ptr<kcsmv_api_result_t, KcsmvRelease>;
using KcsmvUploadClient = std::unique_ptr<kcsmv_upload_client_t, KcsmvRelease>;
using KcsmvDownloadClient = std::unique_ptr<kcsmv_download_client_t, KcsmvRelease>;
using KcsmvTrashClient = std::unique_ptr<kcsmv_trash_client_t, KcsmvRelease>;
using KcsmvFileinfo = std::unique_ptr<kcsmv_result_fileinfo_t, KcsmvRelease>;
using KcsmvUploadRecord = std::unique_ptr<kcsmv_result_upload_t, KcsmvRelease>;
using KcsmvDownloadRecord = std::unique_ptr<kcsmv_result_download_t, KcsmvRelease>;
using KcsmvStorageinfo = std::unique_ptr<kcsmv_result_storageinfo_t, KcsmvRelease>;

// Whether a parsed document reports success (status 0 or 200).
template <typename Record>
bool reportsSuccess(const Record& record) {
  // The handle is tested first, so an empty one, as after a failed parse, gives false and base is
  // not read through null. Works for each record type with a base.status_code; a 404 there gives
  // false.
  return record && (record->base.status_code == 0 || record->base.status_code == 200);
}

}  // namespace kc

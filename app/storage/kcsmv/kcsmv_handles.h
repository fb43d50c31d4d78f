// Owning handles of the library's objects for C++ callers: each handle releases its object with
// the library's own close or free function when it goes.
//
// Thread safety: as the objects they hold; a handle belongs to one owner.
#pragma once

#include <memory>

#include "kcsmv.h"

namespace kcsmv {

struct Release {
  void operator()(kcsmv_client_t* client) const { kcsmv_client_close(client); }
  void operator()(kcsmv_api_result_t* result) const { kcsmv_api_result_free(result); }
  void operator()(kcsmv_upload_client_t* uc) const { kcsmv_upload_client_close(uc); }
  void operator()(kcsmv_download_client_t* dc) const { kcsmv_download_client_close(dc); }
  void operator()(kcsmv_trash_client_t* tc) const { kcsmv_trash_client_close(tc); }
  void operator()(kcsmv_result_fileinfo_t* info) const { kcsmv_api_result_free_fileinfo(info); }
  void operator()(kcsmv_result_upload_t* upload) const { kcsmv_api_result_free_upload(upload); }
  void operator()(kcsmv_result_download_t* download) const { kcsmv_api_result_free_download(download); }
  void operator()(kcsmv_result_storageinfo_t* info) const { kcsmv_api_result_free_storageinfo(info); }
  void operator()(char* text) const { kcsmv_util_free(text); }
};

using Client = std::unique_ptr<kcsmv_client_t, Release>;
using Result = std::unique_ptr<kcsmv_api_result_t, Release>;
using UploadClient = std::unique_ptr<kcsmv_upload_client_t, Release>;
using DownloadClient = std::unique_ptr<kcsmv_download_client_t, Release>;
using TrashClient = std::unique_ptr<kcsmv_trash_client_t, Release>;
using Fileinfo = std::unique_ptr<kcsmv_result_fileinfo_t, Release>;
using UploadRecord = std::unique_ptr<kcsmv_result_upload_t, Release>;
using DownloadRecord = std::unique_ptr<kcsmv_result_download_t, Release>;
using Storageinfo = std::unique_ptr<kcsmv_result_storageinfo_t, Release>;
// A text the library allocated.
using Text = std::unique_ptr<char, Release>;

// Whether a parsed document reports success (status 0 or 200).
template <typename Record>
bool reportsSuccess(const Record& record) {
  return record && (record->base.status_code == 0 || record->base.status_code == 200);
}

}  // namespace kcsmv

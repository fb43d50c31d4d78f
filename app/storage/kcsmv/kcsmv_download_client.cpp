// Download as a begin call and a step in which the script writes the local file, counting each
// piece through glue.on_downloaded_step before it writes it; the count stops the script at the
// total size, and a file left longer than that fails the step too.
#include <atomic>
#include <cstdlib>
#include <new>

#include "kcsmv_internal.h"
#include "kcsmv_param.h"

struct kcsmv_download_client {
  int32_t state = kcsmv::kOpened;
  kcsmv_client_t* client = nullptr;
  uint64_t total_size = 0;
  char* cloud_path = nullptr;
  char* local_path = nullptr;
  uint64_t offset = 0;
  // Added to by the script's callbacks, read by progress reporters on other threads.
  std::atomic<uint64_t> downloaded{0};
};

namespace kcsmv {

bool countDownloadedBytes(kcsmv_download_client_t* dc, uint64_t count) {
  // Only the script's thread adds; other threads read.
  const uint64_t downloaded = dc->downloaded.load();
  if (count > dc->total_size || downloaded > dc->total_size - count) return false;
  dc->downloaded.store(downloaded + count);
  return true;
}

uint64_t downloadTotalSize(const kcsmv_download_client_t* dc) { return dc->total_size; }

}  // namespace kcsmv

extern "C" {

kcsmv_download_client_t* kcsmv_client_api_open_download_client(kcsmv_client_t* client, const char* cloud_path,
                                                               const char* local_path, uint64_t total_size) {
  if (!client) return nullptr;
  auto* dc = new (std::nothrow) kcsmv_download_client_t;
  if (!dc || !kcsmv::copyText(cloud_path, &dc->cloud_path) || !kcsmv::copyText(local_path, &dc->local_path)) {
    kcsmv_download_client_close(dc);
    kcsmv::setLocalError(client, "OutOfMemory");
    return nullptr;
  }
  dc->client = client;
  dc->total_size = total_size;
  return dc;
}

kcsmv_api_result_t* kcsmv_download_client_begin(kcsmv_download_client_t* dc) {
  if (!dc) return nullptr;
  kcsmv::ScriptCall call(dc->client, "api_download_ex_begin");
  if (!call.text(dc->cloud_path).run(2)) return nullptr;
  dc->state = kcsmv::kBegun;
  dc->offset = 0;
  dc->downloaded = 0;
  return call.textResult();
}

int kcsmv_download_client_next(kcsmv_download_client_t* dc, kcsmv_progress_t* progress,
                               const char* file_key) {
  if (!dc) return 0;
  if (!kcsmv::registerPointer(dc->client->lua, kcsmv::kDownloadClientRegistryKey, dc)) {
    kcsmv::setLocalError(dc->client, "lua_newuserdata failed");
    return 0;
  }
  kcsmv::ScriptCall call(dc->client, "api_download_ex_next");
  call.text(dc->cloud_path).text(dc->local_path).text(file_key).integer(static_cast<int64_t>(dc->offset));
  if (!call.run(2)) return 0;
  bool ok = call.okAt(-1);
  if (!ok) call.recordReturnedFailure(call.textAt(-2));
  dc->state = kcsmv::kStepping;

  int64_t size = kcsmv_util_get_filesize(dc->local_path);
  if (size < 0 || static_cast<uint64_t>(size) > dc->total_size) {
    kcsmv::setLocalError(dc->client, "UnexpectedFileSize");
    return 0;
  }
  dc->offset = static_cast<uint64_t>(size);
  if (ok && progress) kcsmv::fillProgress(progress, dc->offset, dc->total_size);
  return ok ? 1 : 0;
}

int kcsmv_download_client_resume(kcsmv_download_client_t* dc, kcsmv_progress_t* progress,
                                 const char* file_key, uint64_t offset) {
  if (!dc) return 0;
  dc->offset = offset;
  dc->downloaded = offset;
  return kcsmv_download_client_next(dc, progress, file_key);
}

uint64_t kcsmv_download_client_get_total_size(const kcsmv_download_client_t* dc) {
  return dc ? dc->total_size : 0;
}

uint64_t kcsmv_download_client_get_current_downloaded_size(const kcsmv_download_client_t* dc) {
  return dc ? dc->downloaded.load() : 0;
}

void kcsmv_download_client_close(kcsmv_download_client_t* dc) {
  if (!dc) return;
  if (dc->client) kcsmv::unregisterPointer(dc->client->lua, kcsmv::kDownloadClientRegistryKey, dc);
  std::free(dc->cloud_path);
  std::free(dc->local_path);
  delete dc;
}

}  // extern "C"

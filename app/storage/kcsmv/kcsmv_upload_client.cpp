// Upload as a begin call and a series of steps. Sizes, offsets and cursors are 64-bit, so files of
// 4 GiB and more are carried whole.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "kcsmv_internal.h"
#include "kcsmv_param.h"

// The two paths and the device id are copies owned by the struct and freed by close. conflict_mode
// and timestamp are only pointers to the caller's strings, which must stay alive until the last
// begin or next call. offset and cursor carry the position from one step to the next.
struct kcsmv_upload_client {
  int32_t state = kcsmv::kOpened;
  kcsmv_client_t* client = nullptr;
  char* local_path = nullptr;
  char* cloud_path = nullptr;
  char* device_id = nullptr;
  uint64_t total_size = 0;
  const char* conflict_mode = "overwrite";
  const char* timestamp = nullptr;
  uint64_t offset = 0;
  uint64_t cursor = 0;
};

extern "C" {

kcsmv_upload_client_t* kcsmv_client_api_open_upload_client(kcsmv_client_t* client, const char* local_path,
                                                           const char* cloud_path, const char* device_id) {
  if (!client) return nullptr;
  int64_t size = kcsmv_util_get_filesize(local_path);
  // The size is -1 for a missing, unreadable, empty or non-regular file, so none of these opens an
  // upload.
  auto* uc = size > 0 ? new (std::nothrow) kcsmv_upload_client_t : nullptr;
  if (!uc || !kcsmv::copyText(local_path, &uc->local_path) || !kcsmv::copyText(cloud_path, &uc->cloud_path) ||
      !kcsmv::copyText(device_id, &uc->device_id)) {
    // Works at each stage of failure: close accepts NULL, and a text not copied yet is still a
    // null pointer, which free ignores.
    kcsmv_upload_client_close(uc);
    kcsmv::setLocalError(client, "OutOfMemory");
    return nullptr;
  }
  uc->client = client;
  uc->total_size = static_cast<uint64_t>(size);
  std::printf("upload opened %d/%" PRIu64 "\n", 0, uc->total_size);
  return uc;
}

void kcsmv_upload_client_set_conflictmode(kcsmv_upload_client_t* uc, const char* mode) {
  if (uc) uc->conflict_mode = mode;
}

void kcsmv_upload_client_set_timestamp(kcsmv_upload_client_t* uc, const char* timestamp) {
  if (uc) uc->timestamp = timestamp;
}

kcsmv_api_result_t* kcsmv_upload_client_begin(kcsmv_upload_client_t* uc) {
  if (!uc) return nullptr;
  uint32_t crc = 0;
  // The checksum is taken before the script is called, so a file that can no longer be read fails
  // here without a request.
  if (!kcsmv_param_calc_chksum_from_file(uc->local_path, 0, &crc)) {
    kcsmv::setLocalError(uc->client, "Cannot Open File");
    return nullptr;
  }
  kcsmv::ChecksumText checksum;
  kcsmv::formatChecksum(crc, checksum);
  kcsmv::ContentRangeText range;
  kcsmv::formatContentRange(0, 0, uc->total_size, range);

  kcsmv::ScriptCall call(uc->client, "api_upload_ex_begin");
  call.text(uc->local_path).text(uc->cloud_path).text(uc->device_id).text(checksum).text(range);
  if (!call.text(uc->conflict_mode).text(uc->timestamp).run(2)) return nullptr;
  uc->state = kcsmv::kBegun;
  // Only a begin whose script call ran resets the position; a second begin on the same client then
  // starts again from byte 0.
  uc->offset = 0;
  uc->cursor = 0;
  return call.textResult();
}

// Sends one step from the stored offset and cursor and stores the ones for the following step, so
// the calls have to be made in turn after begin. content_key is not kept and must be passed each
// time.
kcsmv_api_result_t* kcsmv_upload_client_next(kcsmv_upload_client_t* uc, kcsmv_progress_t* progress,
                                             const char* content_key) {
  if (!uc) return nullptr;
  kcsmv::ScriptCall call(uc->client, "api_upload_ex_next");
  call.text(uc->local_path).text(uc->cloud_path).text(uc->device_id).text(content_key);
  call.integer(static_cast<int64_t>(uc->offset)).integer(static_cast<int64_t>(uc->cursor));
  // A script call that does not run leaves offset and cursor as they were, so the same step can be
  // repeated.
  if (!call.text(uc->conflict_mode).text(uc->timestamp).run(4)) return nullptr;

  // Results from the top: ok, text, bytes sent in this step, next cursor.
  uint64_t sent = kcsmv::byteCount(call.integerAt(-3));
  uint64_t next_cursor = kcsmv::byteCount(call.integerAt(-4));
  kcsmv_api_result_t* result = call.textResult();
  // The stored offset does not include this step yet, hence the sum: at offset 4096 with 1024
  // bytes sent, the progress shows 5120. It is filled only for an ok result.
  if (result && result->ok && progress) kcsmv::fillProgress(progress, uc->offset + sent, uc->total_size);
  uc->state = kcsmv::kStepping;
  uc->offset += sent;
  uc->cursor = next_cursor;
  return result;
}

uint64_t kcsmv_upload_client_get_total_size(const kcsmv_upload_client_t* uc) {
  return uc ? uc->total_size : 0;
}

// Frees memory only: nothing is sent to the service, and the kcsmv client stays open.
void kcsmv_upload_client_close(kcsmv_upload_client_t* uc) {
  if (!uc) return;
  std::free(uc->local_path);
  std::free(uc->cloud_path);
  std::free(uc->device_id);
  delete uc;
}

}  // extern "C"

/* Transfers of the kcsmv library that take several script calls and carry state between them:
 * an upload as a begin call and steps that each send a part of the file, a download as a begin
 * call and a step that writes the file, and trash work page by page.
 *
 * A transfer client borrows its kcsmv client, which must outlive it, and is used on the client's
 * thread. Failures are recorded in the kcsmv client's last error. */
#pragma once

#include <stdint.h>

#include "kcsmv_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of an upload or download. The record is written by the step calls on the transfer's
 * thread; a reader on another thread must copy it under its own synchronisation. */
typedef struct kcsmv_progress {
  uint64_t done;
  uint64_t remaining;
  int32_t finished; /* 1 once done reaches the total */
} kcsmv_progress_t;

/* Items of a trash listing or deletion. */
typedef struct kcsmv_trash_progress {
  uint32_t done;
  uint32_t remaining;
  int32_t finished;
} kcsmv_trash_progress_t;

typedef struct kcsmv_upload_client kcsmv_upload_client_t;
typedef struct kcsmv_download_client kcsmv_download_client_t;
typedef struct kcsmv_trash_client kcsmv_trash_client_t;

/* Upload of a non-empty local file. NULL (last error type KCSMV_ERROR_LOCAL) when the file cannot
 * be opened or is empty, or memory runs out. */
kcsmv_upload_client_t* kcsmv_client_api_open_upload_client(kcsmv_client_t* client, const char* local_path,
                                                           const char* cloud_path, const char* device_id);
/* The texts are borrowed until the client is closed. The conflict mode is "overwrite" until set;
 * the timestamp is none until set. */
void kcsmv_upload_client_set_conflictmode(kcsmv_upload_client_t* uc, const char* mode);
void kcsmv_upload_client_set_timestamp(kcsmv_upload_client_t* uc, const char* timestamp);
/* Calls "api_upload_ex_begin" with the file's checksum and the range 0-0/<size>. */
kcsmv_api_result_t* kcsmv_upload_client_begin(kcsmv_upload_client_t* uc);
/* Sends the next part through "api_upload_ex_next". When the script reports success, progress
 * (if given) receives the bytes sent so far; the offset advances by the part in every case. */
kcsmv_api_result_t* kcsmv_upload_client_next(kcsmv_upload_client_t* uc, kcsmv_progress_t* progress,
                                             const char* content_key);
uint64_t kcsmv_upload_client_get_total_size(const kcsmv_upload_client_t* uc);
void kcsmv_upload_client_close(kcsmv_upload_client_t* uc);

kcsmv_download_client_t* kcsmv_client_api_open_download_client(kcsmv_client_t* client, const char* cloud_path,
                                                               const char* local_path, uint64_t total_size);
/* Calls "api_download_ex_begin". */
kcsmv_api_result_t* kcsmv_download_client_begin(kcsmv_download_client_t* dc);
/* Lets the script write the local file through "api_download_ex_next", no further than the total
 * size: the script counts each piece before writing it, and the count refuses a piece that would
 * go past the total (a VALIDATION_ERROR). 1 on success; 0 on failure, also when the script left
 * the file missing, empty or longer than the total ("UnexpectedFileSize"). */
int kcsmv_download_client_next(kcsmv_download_client_t* dc, kcsmv_progress_t* progress, const char* file_key);
/* The step of kcsmv_download_client_next from the given offset. */
int kcsmv_download_client_resume(kcsmv_download_client_t* dc, kcsmv_progress_t* progress,
                                 const char* file_key, uint64_t offset);
uint64_t kcsmv_download_client_get_total_size(const kcsmv_download_client_t* dc);
/* The bytes the script has counted; safe to read from another thread during a step. */
uint64_t kcsmv_download_client_get_current_downloaded_size(const kcsmv_download_client_t* dc);
void kcsmv_download_client_close(kcsmv_download_client_t* dc);

/* Trash work with per_page items per page (at least 1). */
kcsmv_trash_client_t* kcsmv_client_api_open_trash_client(kcsmv_client_t* client, int32_t per_page);
/* Learns the number of items; 1 when the trash holds any, else 0. */
int kcsmv_trash_client_begin(kcsmv_trash_client_t* tc);
/* Lists the current page and moves to the next. */
kcsmv_api_result_t* kcsmv_trash_client_get_list(kcsmv_trash_client_t* tc, kcsmv_trash_progress_t* progress);
/* Deletes the items of the first page for good; 1 when all of them went. */
int kcsmv_trash_client_delete(kcsmv_trash_client_t* tc, kcsmv_trash_progress_t* progress);
int32_t kcsmv_trash_client_get_count_to_operate(const kcsmv_trash_client_t* tc);
int32_t kcsmv_trash_client_get_allitems(const kcsmv_trash_client_t* tc);
int32_t kcsmv_trash_client_get_pages(const kcsmv_trash_client_t* tc);
int32_t kcsmv_trash_client_get_current_page(const kcsmv_trash_client_t* tc);
void kcsmv_trash_client_set_current_page(kcsmv_trash_client_t* tc, int32_t page);
void kcsmv_trash_client_close(kcsmv_trash_client_t* tc);

#ifdef __cplusplus
}
#endif

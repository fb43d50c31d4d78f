/* Records parsed from the JSON documents that the protocol script returns. Each parser takes the
 * text of a result and returns a new record, or NULL when the text is not a JSON object; each
 * record is released by its free function. A field of the wrong JSON type reads as missing. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The fields every document has: "resultCode" and the object "status". */
typedef struct kcsmv_result_base {
  int32_t result_code;
  int32_t status_code;
  char* message;
} kcsmv_result_base_t;

typedef struct kcsmv_result_item {
  char* display_name;
  char* display_path;
  char* href;
  char* name; /* URL-decoded */
  char* date_time;
  char* content_type;
  char* size;
  uint64_t actual_size;
  char* delete_time; /* trash items: when the item was deleted, in the form of date_time */
} kcsmv_result_item_t;

typedef struct kcsmv_result_fileinfo {
  kcsmv_result_base_t base;
  char* action;
  int32_t all_items;
  int32_t page;
  int32_t pages;
  kcsmv_result_item_t* items; /* NULL when there are none */
  int32_t item_count;
} kcsmv_result_fileinfo_t;

typedef struct kcsmv_result_upload {
  kcsmv_result_base_t base;
  char* content_key;
  char* content_range;
  char* checksum;
} kcsmv_result_upload_t;

typedef struct kcsmv_result_download {
  kcsmv_result_base_t base;
  char* file_key;
} kcsmv_result_download_t;

typedef struct kcsmv_result_directoryinfo {
  kcsmv_result_base_t base;
  uint64_t size;
} kcsmv_result_directoryinfo_t;

typedef struct kcsmv_result_storageinfo {
  kcsmv_result_base_t base;
  uint64_t max_size;
  uint64_t use_size;
  uint64_t real_size;
  uint64_t trash_size;
} kcsmv_result_storageinfo_t;

typedef struct kcsmv_result_trash_delete {
  kcsmv_result_base_t base;
} kcsmv_result_trash_delete_t;

typedef struct kcsmv_result_trash_restore {
  kcsmv_result_base_t base;
} kcsmv_result_trash_restore_t;

/* The failure a parsed document reports. */
typedef struct kcsmv_api_error {
  int32_t code; /* -999 without a document, else -1 */
  int32_t result_code;
  int32_t status_code;
  const char* message; /* borrowed from the record */
} kcsmv_api_error_t;

kcsmv_result_fileinfo_t* kcsmv_api_result_parse_fileinfo(const char* text);
kcsmv_result_upload_t* kcsmv_api_result_parse_upload(const char* text);
kcsmv_result_download_t* kcsmv_api_result_parse_download(const char* text);
kcsmv_result_directoryinfo_t* kcsmv_api_result_parse_directoryinfo(const char* text);
kcsmv_result_storageinfo_t* kcsmv_api_result_parse_storageinfo(const char* text);
kcsmv_result_trash_delete_t* kcsmv_api_result_parse_trash_delete(const char* text);
kcsmv_result_trash_restore_t* kcsmv_api_result_parse_trash_restore(const char* text);

void kcsmv_api_result_free_fileinfo(kcsmv_result_fileinfo_t* record);
void kcsmv_api_result_free_upload(kcsmv_result_upload_t* record);
void kcsmv_api_result_free_download(kcsmv_result_download_t* record);
void kcsmv_api_result_free_directoryinfo(kcsmv_result_directoryinfo_t* record);
void kcsmv_api_result_free_storageinfo(kcsmv_result_storageinfo_t* record);
void kcsmv_api_result_free_trash_delete(kcsmv_result_trash_delete_t* record);
void kcsmv_api_result_free_trash_restore(kcsmv_result_trash_restore_t* record);

/* Fills out_error (which must be given) from a record's common fields; result may be NULL. */
void kcsmv_result_base_get_api_error(const kcsmv_result_base_t* result, kcsmv_api_error_t* out_error);

#ifdef __cplusplus
}
#endif

// Parsers of the JSON documents the protocol script returns. A field of the wrong JSON type reads
// as missing: texts as none (and so does a text holding a NUL), numbers as 0.
#include <jansson.h>

#include <cassert>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "kcsmv_param.h"
#include "kcsmv_response.h"

namespace {

// The document's root object, or NULL (a syntax error is reported on standard output).
json_t* loadObject(const char* text) {
  if (!text) return nullptr;
  json_error_t error;
  // A NUL in one text must not refuse the whole document: that text alone reads as missing.
  json_t* root = json_loads(text, JSON_ALLOW_NUL, &error);
  if (!root) {
    std::printf("(%d,%d) %s\n", error.line, error.column, error.text);
    return nullptr;
  }
  // A root array is valid JSON but has no named fields, so it is refused, and the reference
  // json_loads returned is dropped first.
  if (!json_is_object(root)) {
    json_decref(root);
    return nullptr;
  }
  return root;
}

// NULL also for a text holding a NUL, which a C string would cut short into another text.
char* copyString(const json_t* object, const char* key) {
  // json_object_get accepts NULL or a non-object and then gives NULL, which json_is_string
  // rejects. Callers can therefore pass a missing parent object without checking it. The value is
  // borrowed and needs no decref.
  const json_t* value = json_object_get(object, key);
  if (!json_is_string(value) || std::strlen(json_string_value(value)) != json_string_length(value))
    return nullptr;
  return strdup(json_string_value(value));
}

int32_t readInteger(const json_t* object, const char* key) {
  const json_t* value = json_object_get(object, key);
  // The type must match exactly: the string "200" and the real 200.0 both read as 0.
  return json_is_integer(value) ? static_cast<int32_t>(json_integer_value(value)) : 0;
}

// A size sent as a decimal string.
uint64_t readDecimal(const json_t* object, const char* key) {
  const json_t* value = json_object_get(object, key);
  if (!json_is_string(value)) return 0;
  const char* text = json_string_value(value);
  uint64_t number = 0;
  // number stays 0 when the text does not start with a digit or the value exceeds uint64_t.
  // Parsing stops at the first non-digit, so "12ab" gives 12.
  std::from_chars(text, text + std::strlen(text), number);
  return number;
}

// Without a status object the zeroed record keeps status_code 0 and no message, and reportsSuccess
// counts 0 as success.
void readBase(const json_t* root, kcsmv_result_base_t* base) {
  base->result_code = readInteger(root, "resultCode");
  const json_t* status = json_object_get(root, "status");
  if (!json_is_object(status)) return;
  base->status_code = readInteger(status, "statusCode");
  base->message = copyString(status, "message");
}

void freeBase(kcsmv_result_base_t* base) { std::free(base->message); }

// Fills one zeroed item. An element that is not an object leaves the texts NULL and the size 0, so
// it still holds its place in the list.
void readItem(const json_t* element, kcsmv_result_item_t* item) {
  item->display_name = copyString(element, "displayname");
  item->display_path = copyString(element, "displaypath");
  item->href = copyString(element, "href");
  const json_t* name = json_object_get(element, "name");
  // The name arrives URL-encoded, unlike the other texts: "a+b%2Fc" becomes "a b/c". A malformed
  // escape ends the name at that point.
  if (json_is_string(name)) item->name = kcsmv_util_url_decode(json_string_value(name));
  // prop may be missing; the readers below take NULL and give 0 or no text.
  const json_t* prop = json_object_get(element, "prop");
  item->actual_size = readDecimal(prop, "actualsize");
  item->content_type = copyString(prop, "contenttype");
  item->date_time = copyString(prop, "datetime");
  item->size = copyString(prop, "size");
  item->delete_time = copyString(prop, "deletetime");
}

// Fields that were never filled are NULL, which free ignores. A text field added to readItem has
// to be added to this list as well.
void freeItem(kcsmv_result_item_t* item) {
  for (char* text : {item->display_name, item->display_path, item->href, item->name, item->date_time,
                     item->content_type, item->size, item->delete_time})
    std::free(text);
}

void readFileinfo(const json_t* root, kcsmv_result_fileinfo_t* record) {
  const json_t* response = json_object_get(root, "response");
  // The action and items come from a nested "response" object when there is one, otherwise from
  // the root. The paging numbers below are read from the root's "info" in both cases.
  const json_t* listing = json_is_object(response) ? response : root;
  record->action = copyString(listing, "action");
  const json_t* info = json_object_get(root, "info");
  record->all_items = readInteger(info, "allitems");
  record->page = readInteger(info, "page");
  record->pages = readInteger(info, "pages");

  const json_t* items = json_object_get(listing, "items");
  size_t count = json_is_array(items) ? json_array_size(items) : 0;
  // item_count is an int32_t, so a larger array is not read at all. For an empty, missing or
  // oversized list, items stays NULL and item_count 0.
  if (count == 0 || count > INT32_MAX) return;
  record->items = static_cast<kcsmv_result_item_t*>(std::calloc(count, sizeof(kcsmv_result_item_t)));
  if (!record->items) return;
  // Set only once the array exists, because freeFileinfo walks item_count entries; a count without
  // an array would make it read through NULL.
  record->item_count = static_cast<int32_t>(count);
  for (size_t i = 0; i < count; ++i) readItem(json_array_get(items, i), &record->items[i]);
}

void freeFileinfo(kcsmv_result_fileinfo_t* record) {
  std::free(record->action);
  // Each item's texts go before the array that holds their pointers.
  for (int32_t i = 0; i < record->item_count; ++i) freeItem(&record->items[i]);
  std::free(record->items);
}

void readUpload(const json_t* root, kcsmv_result_upload_t* record) {
  record->content_key = copyString(root, "contentkey");
  record->checksum = copyString(root, "chksum");
  record->content_range = copyString(root, "contentrange");
}

void freeUpload(kcsmv_result_upload_t* record) {
  std::free(record->content_key);
  std::free(record->checksum);
  std::free(record->content_range);
}

void readDownload(const json_t* root, kcsmv_result_download_t* record) {
  record->file_key = copyString(root, "filekey");
}

void freeDownload(kcsmv_result_download_t* record) { std::free(record->file_key); }

void readDirectoryinfo(const json_t* root, kcsmv_result_directoryinfo_t* record) {
  record->size = readDecimal(root, "size");
}

void readStorageinfo(const json_t* root, kcsmv_result_storageinfo_t* record) {
  record->max_size = readDecimal(root, "maxsize");
  record->use_size = readDecimal(root, "usesize");
  record->real_size = readDecimal(root, "realsize");
  record->trash_size = readDecimal(root, "trashsize");
}

// Stands in as the reader for documents that carry nothing beyond the common base fields.
template <typename Record>
void noMoreFields(const json_t*, Record*) {}

// The matching release step for records that own no memory besides the base message.
template <typename Record>
void noMoreOwned(Record*) {}

// Loads the text, then fills a new record's common fields and the rest with read.
template <typename Record, typename Read>
Record* parse(const char* text, Read read) {
  json_t* root = loadObject(text);
  if (!root) return nullptr;
  // Zeroed memory is what the readers and release functions depend on: a field that is skipped or
  // missing already reads as 0 or NULL and can be freed.
  auto* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
  if (record) {
    readBase(root, &record->base);
    read(root, record);
  }
  // The record's texts are copies, so the JSON tree can go whether or not the record was
  // allocated.
  json_decref(root);
  return record;
}

template <typename Record, typename FreeRest>
void release(Record* record, FreeRest freeRest) {
  // NULL is accepted, so the result of a failed parse can be passed straight on. The owned texts
  // are freed first, since their pointers live inside the record.
  if (!record) return;
  freeBase(&record->base);
  freeRest(record);
  std::free(record);
}

}  // namespace

extern "C" {

// NULL means the text was missing, was not a JSON object, or memory for the record ran out. A
// missing or mistyped field does not fail the parse.
kcsmv_result_fileinfo_t* kcsmv_api_result_parse_fileinfo(const char* text) {
  return parse<kcsmv_result_fileinfo_t>(text, readFileinfo);
}

kcsmv_result_upload_t* kcsmv_api_result_parse_upload(const char* text) {
  return parse<kcsmv_result_upload_t>(text, readUpload);
}

kcsmv_result_download_t* kcsmv_api_result_parse_download(const char* text) {
  return parse<kcsmv_result_download_t>(text, readDownload);
}

kcsmv_result_directoryinfo_t* kcsmv_api_result_parse_directoryinfo(const char* text) {
  return parse<kcsmv_result_directoryinfo_t>(text, readDirectoryinfo);
}

kcsmv_result_storageinfo_t* kcsmv_api_result_parse_storageinfo(const char* text) {
  return parse<kcsmv_result_storageinfo_t>(text, readStorageinfo);
}

// Only the result code and status are read here; further fields in the document are ignored.
kcsmv_result_trash_delete_t* kcsmv_api_result_parse_trash_delete(const char* text) {
  return parse<kcsmv_result_trash_delete_t>(text, noMoreFields<kcsmv_result_trash_delete_t>);
}

kcsmv_result_trash_restore_t* kcsmv_api_result_parse_trash_restore(const char* text) {
  return parse<kcsmv_result_trash_restore_t>(text, noMoreFields<kcsmv_result_trash_restore_t>);
}

void kcsmv_api_result_free_fileinfo(kcsmv_result_fileinfo_t* record) { release(record, freeFileinfo); }

void kcsmv_api_result_free_upload(kcsmv_result_upload_t* record) { release(record, freeUpload); }

void kcsmv_api_result_free_download(kcsmv_result_download_t* record) { release(record, freeDownload); }

// The size is a plain number, so only the base message and the record itself need releasing.
void kcsmv_api_result_free_directoryinfo(kcsmv_result_directoryinfo_t* record) {
  release(record, noMoreOwned<kcsmv_result_directoryinfo_t>);
}

void kcsmv_api_result_free_storageinfo(kcsmv_result_storageinfo_t* record) {
  release(record, noMoreOwned<kcsmv_result_storageinfo_t>);
}

void kcsmv_api_result_free_trash_delete(kcsmv_result_trash_delete_t* record) {
  release(record, noMoreOwned<kcsmv_result_trash_delete_t>);
}

void kcsmv_api_result_free_trash_restore(kcsmv_result_trash_restore_t* record) {
  release(record, noMoreOwned<kcsmv_result_trash_restore_t>);
}

// The message is handed over as a borrowed pointer, not a copy: it is valid only while result
// lives and must not be freed through out_error.
void kcsmv_result_base_get_api_error(const kcsmv_result_base_t* result, kcsmv_api_error_t* out_error) {
  assert(out_error != NULL);
  // With NDEBUG the assert above disappears, and this check keeps a NULL target from being
  // written.
  if (!out_error) return;
  // Without a parsed document the first member is -999 and there is no message; with one it is -1,
  // whatever status the document reports.
  if (!result) {
    *out_error = {-999, 0, 0, nullptr};
    return;
  }
  *out_error = {-1, result->result_code, result->status_code, result->message};
}

}  // extern "C"

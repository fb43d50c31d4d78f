// Fuzz target: the parsers of the JSON documents that the Morvane protocol script returns. The
// documents carry what the storage service replied, so every byte of them is the peer's.
//
// Input: the document text (cut at its first NUL, as the script's text reaches the parsers). Every
// parser reads the same text; each record it returns must free cleanly and hold whole texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "kcsmv_response.h"

namespace {

void CheckBase(const kcsmv_result_base_t& base) {
  fuzz::ReadText(base.message);
  kcsmv_api_error_t error;
  kcsmv_result_base_get_api_error(&base, &error);
  FUZZ_CHECK(error.code == -1 && error.message == base.message);
}

void CheckFileinfo(const char* text) {
  kcsmv_result_fileinfo_t* record = kcsmv_api_result_parse_fileinfo(text);
  if (!record) return;
  CheckBase(record->base);
  fuzz::ReadText(record->action);
  FUZZ_CHECK(record->item_count >= 0);
  FUZZ_CHECK((record->items == nullptr) == (record->item_count == 0));
  for (int32_t i = 0; i < record->item_count; ++i) {
    const kcsmv_result_item_t& item = record->items[i];
    for (const char* field : {item.display_name, item.display_path, item.href, item.name, item.date_time,
                              item.content_type, item.size})
      fuzz::ReadText(field);
  }
  kcsmv_api_result_free_fileinfo(record);
}

void CheckUpload(const char* text) {
  kcsmv_result_upload_t* record = kcsmv_api_result_parse_upload(text);
  if (!record) return;
  CheckBase(record->base);
  fuzz::ReadText(record->content_key);
  fuzz::ReadText(record->content_range);
  fuzz::ReadText(record->checksum);
  kcsmv_api_result_free_upload(record);
}

void CheckDownload(const char* text) {
  kcsmv_result_download_t* record = kcsmv_api_result_parse_download(text);
  if (!record) return;
  CheckBase(record->base);
  fuzz::ReadText(record->file_key);
  kcsmv_api_result_free_download(record);
}

// The parsers whose records hold nothing but numbers besides the common fields.
template <typename Record>
void CheckPlain(Record* (*parse)(const char*), void (*release)(Record*), const char* text) {
  Record* record = parse(text);
  if (!record) return;
  CheckBase(record->base);
  release(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckFileinfo(text.c_str());
  CheckUpload(text.c_str());
  CheckDownload(text.c_str());
  CheckPlain(kcsmv_api_result_parse_directoryinfo, kcsmv_api_result_free_directoryinfo, text.c_str());
  CheckPlain(kcsmv_api_result_parse_storageinfo, kcsmv_api_result_free_storageinfo, text.c_str());
  CheckPlain(kcsmv_api_result_parse_trash_delete, kcsmv_api_result_free_trash_delete, text.c_str());
  CheckPlain(kcsmv_api_result_parse_trash_restore, kcsmv_api_result_free_trash_restore, text.c_str());
  return 0;
}

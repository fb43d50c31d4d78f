// The JSON result parsers against fixtures, documents with fields of the wrong type, and
// malformed texts.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/kcsmv_test_support.h"

using namespace kcsmv_test;

namespace {

// A missing or empty fixture is reported here by name, but the empty text is still returned. Every
// parser rejects it, so the ASSERT_TRUE on the record then stops the test.
std::string fixture(const std::string& name) {
  std::ifstream in(testdata("responses/" + name));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

// The deleter is a plain function pointer, so each record has to be constructed together with the
// free function of its own type. unique_ptr does not call the deleter for NULL, so a rejected text
// frees nothing.
template <typename Record>
using Parsed = std::unique_ptr<Record, void (*)(Record*)>;

// The text is often a temporary that is gone before the record is read, so the tests count on the
// record holding its own copies of the strings.
Parsed<kcsmv_result_fileinfo_t> parseFileinfo(const std::string& text) {
  return {kcsmv_api_result_parse_fileinfo(text.c_str()), kcsmv_api_result_free_fileinfo};
}

// Whether parse gives a record for a text.
template <typename Record>
std::function<bool(const char*)> accepts(Record* (*parse)(const char*), void (*release)(Record*)) {
  // The two function pointers are captured by value, as the returned function outlives this call.
  // The record is released as soon as it has been compared with nullptr, and a null text is handed
  // to the parser as it is.
  return [=](const char* text) { return Parsed<Record>(parse(text), release) != nullptr; };
}

std::string orNull(const char* text) { return text ? text : "(null)"; }

TEST(KcsmvResponse, FileinfoWithItemsUnderResponseAndCountsUnderInfo) {
  auto info = parseFileinfo(fixture("fileinfo_response.json"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->base.result_code, 0);
  EXPECT_EQ(info->base.status_code, 200);
  EXPECT_EQ(orNull(info->base.message), "OK");
  EXPECT_EQ(orNull(info->action), "list");
  EXPECT_EQ(info->all_items, 45);
  EXPECT_EQ(info->page, 2);
  EXPECT_EQ(info->pages, 3);
  // The counts are separate: all_items is a number read from the document, 45 here, while
  // item_count is the length of items. It is asserted because items[0] to items[2] are read below.
  ASSERT_EQ(info->item_count, 3);

  const kcsmv_result_item_t& file = info->items[0];
  EXPECT_EQ(file.delete_time, nullptr) << "only trash items carry a deletion time";
  EXPECT_EQ(orNull(file.display_name), "report.pdf");
  EXPECT_EQ(orNull(file.display_path), "/docs/report.pdf");
  // href keeps its %20 escape, while name comes out decoded, with a real space in it.
  EXPECT_EQ(orNull(file.href), "/docs/report%20final.pdf");
  EXPECT_EQ(orNull(file.name), "report final+v2.pdf");
  EXPECT_EQ(orNull(file.date_time), "2024/01/02 03:04:05");
  EXPECT_EQ(orNull(file.content_type), "application/pdf");
  EXPECT_EQ(orNull(file.size), "1 KB");
  EXPECT_EQ(file.actual_size, 1024u);

  const kcsmv_result_item_t& folder = info->items[1];
  EXPECT_EQ(orNull(folder.content_type), "httpd/unix-directory");
  EXPECT_EQ(folder.actual_size, 0u);

  // Fields of the wrong type read as missing; sizes beyond 32 bits come through whole.
  const kcsmv_result_item_t& big = info->items[2];
  EXPECT_EQ(big.display_name, nullptr);
  EXPECT_EQ(big.size, nullptr);
  EXPECT_EQ(big.name, nullptr);
  // 6442450944 is 6 * 2^30, above the 32-bit limit of 4294967296. Cut to 32 bits it would read as
  // 2147483648.
  EXPECT_EQ(big.actual_size, 6442450944u);
}

TEST(KcsmvResponse, FileinfoAtTheRootAndEmpty) {
  auto root = parseFileinfo(fixture("fileinfo_root.json"));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->base.result_code, 3);
  EXPECT_EQ(root->base.status_code, 0);
  EXPECT_EQ(root->base.message, nullptr);
  EXPECT_EQ(orNull(root->action), "trashlist");
  EXPECT_EQ(root->all_items, 1);
  EXPECT_EQ(root->page, 0);
  ASSERT_EQ(root->item_count, 1);
  EXPECT_EQ(orNull(root->items[0].name), "a.txt");
  EXPECT_EQ(root->items[0].actual_size, 10u);
  EXPECT_EQ(orNull(root->items[0].delete_time), "2024/02/03 04:05:06");

  auto empty = parseFileinfo(fixture("fileinfo_empty.json"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->items, nullptr);
  EXPECT_EQ(empty->item_count, 0);
  EXPECT_EQ(empty->all_items, 0);
}

// Each field is present but unusable: "7" is a string, so result_code is 0 and not 7, and 4.5 is
// no integer, so all_items is 0. An array as "response" does not hide the "action" at the root,
// and an object as "items" counts as no items.
TEST(KcsmvResponse, WrongTypesReadAsMissing) {
  auto info = parseFileinfo(
      R"({"resultCode":"7","status":{"statusCode":"200","message":5},"response":[],"items":{"a":1},)"
      R"("info":{"allitems":4.5},"action":"root"})");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->base.result_code, 0);
  EXPECT_EQ(info->base.status_code, 0);
  EXPECT_EQ(info->base.message, nullptr);
  EXPECT_EQ(orNull(info->action), "root");
  EXPECT_EQ(info->all_items, 0);
  EXPECT_EQ(info->item_count, 0);

  // Entries that are not objects still take up a place, so item_count is 3 and the indexes match
  // those of the JSON array. In the last entry "prop" is a string, which leaves actual_size at 0
  // but does not stop href from being read.
  auto odd = parseFileinfo(R"({"status":[],"items":[7,null,{"prop":"x","href":"/h"}]})");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->base.status_code, 0);
  ASSERT_EQ(odd->item_count, 3);
  EXPECT_EQ(odd->items[0].href, nullptr);
  EXPECT_EQ(orNull(odd->items[2].href), "/h");
  EXPECT_EQ(odd->items[2].actual_size, 0u);
}

TEST(KcsmvResponse, TransferAndStorageDocuments) {
  Parsed<kcsmv_result_upload_t> upload(kcsmv_api_result_parse_upload(fixture("upload.json").c_str()),
                                       kcsmv_api_result_free_upload);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->base.status_code, 200);
  EXPECT_EQ(orNull(upload->base.message), "accepted");
  EXPECT_EQ(orNull(upload->content_key), "ck-7f3a");
  EXPECT_EQ(orNull(upload->content_range), "0-4095/10000");
  EXPECT_EQ(orNull(upload->checksum), "cbf43926");

  Parsed<kcsmv_result_download_t> download(kcsmv_api_result_parse_download(fixture("download.json").c_str()),
                                           kcsmv_api_result_free_download);
  ASSERT_TRUE(download);
  EXPECT_EQ(orNull(download->file_key), "fk-0042");

  Parsed<kcsmv_result_directoryinfo_t> directory(
      kcsmv_api_result_parse_directoryinfo(fixture("directoryinfo.json").c_str()),
      kcsmv_api_result_free_directoryinfo);
  ASSERT_TRUE(directory);
  // The whole unsigned range has to come through; a signed 64-bit value would end at
  // 9223372036854775807.
  EXPECT_EQ(directory->size, UINT64_MAX);

  Parsed<kcsmv_result_storageinfo_t> storage(
      kcsmv_api_result_parse_storageinfo(fixture("storageinfo.json").c_str()),
      kcsmv_api_result_free_storageinfo);
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->max_size, 53687091200u);
  EXPECT_EQ(storage->use_size, 1073741824u);
  EXPECT_EQ(storage->real_size, 1000000000u);
  EXPECT_EQ(storage->trash_size, 0u);
}

TEST(KcsmvResponse, TrashDocumentsAndTheirApiError) {
  std::string text = fixture("trash_error.json");
  Parsed<kcsmv_result_trash_delete_t> deleted(kcsmv_api_result_parse_trash_delete(text.c_str()),
                                              kcsmv_api_result_free_trash_delete);
  Parsed<kcsmv_result_trash_restore_t> restored(kcsmv_api_result_parse_trash_restore(text.c_str()),
                                                kcsmv_api_result_free_trash_restore);
  ASSERT_TRUE(deleted && restored);
  EXPECT_EQ(restored->base.status_code, 404);

  kcsmv_api_error_t error{};
  kcsmv_result_base_get_api_error(&deleted->base, &error);
  EXPECT_EQ(error.code, -1);
  EXPECT_EQ(error.result_code, 17);
  EXPECT_EQ(error.status_code, 404);
  // The pointers themselves are compared, not the texts: the error borrows the record's message,
  // so it may be read only while the record lives.
  EXPECT_EQ(error.message, deleted->base.message);
  EXPECT_EQ(orNull(error.message), "no such item");

  // The struct still holds the values of the call before, so this also shows that a null result
  // overwrites all four fields and not just the code.
  kcsmv_result_base_get_api_error(nullptr, &error);
  EXPECT_EQ(error.code, -999);
  EXPECT_EQ(error.result_code, 0);
  EXPECT_EQ(error.status_code, 0);
  EXPECT_EQ(error.message, nullptr);
}

TEST(KcsmvResponse, MalformedTextsAreRejectedByEveryParser) {
  const std::vector<std::function<bool(const char*)>> parsers = {
      accepts(kcsmv_api_result_parse_fileinfo, kcsmv_api_result_free_fileinfo),
      accepts(kcsmv_api_result_parse_upload, kcsmv_api_result_free_upload),
      accepts(kcsmv_api_result_parse_download, kcsmv_api_result_free_download),
      accepts(kcsmv_api_result_parse_directoryinfo, kcsmv_api_result_free_directoryinfo),
      accepts(kcsmv_api_result_parse_storageinfo, kcsmv_api_result_free_storageinfo),
      accepts(kcsmv_api_result_parse_trash_delete, kcsmv_api_result_free_trash_delete),
      accepts(kcsmv_api_result_parse_trash_restore, kcsmv_api_result_free_trash_restore),
  };
  // The brackets are balanced, but 100000 levels deep, so a parser that recursed without a limit
  // could run out of stack on them.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The list mixes texts that are not valid JSON, such as the trailing comma, with valid documents
  // whose top level is no object, such as 42 and null.
  const char* texts[] = {
      nullptr,     "", "{", "{\"a\":1,}", "[1,2]", "\"text\"", "42", "null", "{\"items\":[{\"name\":\"%zz\"",
      deep.c_str()};
  for (size_t p = 0; p < parsers.size(); ++p) {
    // The message is cut to 40 characters because the nested text is 200000 long.
    for (const char* text : texts)
      EXPECT_FALSE(parsers[p](text)) << "parser " << p << ": " << orNull(text).substr(0, 40);
    // An empty object is accepted by the same functions, which proves that the refusals above come
    // from the texts and that no field is required.
    EXPECT_TRUE(parsers[p]("{}")) << "parser " << p;
  }
}

}  // namespace

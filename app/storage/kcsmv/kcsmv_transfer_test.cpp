// The upload, download and trash clients driven against the stand-in script: the offsets,
// cursors and pages they carry from one call to the next, and the progress they report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestEnvironment.h"
#include "testsupport/kcsmv_test_support.h"

using namespace kcsmv_test;

// Found by argument lookup, so they sit with the C records in the global namespace.
static bool operator==(const kcsmv_progress_t& a, const kcsmv_progress_t& b) {
  // The finished flag is compared as a number, so a step has to report exactly 1 at its end and
  // not just some non-zero value.
  return a.done == b.done && a.remaining == b.remaining && a.finished == b.finished;
}

static bool operator==(const kcsmv_trash_progress_t& a, const kcsmv_trash_progress_t& b) {
  return a.done == b.done && a.remaining == b.remaining && a.finished == b.finished;
}

// GoogleTest prints a record through this operator when an EXPECT_EQ fails; without it the message
// would show only raw bytes. The order is done, remaining, finished, as in the braces of the
// expected values below.
static std::ostream& operator<<(std::ostream& out, const kcsmv_progress_t& p) {
  return out << "{" << p.done << ", " << p.remaining << ", " << p.finished << "}";
}

static std::ostream& operator<<(std::ostream& out, const kcsmv_trash_progress_t& p) {
  return out << "{" << p.done << ", " << p.remaining << ", " << p.finished << "}";
}

namespace {

using Upload = kcsmv::UploadClient;
using Download = kcsmv::DownloadClient;
using Trash = kcsmv::TrashClient;

// Turns one JSON member into text so that strings and numbers can be compared alike. Numbers pass
// through a double and lose any fraction, yet the offsets used here, up to 6000000000, stay exact.
// A missing member, a JSON null and a document that did not parse all give "null"; booleans,
// arrays and objects give "?".
std::string field(const Json& json, const char* key) {
  const json_t* value = json_object_get(json.get(), key);
  if (json_is_string(value)) return json_string_value(value);
  if (json_is_number(value)) return std::to_string(static_cast<long long>(json_number_value(value)));
  return json_is_null(value) || !value ? "null" : "?";
}

// The offset and cursor a step was given, as the stub echoes them.
std::string stepSeen(const kcsmv_api_result_t* result) {
  // A null result ends up as "null/null", so a step that gave nothing shows as a plain mismatch
  // instead of a crash.
  Json json = parseJson(result ? result->text : nullptr);
  return field(json, "offset") + "/" + field(json, "cursor");
}

// GoogleTest builds a new fixture for each test, so each starts with its own directory and stub
// client. The transfer clients are locals of the test bodies and are closed before the fixture
// goes, which keeps the rule that the kcsmv client outlives them. Among the members, client_ is
// declared last and therefore closed before the directory is removed.
class KcsmvTransfer : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can use client_
  // without checking it.
  void SetUp() override { ASSERT_TRUE(client_); }
  kc::testing::TempDir dir_;
  Client client_ = openStubClient();
};

TEST_F(KcsmvTransfer, UploadBeginsAndStepsToTheEnd) {
  std::string data(10000, 'u');
  data.replace(0, 9, "123456789");
  writeFile(dir_ / "file", data);
  std::string local = (dir_ / "file").string();
  Upload uc(kcsmv_client_api_open_upload_client(client_.get(), local.c_str(), "/cloud/file", "rznzo"));
  ASSERT_TRUE(uc);
  EXPECT_EQ(kcsmv_upload_client_get_total_size(uc.get()), 10000u);

  Result begun(kcsmv_upload_client_begin(uc.get()));
  ASSERT_TRUE(begun) << lastError(client_.get()).message;
  Json begin = parseJson(begun->text);
  // Computed from the bytes in memory, so the comparison below holds only if the begin call took
  // its checksum over the same content from the file.
  Text checksum(kcsmv_param_gen_chksum(
      kcsmv_param_calc_chksum(reinterpret_cast<const unsigned char*>(data.data()), data.size(), 0)));
  std::string expectedArgs = "[\"" + local + "\",\"/cloud/file\",\"rznzo\",\"" + checksum.get() +
                             "\",\"0-0/10000\",\"overwrite\",null]";
  // The compact form has no spaces after commas, which lets the whole argument list be compared as
  // one string, order included. Its last two entries are the defaults: mode "overwrite" and no
  // timestamp.
  Text args(json_dumps(json_object_get(begin.get(), "args"), JSON_COMPACT));
  EXPECT_EQ(std::string(args.get()), expectedArgs);

  // Set only after begin has been called with the defaults, so the loop proves that the steps use
  // the values current at the time of the step. Both texts are borrowed; the literals live long
  // enough.
  kcsmv_upload_client_set_timestamp(uc.get(), "20240102030405");
  kcsmv_upload_client_set_conflictmode(uc.get(), "rename");
  // Each row pairs the offset and cursor a step receives with the progress it leaves. The third
  // step starts at 8192, where only 1808 bytes are left, so done ends at 10000 and not at 8192 +
  // 4096 = 12288.
  const struct {
    std::string seen;
    kcsmv_progress_t progress;
  } steps[] = {
      {"0/0", {4096, 5904, 0}},
      {"4096/8192", {8192, 1808, 0}},
      {"8192/16384", {10000, 0, 1}},
  };
  for (const auto& step : steps) {
    kcsmv_progress_t progress{};
    Result result(kcsmv_upload_client_next(uc.get(), &progress, "ck-1"));
    ASSERT_TRUE(result);
    EXPECT_EQ(stepSeen(result.get()), step.seen);
    EXPECT_EQ(progress, step.progress);
    Json json = parseJson(result->text);
    EXPECT_EQ(field(json, "mode"), "rename");
    EXPECT_EQ(field(json, "timestamp"), "20240102030405");
    EXPECT_EQ(field(json, "device"), "rznzo");
  }
}

TEST_F(KcsmvTransfer, UploadStepReportedAsFailedStillAdvances) {
  writeFile(dir_ / "file", std::string(1000, 'u'));
  Upload uc(kcsmv_client_api_open_upload_client(client_.get(), (dir_ / "file").c_str(), "/c", "d"));
  ASSERT_TRUE(uc);

  // The sevens are values no step would produce here, so finding them unchanged shows that a
  // failed step does not write the progress.
  kcsmv_progress_t progress{7, 7, 7};
  Result failed(kcsmv_upload_client_next(uc.get(), &progress, "fail step:100"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->ok, 0);
  EXPECT_EQ(progress, (kcsmv_progress_t{7, 7, 7}));
  EXPECT_EQ(lastError(client_.get()).type, KCSMV_ERROR_SCRIPT);

  // The failed part of 100 bytes still moved the offset, so this step starts at 100 and reports
  // 200 done of 1000.
  Result next(kcsmv_upload_client_next(uc.get(), &progress, "step:100"));
  ASSERT_TRUE(next);
  EXPECT_EQ(stepSeen(next.get()), "100/200");
  EXPECT_EQ(progress, (kcsmv_progress_t{200, 800, 0}));

  // A step that raises leaves the offset where it was.
  runScript(client_.get(),
            "local step = api_upload_ex_next\n"
            "api_upload_ex_next = function() api_upload_ex_next = step error('HTTP_SERVER_ERROR 500') end\n"
            "return 'ok', true");
  // The replacement puts the real function back before it raises, so exactly one call fails. A
  // raised error gives no result at all, unlike a reported failure, which gives a result whose ok
  // is 0.
  EXPECT_EQ(kcsmv_upload_client_next(uc.get(), &progress, "step:100"), nullptr);
  EXPECT_EQ(lastError(client_.get()).code, 500);
  Result after(kcsmv_upload_client_next(uc.get(), &progress, "step:100"));
  EXPECT_EQ(stepSeen(after.get()), "200/400");
}

// The size is 4294967306, which cut to 32 bits would be 10. The first step leaves 1294967306
// bytes; the second starts at 3000000000, past the signed 32-bit range, with a cursor of
// 6000000000, past the unsigned one.
TEST_F(KcsmvTransfer, UploadOfFourGibibytesAndMoreIsCarriedWhole) {
  const uint64_t size = (uint64_t{4} << 30) + 10;
  std::filesystem::path sparse = dir_ / "sparse";
  writeFile(sparse, "");
  // Extending the empty file sets its length without writing the data, so file systems with sparse
  // files need hardly any disk space.
  std::filesystem::resize_file(sparse, size);
  Upload uc(kcsmv_client_api_open_upload_client(client_.get(), sparse.c_str(), "/c/big", "d"));
  ASSERT_TRUE(uc);
  EXPECT_EQ(kcsmv_upload_client_get_total_size(uc.get()), size);

  kcsmv_progress_t progress{};
  Result first(kcsmv_upload_client_next(uc.get(), &progress, "step:3000000000"));
  EXPECT_EQ(stepSeen(first.get()), "0/0");
  EXPECT_EQ(progress, (kcsmv_progress_t{3000000000u, size - 3000000000u, 0}));
  Result second(kcsmv_upload_client_next(uc.get(), &progress, "step:3000000000"));
  EXPECT_EQ(stepSeen(second.get()), "3000000000/6000000000");
  EXPECT_EQ(progress, (kcsmv_progress_t{size, 0, 1}));
}

TEST_F(KcsmvTransfer, UploadOpenRefusesMissingAndEmptyFiles) {
  writeFile(dir_ / "empty", "");
  // Both cases give the same type and message, so a caller cannot tell them apart by the last
  // error.
  for (const char* name : {"empty", "missing"}) {
    EXPECT_EQ(kcsmv_client_api_open_upload_client(client_.get(), (dir_ / name).c_str(), "/c", "d"), nullptr);
    kcsmv_error_t error = lastError(client_.get());
    EXPECT_EQ(error.type, KCSMV_ERROR_LOCAL);
    EXPECT_STREQ(error.message, "OutOfMemory");
  }
}

TEST_F(KcsmvTransfer, DownloadWritesTheFileAndCountsItsPieces) {
  std::string local = (dir_ / "out").string();
  Download dc(kcsmv_client_api_open_download_client(client_.get(), "/bytes/2500", local.c_str(), 2500));
  ASSERT_TRUE(dc);
  Result begun(kcsmv_download_client_begin(dc.get()));
  ASSERT_TRUE(begun);
  Json begin = parseJson(begun->text);
  std::string fileKey = field(begin, "filekey");
  EXPECT_EQ(fileKey, "fk:/bytes/2500");

  kcsmv_progress_t progress{};
  // The key returned by the begin call is handed back to the step by the caller.
  ASSERT_EQ(kcsmv_download_client_next(dc.get(), &progress, fileKey.c_str()), 1);
  EXPECT_EQ(std::filesystem::file_size(local), 2500u);
  EXPECT_EQ(kcsmv_download_client_get_current_downloaded_size(dc.get()), 2500u);
  EXPECT_EQ(kcsmv_download_client_get_total_size(dc.get()), 2500u);
  EXPECT_EQ(progress, (kcsmv_progress_t{2500, 0, 1}));
}

TEST_F(KcsmvTransfer, DownloadResumesFromAnOffset) {
  std::string local = (dir_ / "out").string();
  writeFile(local, std::string(1000, 'x'));
  Download dc(kcsmv_client_api_open_download_client(client_.get(), "/bytes/2500", local.c_str(), 4000));
  ASSERT_TRUE(dc);
  kcsmv_progress_t progress{};
  // Counting starts at the given offset: 1000 bytes already there plus 1500 written make 2500. The
  // total is 4000, so the step succeeds while finished stays 0; success alone does not mean the
  // file is complete.
  ASSERT_EQ(kcsmv_download_client_resume(dc.get(), &progress, "fk", 1000), 1);
  EXPECT_EQ(std::filesystem::file_size(local), 2500u);
  EXPECT_EQ(kcsmv_download_client_get_current_downloaded_size(dc.get()), 2500u);
  EXPECT_EQ(progress, (kcsmv_progress_t{2500, 1500, 0}));
}

TEST_F(KcsmvTransfer, DownloadLeavingAnEmptyFileFails) {
  std::string local = (dir_ / "out").string();
  Download dc(kcsmv_client_api_open_download_client(client_.get(), "/empty", local.c_str(), 10));
  ASSERT_TRUE(dc);
  kcsmv_progress_t progress{};
  EXPECT_EQ(kcsmv_download_client_next(dc.get(), &progress, "fk"), 0);
  kcsmv_error_t error = lastError(client_.get());
  EXPECT_EQ(error.type, KCSMV_ERROR_LOCAL);
  EXPECT_STREQ(error.message, "UnexpectedFileSize");
}

// The script counts each piece before writing it; a piece past the total is not counted, and a
// script that writes it all the same leaves a file longer than the total, which fails the step.
TEST_F(KcsmvTransfer, DownloadPiecesPastTheTotalAreRefused) {
  std::string local = (dir_ / "out").string();
  Download dc(kcsmv_client_api_open_download_client(client_.get(), "/bytes/2500", local.c_str(), 2000));
  ASSERT_TRUE(dc);
  kcsmv_progress_t progress{};
  EXPECT_EQ(kcsmv_download_client_next(dc.get(), &progress, "fk"), 0);
  EXPECT_EQ(lastError(client_.get()).type, KCSMV_ERROR_LOCAL);
  EXPECT_STREQ(lastError(client_.get()).message, "UnexpectedFileSize");
  EXPECT_EQ(kcsmv_download_client_get_current_downloaded_size(dc.get()), 2000u);
  // With the count already at 2000, a single further byte is refused, and the script gets false
  // together with the total.
  EXPECT_EQ(runScript(client_.get(),
                      "local counted, total = glue.on_downloaded_step(1) return tostring(counted) .. ' ' .. "
                      "total, true"),
            "false 2000");
  // An empty piece does not go past the total, so it is accepted even when the count has reached
  // it.
  EXPECT_EQ(runScript(client_.get(), "return tostring(glue.on_downloaded_step(0)), true"), "true");
}

TEST_F(KcsmvTransfer, ClosedDownloadNoLongerReceivesStepReports) {
  Download first(kcsmv_client_api_open_download_client(client_.get(), "/bytes/10", (dir_ / "a").c_str(), 10));
  // The total is 30 for 20 bytes of content, which leaves room for the extra 5 reported below;
  // with a total of 20 they would be refused.
  Download second(
      kcsmv_client_api_open_download_client(client_.get(), "/bytes/20", (dir_ / "b").c_str(), 30));
  ASSERT_TRUE(first && second);
  ASSERT_EQ(kcsmv_download_client_next(first.get(), nullptr, "fk"), 1);
  ASSERT_EQ(kcsmv_download_client_next(second.get(), nullptr, "fk"), 1);

  // Closing the earlier download must not take the later one's registration with it.
  first.reset();
  runScript(client_.get(), "glue.on_downloaded_step(5) return 'ok', true");
  EXPECT_EQ(kcsmv_download_client_get_current_downloaded_size(second.get()), 25u);
  second.reset();
  // With no download left to receive it, the report must still return normally so that the script
  // runs on to its "ok".
  EXPECT_EQ(runScript(client_.get(), "glue.on_downloaded_step(5) return 'ok', true"), "ok");
}

void fillTrash(kcsmv_client_t* client, int count) {
  runScript(client,
            "for i = 1, " + std::to_string(count) + " do trash[i] = '/trash/f' .. i end return 'ok', true");
}

// Gives -1 when the text yields no file info, which keeps a failed listing apart from an empty
// page's 0. The count is copied out before the record is freed.
int itemsListed(const kcsmv_api_result_t* result) {
  kcsmv_result_fileinfo_t* info = kcsmv_api_result_parse_fileinfo(result ? result->text : nullptr);
  int count = info ? info->item_count : -1;
  kcsmv_api_result_free_fileinfo(info);
  return count;
}

TEST_F(KcsmvTransfer, TrashPagesThroughFortyFiveItemsTwentyAtATime) {
  fillTrash(client_.get(), 45);
  Trash tc(kcsmv_client_api_open_trash_client(client_.get(), 20));
  ASSERT_TRUE(tc);
  // The number of items is -1 until begin has learned it.
  EXPECT_EQ(kcsmv_trash_client_get_allitems(tc.get()), -1);
  ASSERT_EQ(kcsmv_trash_client_begin(tc.get()), 1);
  EXPECT_EQ(kcsmv_trash_client_get_allitems(tc.get()), 45);
  EXPECT_EQ(kcsmv_trash_client_get_pages(tc.get()), 3);
  EXPECT_EQ(kcsmv_trash_client_get_current_page(tc.get()), 1);

  // 45 items at 20 per page make three pages, the last with 5. The fourth call lists the last page
  // again, and done stays at 45 instead of growing with it.
  const struct {
    int listed;
    kcsmv_trash_progress_t progress;
  } pages[] = {{20, {20, 25, 0}}, {20, {40, 5, 0}}, {5, {45, 0, 1}}, {5, {45, 0, 1}}};
  for (const auto& page : pages) {
    kcsmv_trash_progress_t progress{};
    Result result(kcsmv_trash_client_get_list(tc.get(), &progress));
    ASSERT_TRUE(result);
    EXPECT_EQ(itemsListed(result.get()), page.listed);
    EXPECT_EQ(progress, page.progress);
  }
}

// A page size of 0 is raised to 1. Begin returns 0 for the empty trash and leaves the item count
// at -1, not 0.
TEST_F(KcsmvTransfer, TrashBeginOnAnEmptyTrashGivesZero) {
  Trash tc(kcsmv_client_api_open_trash_client(client_.get(), 0));
  ASSERT_TRUE(tc);
  EXPECT_EQ(kcsmv_trash_client_get_count_to_operate(tc.get()), 1);
  EXPECT_EQ(kcsmv_trash_client_begin(tc.get()), 0);
  EXPECT_EQ(kcsmv_trash_client_get_allitems(tc.get()), -1);
}

TEST_F(KcsmvTransfer, TrashDeleteEmptiesPageByPage) {
  fillTrash(client_.get(), 45);
  Trash tc(kcsmv_client_api_open_trash_client(client_.get(), 20));
  ASSERT_TRUE(tc);
  ASSERT_EQ(kcsmv_trash_client_begin(tc.get()), 1);
  // The step takes the first page each time, because the items behind it move up after a deletion:
  // 45 items become 25, then 5, then none.
  const kcsmv_trash_progress_t expected[] = {{20, 25, 0}, {40, 5, 0}, {45, 0, 1}};
  for (const auto& step : expected) {
    kcsmv_trash_progress_t progress{};
    ASSERT_EQ(kcsmv_trash_client_delete(tc.get(), &progress), 1);
    EXPECT_EQ(progress, step);
  }
  EXPECT_EQ(runScript(client_.get(),
                      "return tostring(#trash) .. ' ' .. trash_deleted[1] .. ' ' .. "
                      "trash_deleted[45], true"),
            "0 /trash/f1 /trash/f45");
  // Deleting from a trash that is already empty counts as success, and the progress may be null.
  EXPECT_EQ(kcsmv_trash_client_delete(tc.get(), nullptr), 1);
}

TEST_F(KcsmvTransfer, TrashDeleteStopsAtTheFirstFailure) {
  runScript(client_.get(), "trash = { '/a', '/locked', '/b' } return 'ok', true");
  Trash tc(kcsmv_client_api_open_trash_client(client_.get(), 10));
  ASSERT_TRUE(tc);
  ASSERT_EQ(kcsmv_trash_client_begin(tc.get()), 1);
  EXPECT_EQ(kcsmv_trash_client_delete(tc.get(), nullptr), 0);
  kcsmv_error_t error = lastError(client_.get());
  EXPECT_EQ(error.type, KCSMV_ERROR_HTTP);
  EXPECT_EQ(error.code, 403);
  // All three items fit on one page. '/a' was deleted before '/locked' failed and is not restored,
  // while '/b' was not tried.
  EXPECT_EQ(runScript(client_.get(), "return table.concat(trash, ','), true"), "/locked,/b");
}

}  // namespace

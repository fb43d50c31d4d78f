// The bundle's Morvane protocol scripts, loaded by the kcsmv library from resources/ as the
// application loads them, against the fake service's Morvane API: each client is configured the
// way the backend does it, from the fake account web API's server list and storage ticket.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "FakeCloud.h"
#include "TestEnvironment.h"
#include "testsupport/kcsmv_test_support.h"

using namespace kcsmv_test;

namespace {

using Upload = kcsmv::UploadClient;
using Download = kcsmv::DownloadClient;
using Trash = kcsmv::TrashClient;

const std::string kBuiltin = std::string(KC_RESOURCES_DIR) + "/builtin";
const std::string kBundleCa = kBuiltin + "/certs/mv_ca.pem";
constexpr uint64_t kStep = 262144;  // what the script sends per upload step

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Bytes that differ from one offset to the next, so that a misplaced piece shows.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // Without the i / 251 term the bytes would repeat every 256, and since a step of 262144 is a
  // multiple of 256, swapped steps would look alike. With it the first step starts with 0 and the
  // second with 262144 / 251 = 1044, which is 20 after the mask.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Equal bytes, or where they first differ (the bytes themselves are too long to print).
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // When one string is the beginning of the other, the position given is the length of the shorter
  // one.
  return ::testing::AssertionFailure()
         << actual.size() << " bytes instead of " << expected.size() << ", first difference at " << at;
}

// A missing key, a null object and a value that is not a string all give "", so comparing with a
// text also checks that the value is a JSON string.
std::string textOf(const json_t* object, const char* key) {
  const json_t* value = json_object_get(object, key);
  return json_is_string(value) ? json_string_value(value) : "";
}

// "yyyy/MM/dd HH:mm:ss" of the moment in Japan time, as the service lists dates.
std::string jstText(std::time_t moment) {
  // The nine hours are added first and the result is then formatted as UTC, so the machine's own
  // time zone plays no part. For example 1700000000 is 22:13:20 UTC on 14 November 2023 and gives
  // "2023/11/15 07:13:20".
  const std::time_t shifted = moment + 9 * 3600;
  std::tm fields{};
  gmtime_r(&shifted, &fields);
  char text[24];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &fields);
  return text;
}

using FileInfo = kcsmv::Fileinfo;

// Each test gets its own running fake service, folder and client. SetUp starts only the service;
// the client is opened by openConfigured, either in a derived SetUp or in the test itself, so that
// a test can first change the environment or the CA file.
class MorvaneScripts : public ::testing::Test {
 protected:
  // The options are read here, so a derived fixture has to fill options_ before this runs, which
  // means in its constructor.
  void SetUp() override { ASSERT_TRUE(cloud_.Start(options_)); }

  // A client of the bundle's scripts, configured like the backend: the last server-list entry of
  // storage type 2 (its "ipAddress" when "hostName" is empty), the ticket's auth key, the CA file.
  Client openConfigured(const std::string& caFile = kBundleCa) {
    fakecloud::AccountWebHandler& web = cloud_.Account().Handler();
    // The storage type has to be set before the server list is asked for: with type 1 the list is
    // empty and no client could be configured.
    web.UpdateProfile([](fakecloud::AccountProfile& profile) { profile.storageType = 2; });
    web.Answer("login", {{"ussite_email", "kcuser"}, {"ussite_password", "kcpass"}});
    // Built after the login because it carries the session's key. The client is given another key,
    // the one in the storage ticket.
    const fakecloud::AccountFields session = {{"ussite_authkey", web.AuthKey()}};
    Json ticket = parseJson(web.Answer("getStorageTicket", session)->body.c_str());
    Json servers = parseJson(web.Answer("getStorageServerInfo", session)->body.c_str());
    authKey_ = textOf(ticket.get(), "authKey");

    const json_t* list = json_object_get(servers.get(), "serverInfo");
    const json_t* chosen = nullptr;
    // The loop has no break, so a later entry of type 2 replaces an earlier one.
    for (std::size_t i = 0; i < json_array_size(list); ++i)
      if (json_integer_value(json_object_get(json_array_get(list, i), "storageType")) == 2)
        chosen = json_array_get(list, i);
    if (!chosen) return nullptr;
    host_ = textOf(chosen, "hostName").empty() ? textOf(chosen, "ipAddress") : textOf(chosen, "hostName");
    scheme_ = textOf(chosen, "scheme");

    Client client = openBundleScripts();
    if (!client) return nullptr;
    const kcsmv_ssl_settings_t ssl{1, caFile.c_str(), nullptr};
    // The braces zero every setting that is not assigned below, so the optional ones are passed as
    // absent.
    kcsmv_config_t config{};
    config.host = host_.c_str();
    config.port = static_cast<int32_t>(json_integer_value(json_object_get(chosen, "port")));
    config.scheme = scheme_.c_str();
    config.auth_key = authKey_.c_str();
    config.ssl = &ssl;
    if (kcsmv_client_configure(client.get(), &config) != 1) return nullptr;
    return client;
  }

  static Client openBundleScripts() {
    return Client(kcsmv_client_open((kBuiltin + "/kcsmv/lua").c_str(), (kBuiltin + "/lua/share/5.1").c_str(),
                                    (kBuiltin + "/lua/lib/5.1").c_str()));
  }

  // The raw result is released on return, while the parsed record lives on with the caller. A
  // failed call gives a null FileInfo, and the reason is then in lastError.
  FileInfo list(const char* path) {
    Result result(kcsmv_client_api_get_list(client_.get(), path));
    return FileInfo(result ? kcsmv_api_result_parse_fileinfo(result->text) : nullptr);
  }

  FileInfo trash() {
    Result result(kcsmv_client_api_trash_get_list(client_.get()));
    return FileInfo(result ? kcsmv_api_result_parse_fileinfo(result->text) : nullptr);
  }

  // Names of a listing, "name/" for folders, in order.
  static std::vector<std::string> names(const FileInfo& info) {
    std::vector<std::string> found;
    // A null info ends the loop at once and so gives an empty list, like an empty folder. The name
    // and content type of each item must be present, as both are made into strings unchecked.
    for (int32_t i = 0; info && i < info->item_count; ++i) {
      const kcsmv_result_item_t& item = info->items[i];
      found.push_back(std::string(item.name) +
                      (std::string(item.content_type) == "httpd/unix-directory" ? "/" : ""));
    }
    return found;
  }

  // Runs a stepped upload to the end; the progress of each step in order, or empty on failure.
  std::vector<kcsmv_progress_t> upload(const std::filesystem::path& local, const char* cloudPath,
                                       const char* timestamp = nullptr, const char* mode = "overwrite") {
    // The calls have a fixed order: open, begin, read the content key from the answer, set the
    // timestamp and conflict mode, then step with that key until finished is set. The client is
    // released on every way out, including the early returns.
    Upload uc(kcsmv_client_api_open_upload_client(client_.get(), local.c_str(), cloudPath, "rznzo"));
    if (!uc) return {};
    Result begun(kcsmv_upload_client_begin(uc.get()));
    if (!begun || !begun->ok) return {};
    std::string key = textOf(parseJson(begun->text).get(), "contentkey");
    kcsmv_upload_client_set_timestamp(uc.get(), timestamp);
    kcsmv_upload_client_set_conflictmode(uc.get(), mode);
    std::vector<kcsmv_progress_t> steps;
    // progress is declared in the loop head so that the condition sees what the last step wrote.
    // It starts unfinished, so at least one step runs, and an empty result can therefore only mean
    // failure.
    for (kcsmv_progress_t progress{}; !progress.finished;) {
      Result step(kcsmv_upload_client_next(uc.get(), &progress, key.c_str()));
      // A null step is a raised error and a step with ok unset is a failure the script returned.
      // Both throw away the progress collected so far.
      if (!step || !step->ok) return {};
      steps.push_back(progress);
    }
    return steps;
  }

  // A cancel during an upload step that the service holds unanswered ends the step at once. The
  // socket's time-out is set longer than any test run, so a cancel that waited for it would
  // never end.
  void expectCancelEndsAHeldUploadStep() {
    const kcsmv_socket_settings_t patient{{86400, 0, 0, 0}};
    kcsmv_config_t config{};
    // Only the socket settings are given; the test relies on the host, port and key of the earlier
    // configuration staying in force.
    config.socket = &patient;
    ASSERT_EQ(kcsmv_client_configure(client_.get(), &config), 1);
    writeFile(dir_ / "up", pattern(2 * kStep));
    cloud_.Morvane().HoldRequest("upload/part", 1);
    // The cancel comes from the service's request callback, so it arrives while the test is still
    // inside kcsmv_upload_client_next, waiting for the answer.
    cloud_.Morvane().OnRequest([this](const std::string& operation) {
      if (operation == "upload/part") kcsmv_client_cancel_api(client_.get());
    });
    EXPECT_TRUE(upload(dir_ / "up", "/held").empty());
    EXPECT_EQ(lastError(client_.get()).type, KCSMV_ERROR_CANCEL) << lastError(client_.get()).message;
    // The callback would cancel every later upload step too, so it is removed before the client is
    // used again, and the held request is let go.
    cloud_.Morvane().OnRequest(nullptr);
    cloud_.Morvane().ReleaseHeld();
    // A working listing shows that the cancel ended just the one call and did not stay set on the
    // client.
    Result listed(kcsmv_client_api_get_list(client_.get(), "/"));
    EXPECT_TRUE(listed) << lastError(client_.get()).message;
  }

  std::string storedBytes(const std::u16string& path) {
    std::optional<fakecloud::Entry> entry = cloud_.Model().FindPath(path);
    // The marker keeps a missing entry apart from a stored file of zero bytes.
    return entry ? cloud_.Model().StoredBytes(entry->storageFileNo) : "<missing>";
  }

  fakecloud::FakeCloudOptions options_;
  fakecloud::FakeCloud cloud_;
  std::string authKey_, host_, scheme_;
  kc::testing::TempDir dir_;
  // Declared last and so destroyed first, while the service and the folder it may be using still
  // exist.
  Client client_;
};

class MorvaneScriptsOverHttp : public MorvaneScripts {
 protected:
  void SetUp() override {
    MorvaneScripts::SetUp();
    // The base SetUp has to come first, since the settings are taken from the running service. No
    // TLS options are set here, so the service is spoken to over http.
    client_ = openConfigured();
    ASSERT_TRUE(client_) << lastError(nullptr).message;
  }
};

TEST_F(MorvaneScripts, ServerListNamesTheServiceOnlyForStorageType2) {
  // The client itself is dropped at once. What the test needs are the side effects: host_ and
  // scheme_ are filled in, and the account is logged in, so that AuthKey can be used below.
  ASSERT_TRUE(openConfigured());
  EXPECT_EQ(host_, "127.0.0.1");
  EXPECT_EQ(scheme_, "http");

  fakecloud::AccountWebHandler& web = cloud_.Account().Handler();
  web.UpdateProfile([](fakecloud::AccountProfile& profile) { profile.storageType = 1; });
  Json servers =
      parseJson(web.Answer("getStorageServerInfo", {{"ussite_authkey", web.AuthKey()}})->body.c_str());
  EXPECT_EQ(json_array_size(json_object_get(servers.get(), "serverInfo")), 0u);
}

// Modules of the names the scripts require, planted where Lua's built-in search would look first:
// the working folder (the home, where downloads land) and the folders LUA_PATH and LUA_CPATH
// name. None of them may run; Debian's modules and the bundle's serve the client.
TEST_F(MorvaneScripts, ModulesInTheWorkingFolderOrTheEnvironmentsPathsAreNotLoaded) {
  const std::filesystem::path planted = dir_ / "planted";
  const std::filesystem::path markers = dir_ / "markers";
  std::filesystem::create_directories(planted / "morvane");
  std::filesystem::create_directories(planted / "socket");
  std::filesystem::create_directories(markers);
  // The slashes match the way Lua looks a module up: in require "socket.http" the dot becomes a
  // folder separator, and with "?.lua" that finds socket/http.lua.
  for (const std::string module :
       {"dkjson", "socket", "ltn12", "socket/http", "socket/url", "morvane/transport"}) {
    std::string marker = module;
    // The marker becomes one flat file name, such as socket.http, so no subfolders are needed
    // under markers.
    std::replace(marker.begin(), marker.end(), '/', '.');
    // Each planted module creates its marker when it runs and returns an empty table, so even one
    // that is loaded without an error leaves a trace.
    writeFile(planted / (module + ".lua"),
              "io.open('" + (markers / marker).string() + "', 'w'):close()\nreturn {}\n");
  }
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  std::filesystem::current_path(planted);
  // Lua reads these variables when its package library is opened, so they have to be set before
  // the client is created.
  const kc::testing::ScopedEnv luaPath("LUA_PATH", planted.string() + "/?.lua");
  const kc::testing::ScopedEnv luaCPath("LUA_CPATH", planted.string() + "/?.so");

  client_ = openConfigured();
  // The working folder belongs to the whole process. It is put back before the first ASSERT, which
  // could leave the test early and hand the planted folder on to later tests.
  std::filesystem::current_path(workingFolder);

  EXPECT_TRUE(std::filesystem::is_empty(markers)) << "a planted module ran";
  ASSERT_TRUE(client_) << lastError(nullptr).message;
  // That no marker exists would also be true if nothing had been loaded; the listing shows that
  // the real modules were found and work.
  EXPECT_TRUE(list("/")) << lastError(client_.get()).message;
}

TEST_F(MorvaneScripts, RefusedSettingsAndAnUnreachableServiceAreReportedByKind) {
  const kcsmv_ssl_settings_t noCa{1, nullptr, nullptr};
  const struct {
    const char* name;
    const char* host;
    const char* scheme;
    const kcsmv_ssl_settings_t* ssl;
  } refused[] = {
      {"unknown scheme", "127.0.0.1", "ftp", nullptr},
      {"no host", nullptr, "http", nullptr},
      {"ssl without a CA file", "127.0.0.1", "https", &noCa},
  };
  for (const auto& test : refused) {
    // Each case gets a fresh client, so the error read below can only come from its own configure
    // call.
    Client client = openBundleScripts();
    ASSERT_TRUE(client) << lastError(nullptr).message;
    kcsmv_config_t config{};
    config.host = test.host;
    config.port = 443;
    config.scheme = test.scheme;
    config.ssl = test.ssl;
    EXPECT_EQ(kcsmv_client_configure(client.get(), &config), 0) << test.name;
    EXPECT_EQ(lastError(client.get()).type, KCSMV_ERROR_VALIDATION)
        << test.name << ": " << lastError(client.get()).message;
  }

  // Every setting the library passes is taken; a service that has gone refuses the connection,
  // also after the retries of a request that changes nothing.
  const uint16_t port = cloud_.Morvane().Port();
  cloud_.Morvane().Stop();
  const kcsmv_socket_settings_t socket{{5, 0, 0, 0}};
  const kcsmv_debug_settings_t debug{0, "mv: "};
  const kcsmv_retry_settings_t retry{2, 1};
  kcsmv_config_t config{};
  config.host = "127.0.0.1";
  config.port = port;
  config.scheme = "http";
  config.auth_key = "key";
  config.device_first = "device";
  config.socket = &socket;
  config.debug = &debug;
  config.retry = &retry;
  Client client = openBundleScripts();
  // Configuring succeeds although the service is gone, so it does not depend on a connection; the
  // refusal shows only in the first request.
  ASSERT_EQ(kcsmv_client_configure(client.get(), &config), 1) << lastError(client.get()).message;
  EXPECT_EQ(kcsmv_client_api_get_list(client.get(), "/"), nullptr);
  EXPECT_EQ(lastError(client.get()).type, KCSMV_ERROR_SOCKET) << lastError(client.get()).message;
  EXPECT_EQ(lastError(client.get()).code, KCSMV_SOCKET_CONNECTION_REFUSED) << lastError(client.get()).message;
}

TEST_F(MorvaneScriptsOverHttp, FolderOperationsWorkOnTheSharedAccount) {
  // The clock is fixed so that the listed date can be compared exactly.
  cloud_.Model().SetNow(1700000000);
  // The order matters, as a folder can only be made inside one that exists. The last name holds a
  // plus sign, a space and a percent sign, which must come back unchanged although they have
  // special meanings in URLs.
  for (const char* folder : {"/docs", "/docs/old", "/a+b %"}) {
    Result made(kcsmv_client_api_mkdir(client_.get(), folder));
    ASSERT_TRUE(made && made->ok) << folder << ": " << lastError(client_.get()).message;
  }
  const uint64_t docs = cloud_.Model().FindPath(u"/docs")->fileNo;
  cloud_.Model().SeedFile(docs, u"report.txt", "0123456789");

  FileInfo listed = list("/docs");
  ASSERT_TRUE(listed);
  // The folder comes before the file in the listing, and the indexes used below depend on that.
  EXPECT_EQ(names(listed), (std::vector<std::string>{"old/", "report.txt"}));
  const kcsmv_result_item_t& file = listed->items[1];
  EXPECT_STREQ(file.href, "/docs/report.txt");
  EXPECT_EQ(file.actual_size, 10u);
  EXPECT_STREQ(file.date_time, jstText(1700000000).c_str());
  EXPECT_EQ(names(list("/")), (std::vector<std::string>{"a+b %/", "docs/"}));

  // Rename and move in one call, then a plain rename.
  Result moved(kcsmv_client_api_move(client_.get(), "/docs/report.txt", "/docs/old/final.txt"));
  ASSERT_TRUE(moved && moved->ok) << lastError(client_.get()).message;
  Result renamed(kcsmv_client_api_move(client_.get(), "/docs/old", "/docs/archive"));
  ASSERT_TRUE(renamed && renamed->ok) << lastError(client_.get()).message;
  // The bytes are found under the new folder name, so renaming a folder takes its contents along.
  EXPECT_EQ(storedBytes(u"/docs/archive/final.txt"), "0123456789");

  Result dirinfo(kcsmv_client_api_get_directory_info(client_.get(), "/docs"));
  ASSERT_TRUE(dirinfo);
  // The ten bytes lie in /docs/archive, so the size covers subfolders as well. It arrives as a
  // JSON string; a number would read as "" here.
  EXPECT_EQ(textOf(parseJson(dirinfo->text).get(), "size"), "10");

  // A last argument of 0 moves the item to the trash, where it is found below; with 1 it is
  // deleted for good.
  Result removed(kcsmv_client_api_delete(client_.get(), "/docs/archive", 0));
  ASSERT_TRUE(removed && removed->ok);
  EXPECT_EQ(names(list("/docs")), std::vector<std::string>{});
  EXPECT_EQ(names(trash()), std::vector<std::string>{"archive/"});
  // The length is that of the escaped path: the space becomes %20, so "/a b" counts 1 + 1 + 3 + 1
  // = 6.
  EXPECT_EQ(kcsmv_client_helper_get_cloud_path_length(client_.get(), "/a b"), 6);
}

TEST_F(MorvaneScriptsOverHttp, RefusalsRaiseTheHttpStatus) {
  cloud_.Model().MakePath(u"/taken");
  cloud_.Model().MakePath(u"/other");
  const struct {
    const char* name;
    std::function<kcsmv_api_result_t*(kcsmv_client_t*)> call;
    int32_t code;
  } cases[] = {
      {"delete of a missing item", [](auto c) { return kcsmv_client_api_delete(c, "/gone", 0); }, 404},
      {"shred of a missing item", [](auto c) { return kcsmv_client_api_delete(c, "/gone", 1); }, 404},
      {"list of a missing folder", [](auto c) { return kcsmv_client_api_get_list(c, "/gone"); }, 404},
      {"mkdir without its parent", [](auto c) { return kcsmv_client_api_mkdir(c, "/gone/new"); }, 404},
      {"mkdir of a taken name", [](auto c) { return kcsmv_client_api_mkdir(c, "/taken"); }, 409},
      {"move onto a taken name", [](auto c) { return kcsmv_client_api_move(c, "/other", "/taken"); }, 409},
      {"restore of no trash item", [](auto c) { return kcsmv_client_api_trash_restore(c, "/99/x"); }, 404},
      {"trash delete of no item", [](auto c) { return kcsmv_client_api_trash_delete(c, "/99/x"); }, 404},
  };
  for (const auto& test : cases) {
    // A refusal is raised by the script, so the call returns no result at all rather than one with
    // ok unset, and the status has to be read from the last error.
    EXPECT_EQ(test.call(client_.get()), nullptr) << test.name;
    kcsmv_error_t error = lastError(client_.get());
    EXPECT_EQ(error.type, KCSMV_ERROR_HTTP) << test.name << ": " << error.message;
    EXPECT_EQ(error.code, test.code) << test.name << ": " << error.message;
  }
  // Only the two folders made at the start are there, so none of the refused calls changed the
  // account.
  EXPECT_EQ(names(list("/")), (std::vector<std::string>{"other/", "taken/"}));

  // The server's own refusals: a stale auth key and a service that answers 503.
  cloud_.Morvane().FailNext("storage", 503);
  EXPECT_EQ(kcsmv_client_api_get_storage_info(client_.get()), nullptr);
  EXPECT_EQ(lastError(client_.get()).code, 503);
  EXPECT_NE(std::string(lastError(client_.get()).message).find("HTTP_SERVER_ERROR 503"), std::string::npos);
}

TEST_F(MorvaneScriptsOverHttp, SteppedUploadStoresTheBytesAsSentAndDownloadGivesThemBack) {
  const std::string timestamp = "20240102030405";
  std::tm local{};
  strptime(timestamp.c_str(), "%Y%m%d%H%M%S", &local);
  // -1 lets mktime work out whether summer time applied on that date. The timestamp is taken as
  // local time while listings show Japan time, so the test goes through the moment in between to
  // compare the two.
  local.tm_isdst = -1;
  const std::time_t moment = std::mktime(&local);

  // The sizes are less than a step, exactly one step, and two full steps with a rest, 525288 bytes
  // in all.
  for (uint64_t size : {uint64_t{1}, kStep, 2 * kStep + 1000}) {
    SCOPED_TRACE(size);
    const std::string bytes = pattern(size);
    writeFile(dir_ / "up", bytes);
    std::vector<kcsmv_progress_t> steps = upload(dir_ / "up", "/blob", timestamp.c_str());
    ASSERT_FALSE(steps.empty()) << lastError(client_.get()).message;
    // The division rounds up: 525288 bytes give (525288 + 262143) / 262144 = 3 steps, and exactly
    // 262144 bytes give 1, with no empty step after it.
    ASSERT_EQ(steps.size(), (size + kStep - 1) / kStep);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // For the largest size done runs 262144, 524288, 525288; the last step is cut to the size of
      // the file.
      EXPECT_EQ(steps[i].done, std::min<uint64_t>((i + 1) * kStep, size));
      EXPECT_EQ(steps[i].done + steps[i].remaining, size);
      EXPECT_EQ(steps[i].finished, i + 1 == steps.size() ? 1 : 0);
    }
    EXPECT_TRUE(sameBytes(storedBytes(u"/blob"), bytes));
    EXPECT_EQ(cloud_.Morvane().Service().UnfinishedUploads(), 0u);
    FileInfo listed = list("/");
    // Every round uploads to the same path, so a count of one shows that the file was replaced and
    // not added again.
    ASSERT_TRUE(listed && listed->item_count == 1);
    EXPECT_STREQ(listed->items[0].date_time, jstText(moment).c_str());

    Download dc(kcsmv_client_api_open_download_client(client_.get(), "/blob", (dir_ / "down").c_str(), size));
    Result begun(kcsmv_download_client_begin(dc.get()));
    ASSERT_TRUE(begun) << lastError(client_.get()).message;
    std::string key = textOf(parseJson(begun->text).get(), "filekey");
    kcsmv_progress_t progress{};
    // Unlike the upload, the download takes a single step for the whole file, whatever its size.
    ASSERT_EQ(kcsmv_download_client_next(dc.get(), &progress, key.c_str()), 1)
        << lastError(client_.get()).message;
    EXPECT_TRUE(sameBytes(readFile(dir_ / "down"), bytes));
    EXPECT_EQ(kcsmv_download_client_get_current_downloaded_size(dc.get()), size);
    EXPECT_EQ(progress.finished, 1);
  }
}

// A service that sends more than the size the download was opened with: the download fails at
// that size, with nothing written past it, however much more comes.
TEST_F(MorvaneScriptsOverHttp, DownloadAnsweredWithMoreThanItsSizeStopsThere) {
  constexpr uint64_t kListed = 1024;
  writeFile(dir_ / "up", pattern(kListed));
  ASSERT_FALSE(upload(dir_ / "up", "/blob").empty()) << lastError(client_.get()).message;
  // The answer grows by 32 MiB against a listed size of 1024 bytes, so a download that did not
  // stop would be plain to see in the file size.
  cloud_.Morvane().LengthenNextDownload(32 * 1024 * 1024);

  Download dc(
      kcsmv_client_api_open_download_client(client_.get(), "/blob", (dir_ / "down").c_str(), kListed));
  Result begun(kcsmv_download_client_begin(dc.get()));
  ASSERT_TRUE(begun) << lastError(client_.get()).message;
  const std::string key = textOf(parseJson(begun->text).get(), "filekey");
  EXPECT_EQ(kcsmv_download_client_next(dc.get(), nullptr, key.c_str()), 0);
  const kcsmv_error_t error = lastError(client_.get());
  EXPECT_EQ(error.type, KCSMV_ERROR_VALIDATION) << error.message;
  EXPECT_NE(std::string(error.message).find("the service sent more than the 1024 bytes of the file"),
            std::string::npos)
      << error.message;
  // The bound is an upper one, because the test does not fix how much of the file is written
  // before the failure.
  EXPECT_LE(std::filesystem::file_size(dir_ / "down"), kListed);
  EXPECT_LE(kcsmv_download_client_get_current_downloaded_size(dc.get()), kListed);
}

TEST_F(MorvaneScriptsOverHttp, SingleCallTransfersRoundTrip) {
  // An empty file, which the stepped test leaves out, and one of 300000 bytes, which is longer
  // than one upload step.
  for (std::size_t size : {std::size_t{0}, std::size_t{300000}}) {
    SCOPED_TRACE(size);
    const std::string bytes = pattern(size);
    writeFile(dir_ / "up", bytes);
    Result sent(
        kcsmv_client_api_upload_with(client_.get(), (dir_ / "up").c_str(), "/single", "20240102030405"));
    ASSERT_TRUE(sent && sent->ok) << lastError(client_.get()).message;
    EXPECT_TRUE(sameBytes(storedBytes(u"/single"), bytes));
    // Without this the bytes of the round before could be mistaken for a fresh download.
    std::filesystem::remove(dir_ / "down");
    EXPECT_EQ(kcsmv_client_api_download(client_.get(), "/single", (dir_ / "down").c_str()), 1)
        << lastError(client_.get()).message;
    EXPECT_TRUE(sameBytes(readFile(dir_ / "down"), bytes));
  }

  Result thumbnail(kcsmv_client_api_download_thumbnail(client_.get(), "/single", 120));
  uint64_t length = 0;
  const unsigned char* data = kcsmv_api_result_get_binary(thumbnail.get(), &length);
  ASSERT_TRUE(data) << lastError(client_.get()).message;
  // The fake service answers with the file itself in place of a picture. "/single" still holds
  // what the last round stored, hence the 300000 bytes.
  EXPECT_TRUE(sameBytes(std::string(reinterpret_cast<const char*>(data), length), pattern(300000)));

  // A failed download leaves no bytes of the error answer in the file.
  EXPECT_EQ(kcsmv_client_api_download(client_.get(), "/nothing", (dir_ / "none").c_str()), 0);
  EXPECT_EQ(lastError(client_.get()).code, 404);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none"));
}

TEST_F(MorvaneScriptsOverHttp, RejectedUploadIsAbortedAndTheRetrySucceeds) {
  const std::string bytes = pattern(2 * kStep + 5);
  writeFile(dir_ / "up", bytes);
  // The second part is refused: the first one already sits at the service, unfinished.
  int parts = 0;
  // The callback refers to the local counter, so it has to be removed before the test ends. It
  // arms the failure when the second part arrives, after the first has been taken.
  cloud_.Morvane().OnRequest([this, &parts](const std::string& operation) {
    if (operation == "upload/part" && ++parts == 2) cloud_.Morvane().FailNext("upload/part", 400);
  });
  EXPECT_TRUE(upload(dir_ / "up", "/file").empty());
  kcsmv_error_t error = lastError(client_.get());
  EXPECT_EQ(error.type, KCSMV_ERROR_HTTP);
  EXPECT_EQ(error.code, 400);
  // A refused step leaves the upload open at the service: the first part is kept there, but no
  // file appears under the path.
  EXPECT_EQ(cloud_.Morvane().Service().UnfinishedUploads(), 1u);
  EXPECT_FALSE(cloud_.Model().FindPath(u"/file"));
  cloud_.Morvane().OnRequest(nullptr);

  // The "abort" run: one step that drops every unfinished upload to the path and stores nothing.
  std::vector<kcsmv_progress_t> abort = upload(dir_ / "up", "/file", nullptr, "abort");
  ASSERT_EQ(abort.size(), 1u) << lastError(client_.get()).message;
  // The single step reports the full size as done although nothing is stored, so progress alone
  // does not tell an abort from an upload.
  EXPECT_EQ(abort[0].done, bytes.size());
  EXPECT_EQ(cloud_.Morvane().Service().UnfinishedUploads(), 0u);
  EXPECT_FALSE(cloud_.Model().FindPath(u"/file"));

  // 2 * 262144 + 5 bytes need three steps, the last with 5 bytes.
  EXPECT_EQ(upload(dir_ / "up", "/file").size(), 3u);
  EXPECT_TRUE(sameBytes(storedBytes(u"/file"), bytes));
}

TEST_F(MorvaneScriptsOverHttp, UploadBeyondTheCapacityIsRefused) {
  cloud_.Model().SetCapacityBytes(1000);
  // One byte more than the capacity, so the limit itself is tested; the service answers 507, the
  // HTTP status for insufficient storage.
  writeFile(dir_ / "up", pattern(1001));
  EXPECT_TRUE(upload(dir_ / "up", "/big").empty());
  EXPECT_EQ(lastError(client_.get()).code, 507);
  EXPECT_FALSE(cloud_.Model().FindPath(u"/big"));
}

TEST_F(MorvaneScriptsOverHttp, CancelEndsTheCallThatWaitsForTheService) {
  writeFile(dir_ / "up", pattern(3 * kStep));
  // The request is answered after the cancel arrives, so the script sees it inside its exchange.
  cloud_.Morvane().OnRequest([this](const std::string& operation) {
    if (operation == "upload/part") kcsmv_client_cancel_api(client_.get());
  });
  EXPECT_TRUE(upload(dir_ / "up", "/file").empty());
  EXPECT_EQ(lastError(client_.get()).type, KCSMV_ERROR_CANCEL) << lastError(client_.get()).message;
  // The file has three steps, yet only one part reached the service, so nothing was sent after the
  // cancel.
  EXPECT_EQ(cloud_.Morvane().CountOf("upload/part"), 1u);
  cloud_.Morvane().OnRequest(nullptr);

  // The request is used once: the client works again.
  Result listed(kcsmv_client_api_get_list(client_.get(), "/"));
  EXPECT_TRUE(listed) << lastError(client_.get()).message;
}

TEST_F(MorvaneScriptsOverHttp, CancelEndsAStepTheServiceHolds) { expectCancelEndsAHeldUploadStep(); }

TEST_F(MorvaneScriptsOverHttp, TrashListsDeletionTimesRestoresAndShreds) {
  fakecloud::AccountModel& model = cloud_.Model();
  // The files are made and deleted at two different set times, so a modification date shown as the
  // deletion date, or the reverse, would be noticed.
  model.SetNow(1600000000);
  const uint64_t docs = model.MakePath(u"/docs").entry.fileNo;
  for (const char16_t* name : {u"a.txt", u"b.txt", u"c.txt", u"d.txt", u"e.txt"})
    model.SeedFile(docs, name, std::string(100, 'x'));
  model.SetNow(1700000000);
  for (const char* path : {"/docs/a.txt", "/docs/b.txt", "/docs/c.txt", "/docs/d.txt", "/docs/e.txt"})
    ASSERT_TRUE(Result(kcsmv_client_api_delete(client_.get(), path, 0))) << lastError(client_.get()).message;

  Result raw(kcsmv_client_api_trash_get_list(client_.get()));
  ASSERT_TRUE(raw);
  Json document = parseJson(raw->text);
  const json_t* first =
      json_array_get(json_object_get(json_object_get(document.get(), "response"), "items"), 0);
  // The two dates are nested under "prop", while the display path belongs to the item itself.
  const json_t* prop = json_object_get(first, "prop");
  EXPECT_EQ(textOf(prop, "datetime"), jstText(1600000000));
  EXPECT_EQ(textOf(prop, "deletetime"), jstText(1700000000));
  EXPECT_EQ(textOf(first, "displaypath"), "/docs/a.txt");

  // Pages of two: the trash client's paging reaches every item.
  Trash tc(kcsmv_client_api_open_trash_client(client_.get(), 2));
  ASSERT_EQ(kcsmv_trash_client_begin(tc.get()), 1);
  // Five items in pages of two make three pages, with 2, 2 and 1 items.
  EXPECT_EQ(kcsmv_trash_client_get_pages(tc.get()), 3);
  std::vector<std::string> paged;
  for (int page = 0; page < 3; ++page) {
    // No page number is passed: each call moves the trash client on to the next page.
    Result result(kcsmv_trash_client_get_list(tc.get(), nullptr));
    ASSERT_TRUE(result);
    for (const std::string& name : names(FileInfo(kcsmv_api_result_parse_fileinfo(result->text))))
      paged.push_back(name);
  }
  EXPECT_EQ(paged, (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));

  // Restore goes back to where the item was deleted from, the folder made again if need be.
  FileInfo binned = trash();
  ASSERT_TRUE(binned && binned->item_count == 5);
  EXPECT_STREQ(binned->items[0].delete_time, jstText(1700000000).c_str());
  // The last argument 1 deletes the folder for good, so it does not turn up in the trash and the
  // restore has to create it again.
  ASSERT_TRUE(Result(kcsmv_client_api_delete(client_.get(), "/docs", 1)));
  ASSERT_TRUE(Result(kcsmv_client_api_trash_restore(client_.get(), binned->items[0].href)))
      << lastError(client_.get()).message;
  EXPECT_EQ(names(list("/docs")), std::vector<std::string>{"a.txt"});

  ASSERT_TRUE(Result(kcsmv_client_api_trash_delete(client_.get(), binned->items[1].href)));
  EXPECT_EQ(names(trash()), (std::vector<std::string>{"c.txt", "d.txt", "e.txt"}));

  Result info(kcsmv_client_api_get_storage_info(client_.get()));
  ASSERT_TRUE(info);
  std::unique_ptr<kcsmv_result_storageinfo_t, void (*)(kcsmv_result_storageinfo_t*)> storage(
      kcsmv_api_result_parse_storageinfo(info->text), kcsmv_api_result_free_storageinfo);
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->max_size, model.CapacityBytes());
  // Trash counts as used space: 100 bytes restored and three items of 100 in the trash make 400.
  EXPECT_EQ(storage->use_size, 400u);
  EXPECT_EQ(storage->real_size, 100u);
  EXPECT_EQ(storage->trash_size, 300u);

  // The path "/" empties the whole trash; only the restored file's 100 bytes remain in use.
  ASSERT_TRUE(Result(kcsmv_client_api_trash_delete(client_.get(), "/")));
  EXPECT_EQ(names(trash()), std::vector<std::string>{});
  EXPECT_EQ(model.UsedBytes(), 100u);
}

class MorvaneScriptsOverHttps : public MorvaneScripts {
 protected:
  // Set in the constructor because the inherited SetUp starts the service with these options. That
  // SetUp opens no client, so each test calls openConfigured itself.
  MorvaneScriptsOverHttps() {
    options_.morvaneTls = fakecloud::MorvaneTls{std::string(KC_FAKECLOUD_TLS_DIR) + "/morvane_cert.pem",
                                                std::string(KC_FAKECLOUD_TLS_DIR) + "/morvane_key.pem"};
  }
};

TEST_F(MorvaneScriptsOverHttps, TheBundleCaVerifiesTheServiceAndAnotherCaDoesNot) {
  client_ = openConfigured();
  ASSERT_TRUE(client_) << lastError(nullptr).message;
  EXPECT_EQ(scheme_, "https");
  const std::string bytes = pattern(kStep + 3);
  writeFile(dir_ / "up", bytes);
  // 262147 bytes take two steps, so more than one request goes over TLS.
  ASSERT_EQ(upload(dir_ / "up", "/secure").size(), 2u) << lastError(client_.get()).message;
  EXPECT_TRUE(sameBytes(storedBytes(u"/secure"), bytes));
  EXPECT_EQ(kcsmv_client_api_download(client_.get(), "/secure", (dir_ / "down").c_str()), 1);
  EXPECT_TRUE(sameBytes(readFile(dir_ / "down"), bytes));

  Client other = openConfigured((std::string(KCSMV_TESTDATA_DIR) + "/certs/other_ca.pem"));
  // Configuring with the wrong CA still succeeds; the certificate is only checked once a
  // connection is made.
  ASSERT_TRUE(other);
  EXPECT_EQ(kcsmv_client_api_get_list(other.get(), "/"), nullptr);
  kcsmv_error_t error = lastError(other.get());
  EXPECT_EQ(error.type, KCSMV_ERROR_SOCKET) << error.message;
  // No listing reached the service, so the connection was given up before the request, with its
  // auth key, was sent.
  EXPECT_EQ(cloud_.Morvane().CountOf("list"), 0u);
}

// The same steps as over http, here with the wait for the answer taking place inside a TLS
// connection.
TEST_F(MorvaneScriptsOverHttps, CancelEndsAStepTheServiceHolds) {
  client_ = openConfigured();
  ASSERT_TRUE(client_) << lastError(nullptr).message;
  expectCancelEndsAHeldUploadStep();
}

}  // namespace

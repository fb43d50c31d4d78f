// Opening a client, its module search paths, configuration, the one-call operations and the glue
// functions the script calls back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestEnvironment.h"
#include "testsupport/kcsmv_test_support.h"

using namespace kcsmv_test;

namespace {

// Exercises the client through its C interface, from opening and configuration to the one-call
// operations, the glue functions and null arguments. Most tests use a stub script that runs Lua
// source given in place of a path, so a test can choose what the script returns or raises; the
// arguments after the path reach that source as its varargs. Results and clients are held in
// owning wrappers, and failures are read from the client's last error or, through this helper,
// from the fatal record, which needs no client.
kcsmv_error_t fatalError() {
  kcsmv_error_t error{};
  kcsmv_client_get_fatal_error(&error);
  return error;
}

TEST(KcsmvClientOpen, ScriptThatCannotRunGivesNullAndTheFatalRecord) {
  kc::testing::TempDir dir;
  writeFile(dir / "kcsmv.lua", "this is not lua");
  // The first folder holds a script that does not parse, the second does not exist. Both fail in
  // luaL_loadfile, whose message names the file, so the checks below can expect the script's name.
  for (const std::string& folder : {dir.str(), (dir / "missing").string()}) {
    EXPECT_EQ(kcsmv_client_open(folder.c_str(), nullptr, nullptr), nullptr) << folder;
    kcsmv_error_t error = fatalError();
    EXPECT_EQ(error.type, KCSMV_ERROR_LOCAL);
    // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
    // check; the Lua message that follows is left open.
    EXPECT_EQ(std::string(error.message).rfind("UnknownError: failed initializing\n", 0), 0u)
        << error.message;
    EXPECT_NE(std::string(error.message).find("kcsmv.lua"), std::string::npos) << error.message;

    // Reading the last error with a null client must give the same record, because a failed open
    // leaves the caller no client to ask.
    kcsmv_error_t viaNullClient = lastError(nullptr);
    EXPECT_EQ(viaNullClient.type, KCSMV_ERROR_LOCAL);
    EXPECT_STREQ(viaNullClient.message, error.message);
  }
  // Without a script folder no file is tried, so the reason names no script and only the fixed
  // beginning is checked.
  EXPECT_EQ(kcsmv_client_open(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(std::string(fatalError().message).rfind("UnknownError: failed initializing\n", 0), 0u);
}

TEST(KcsmvClientOpen, ModuleFoldersOfAnyNameAreSearched) {
  kc::testing::TempDir dir;
  // Quotes, blanks and a length far beyond any fixed text buffer must all come through as given.
  std::filesystem::path base = dir / "it's a \"folder\"";
  // Adds six nested folders of 100 letters each, from a to f. The length is spread over levels
  // because common file systems limit a single name to 255 bytes.
  for (int i = 0; i < 6; ++i) base /= std::string(100, 'a' + i);
  std::filesystem::path script = base / "script", share = base / "share", lib = base / "lib";
  for (const auto& folder : {script, share, lib}) std::filesystem::create_directories(folder);

  // Holds plain source in spite of its name: Lua's loader accepts source or bytecode by content,
  // so this tests only that the .luac template is searched.
  writeFile(script / "from_script.luac", "return 'compiled name'");
  writeFile(share / "from_share.lua", "return 'shared'");
  // Both modules are required while the script loads, so a folder that is not searched already
  // makes the open fail. The reply then carries cpath for the checks below.
  writeFile(script / "kcsmv.lua",
            "local a, b = require 'from_script', require 'from_share'\n"
            "function api_get_list() return a .. '|' .. b .. '|' .. package.cpath, true end\n");

  Client client(kcsmv_client_open(script.c_str(), share.c_str(), lib.c_str()));
  ASSERT_TRUE(client) << fatalError().message;
  std::string reply = runScript(client.get(), "");
  EXPECT_EQ(reply.rfind("compiled name|shared|", 0), 0u) << reply;
  // The leading semicolon shows that the folder was appended after other templates rather than put
  // first.
  EXPECT_NE(reply.find(";" + script.string() + "/?.so"), std::string::npos);
  EXPECT_NE(reply.find(";" + lib.string() + "/?.so"), std::string::npos);
  // The share folder is for Lua modules only: it belongs in path and must not turn up in cpath.
  EXPECT_EQ(reply.find(share.string() + "/?.so"), std::string::npos);
}

TEST(KcsmvClientConfigure, CallsTheSetUpGlobalsInOrder) {
  Client client = openStubClient();
  ASSERT_TRUE(client);
  // The first value may be 0 or more, the others must be at least 1. So -1 and 0 are both sent as
  // nil, while 30 and 5 pass unchanged.
  kcsmv_socket_settings_t socket{{-1, 0, 30, 5}};
  kcsmv_debug_settings_t debug{1, "trace"};
  kcsmv_retry_settings_t retry{3, 500};
  kcsmv_ssl_settings_t ssl{1, "/certs/ca.pem", nullptr};
  // Filled by position, so the order must follow the struct. The device pair is given as dev-a,
  // dev-b but expected as dev-b, dev-a, since configure sends the second one first.
  kcsmv_config_t config{"files.example", 8443,    "https", "user", nullptr, "key-1",
                        "dev-a",         "dev-b", &socket, &debug, &retry,  &ssl};
  ASSERT_EQ(kcsmv_client_configure(client.get(), &config), 1);
  // The stub keeps each set-up call with its arguments in config_calls. The nulls in the expected
  // text show that an absent argument holds its place instead of shifting the later ones.
  EXPECT_EQ(runScript(client.get(), "return stub.encode(config_calls), true"),
            "["
            R"({"args":["files.example",8443,"https"],"name":"client_set_base_url"},)"
            R"({"args":["user",null,"key-1"],"name":"client_set_auth"},)"
            R"({"args":["dev-b","dev-a"],"name":"client_set_device"},)"
            R"({"args":[null,null,30,5],"name":"client_set_socket"},)"
            R"({"args":[true,"trace"],"name":"client_set_debug"},)"
            R"({"args":[3,500],"name":"client_set_retry"},)"
            R"({"args":[true,"/certs/ca.pem",null],"name":"client_set_ssl"})"
            "]");
}

TEST(KcsmvClientConfigure, AbsentPartsAreLeftOut) {
  Client client = openStubClient();
  ASSERT_TRUE(client);
  kcsmv_config_t config{};
  // Port 0 counts as no port, so with host and scheme null the base URL call is skipped
  // altogether.
  config.port = 0;
  config.auth_key = "";
  ASSERT_EQ(kcsmv_client_configure(client.get(), &config), 1);
  // The same struct is used again with only the host added. The record therefore grows to three
  // calls: auth from the first round, then base URL and auth from the second.
  config.host = "10.0.0.1";
  ASSERT_EQ(kcsmv_client_configure(client.get(), &config), 1);
  // An empty auth key alone still makes the auth call, without the key argument.
  EXPECT_EQ(runScript(client.get(), "return stub.encode(config_calls), true"),
            "["
            R"({"args":[null,null],"name":"client_set_auth"},)"
            R"({"args":["10.0.0.1",null,null],"name":"client_set_base_url"},)"
            R"({"args":[null,null],"name":"client_set_auth"})"
            "]");
}

TEST(KcsmvClientConfigure, FirstFailureStopsTheSequence) {
  Client client = openStubClient();
  ASSERT_TRUE(client);
  // The stub raises a validation error for this text. Debug is set before retry, so a configure
  // that carried on would leave client_set_retry as the last recorded call.
  kcsmv_debug_settings_t debug{0, "reject"};
  kcsmv_retry_settings_t retry{1, 1};
  kcsmv_config_t config{};
  config.debug = &debug;
  config.retry = &retry;
  EXPECT_EQ(kcsmv_client_configure(client.get(), &config), 0);
  // Read before the next runScript, because every script call resets the last-error record.
  EXPECT_EQ(lastError(client.get()).type, KCSMV_ERROR_VALIDATION);
  EXPECT_EQ(runScript(client.get(), "return config_calls[config_calls.n].name, true"), "client_set_debug");
}

TEST(KcsmvClientApi, OperationsPassTheirArgumentsInOrder) {
  Client client = openStubClient();
  ASSERT_TRUE(client);
  // Returns the arguments after the path as a JSON array: delete with shred 1 gives [true], and
  // mkdir, which has nothing beyond its path, gives [].
  const char* echoArgs = "return stub.encode(stub.pack(...)), true";
  // The calls run while this array is being built, from top to bottom. Each row holds a raw result
  // that the loop below hands to an owning Result.
  const struct {
    const char* name;
    kcsmv_api_result_t* result;
    const char* text;
  } cases[] = {
      {"delete", kcsmv_client_api_delete(client.get(), echoArgs, 1), "[true]"},
      {"delete", kcsmv_client_api_delete(client.get(), echoArgs, 0), "[false]"},
      {"move", kcsmv_client_api_move(client.get(), echoArgs, "/to/b"), R"(["/to/b"])"},
      {"mkdir", kcsmv_client_api_mkdir(client.get(), echoArgs), "[]"},
      {"directory", kcsmv_client_api_get_directory_info(client.get(), echoArgs), "[]"},
      {"restore", kcsmv_client_api_trash_restore(client.get(), echoArgs), "[]"},
      {"upload", kcsmv_client_api_upload(client.get(), "/l/a", "/c/a"),
       R"({"args":["/l/a","/c/a"],"call":"api_upload","status":{"statusCode":200}})"},
      {"upload_with", kcsmv_client_api_upload_with(client.get(), "/l/a", "/c/a", "20240102030405"),
       R"({"args":["/l/a","/c/a","20240102030405"],"call":"api_upload","status":{"statusCode":200}})"},
      {"storage", kcsmv_client_api_get_storage_info(client.get()),
       R"({"args":[],"call":"api_get_storage_info","status":{"statusCode":200}})"},
      {"trash_delete", kcsmv_client_api_trash_delete(client.get(), "/"), R"({"status":{"statusCode":200}})"},
  };
  for (const auto& c : cases) {
    Result result(c.result);
    ASSERT_TRUE(result) << c.name << ": " << lastError(client.get()).message;
    EXPECT_EQ(result->kind, KCSMV_RESULT_TEXT);
    EXPECT_EQ(result->ok, 1) << c.name;
    EXPECT_STREQ(kcsmv_api_result_get_string(result.get()), c.text) << c.name;
    // A text result must offer no bytes, and the length pointer may be null.
    EXPECT_EQ(kcsmv_api_result_get_binary(result.get(), nullptr), nullptr);
  }
  // The helper takes one number straight from the script, with no flag; a raised error turns into
  // -1.
  EXPECT_EQ(kcsmv_client_helper_get_cloud_path_length(client.get(), "return 42"), 42);
  EXPECT_EQ(kcsmv_client_helper_get_cloud_path_length(client.get(), "error('VALIDATION_ERROR')"), -1);
}

TEST(KcsmvClientApi, DownloadGivesOneOrZero) {
  Client client = openStubClient();
  ASSERT_TRUE(client);
  EXPECT_EQ(kcsmv_client_api_download(client.get(), "/c/a", "/l/a"), 1);
  EXPECT_EQ(kcsmv_client_api_download(nullptr, "/c/a", "/l/a"), 0);
}

TEST(KcsmvClientApi, ManyCallsLeaveTheStackAsFound) {
  Client client = openStubClient();
  ASSERT_TRUE(client);
  // Each round covers three ways out of a call: surplus return values, a raised error and a single
  // number. A slot left behind by any of them would pile up over the 6000 calls.
  for (int i = 0; i < 2000; ++i) {
    // Four values are returned but two are kept. If the extras stayed, the flag and text would be
    // read from 'values' and 'extra' instead of true and 'x'.
    Result ok(kcsmv_client_api_mkdir(client.get(), "return 'x', true, 'extra', 'values'"));
    ASSERT_TRUE(ok);
    ASSERT_STREQ(ok->text, "x");
    ASSERT_EQ(kcsmv_client_api_mkdir(client.get(), "error('SOCKET_ERROR closed')"), nullptr);
    ASSERT_EQ(kcsmv_client_helper_get_cloud_path_length(client.get(), "return 7"), 7);
  }
}

TEST(KcsmvClientApi, ThumbnailBytesAreReadAndTheFileRemoved) {
  kc::testing::TempDir dir;
  std::string path = (dir / "thumb.jpg").string();
  Client client = openStubClient();
  ASSERT_TRUE(client);

  Result result(kcsmv_client_api_download_thumbnail(client.get(), path.c_str(), 120));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ok, 1);
  // Preset because the accessor leaves the length alone when the result holds no data.
  uint64_t length = 0;
  const unsigned char* data = kcsmv_api_result_get_binary(result.get(), &length);
  ASSERT_NE(data, nullptr);
  // The size passed above comes back inside the bytes, 13 of them, which shows that it reached the
  // script. The length is needed since the data has no terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "thumbnail 120");
  EXPECT_EQ(kcsmv_api_result_get_string(result.get()), nullptr);
  // The file is already gone while the result is alive, because the result owns a copy of the
  // bytes.
  EXPECT_FALSE(std::filesystem::exists(path));

  // Success without bytes is still an object, with null data and length 0; only a file that cannot
  // be read gives null.
  Result none(kcsmv_client_api_download_thumbnail(client.get(), "", 120));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->data, nullptr);
  EXPECT_EQ(none->length, 0u);
}

TEST(KcsmvClientApi, ThumbnailFileThatCannotBeReadIsAFailure) {
  kc::testing::TempDir dir;
  Client client = openStubClient();
  ASSERT_TRUE(client);
  // The script names a file that does not exist.
  std::string path = (dir / "none" / "thumb.jpg").string();
  // This source replaces the global inside the client's Lua state and then returns 'ok' for
  // runScript. The replacement stays for later calls, which look the function up by name.
  std::string replace =
      "api_download_thumbnail = function() return '" + path + "', true end return 'ok', true";
  EXPECT_EQ(runScript(client.get(), replace), "ok");
  EXPECT_EQ(kcsmv_client_api_download_thumbnail(client.get(), "ignored", 1), nullptr);
  // The same text is expected in both records: the file reader sets the fatal one and the
  // operation copies it to the client.
  EXPECT_STREQ(fatalError().message, "Cannot Open File");
  EXPECT_EQ(lastError(client.get()).type, KCSMV_ERROR_LOCAL);
  EXPECT_STREQ(lastError(client.get()).message, "Cannot Open File");

  // A name that opens but cannot be read (a folder) is a failure too, not an empty thumbnail.
  replace = "api_download_thumbnail = function() return '" + dir.str() + "', true end return 'ok', true";
  EXPECT_EQ(runScript(client.get(), replace), "ok");
  // On Linux, fopen can open a folder for reading and only the read fails. fread then returns 0
  // just as for an empty file, so ferror alone tells the two apart.
  EXPECT_EQ(kcsmv_client_api_download_thumbnail(client.get(), "ignored", 1), nullptr);
  EXPECT_STREQ(lastError(client.get()).message, "Cannot Read File");
}

TEST(KcsmvGlue, ChecksumAndContentRangeForTheScript) {
  Client client = openStubClient();
  ASSERT_TRUE(client);
  // checksum returns the CRC-32 twice, as hex text and as a number. The number is what a later
  // call takes as its starting value, and 0 starts afresh.
  EXPECT_EQ(runScript(client.get(), "return stub.encode(stub.pack(glue.checksum('123456789', 9, 0))), true"),
            R"(["cbf43926",3421780262])");
  // Continuing from a previous CRC, and a length beyond the data given is held to the data.
  EXPECT_EQ(runScript(client.get(),
                      "local _, first = glue.checksum('1234', 4, 0)\n"
                      "return glue.checksum('56789', 5000, first), true"),
            "cbf43926");
  // The total does not fit in 32 bits. Lua 5.1 numbers are doubles, which hold such integers
  // exactly, but they must be printed in full and not in exponent form.
  EXPECT_EQ(runScript(client.get(), "return glue.contentrange(0, 4294967295, 5000000000), true"),
            "0-4294967295/5000000000");
  // Without a download in progress the step report has nowhere to go and is dropped.
  EXPECT_EQ(runScript(client.get(), "glue.on_downloaded_step(10) return 'ok', true"), "ok");
}

TEST(KcsmvResultObject, AccessorsTolerateNull) {
  EXPECT_EQ(kcsmv_api_result_get_string(nullptr), nullptr);
  EXPECT_EQ(kcsmv_api_result_get_binary(nullptr, nullptr), nullptr);
  // Freeing and closing null have nothing to return, so the check is simply that the test gets
  // past them.
  kcsmv_api_result_free(nullptr);
  kcsmv_client_close(nullptr);
}

}  // namespace

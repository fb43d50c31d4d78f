// How failures reach the error record: the message grammar, the reset before each call, returned
// failures, and cancellation from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "TestEnvironment.h"
#include "testsupport/kcsmv_test_support.h"

using namespace kcsmv_test;

namespace {

// Checks error reporting at two levels. The first tests hand fixed messages straight to the
// parser; the others pass Lua code as the argument of an API call on a stub client, which runs it,
// and then read that client's last error. Two of the cancel tests need a call that is surely
// running, so the script creates a marker file before it loops and a second thread waits for that
// file before it cancels.
struct MessageCase {
  const char* message;
  int32_t type;
  int32_t code;
};

TEST(KcsmvErrorMessage, KindWordGivesTypeAndCode) {
  // The last five rows must stay script errors: an unknown kind, no colon, one colon, nothing
  // after the second colon, and an empty message. A kind word alone is not enough; it has to
  // follow the second colon.
  const MessageCase cases[] = {
      {"kcsmv.lua:12: HTTP_CLIENT_ERROR 404 Not Found", KCSMV_ERROR_HTTP, 404},
      {"kcsmv.lua:12: HTTP_SERVER_ERROR 503", KCSMV_ERROR_HTTP, 503},
      {"kcsmv.lua:12: HTTP_CLIENT_ERROR", KCSMV_ERROR_HTTP, 0},
      {"kcsmv.lua:12: HTTP_SERVER_ERROR unavailable", KCSMV_ERROR_HTTP, 0},
      {"kcsmv.lua:3: SOCKET_ERROR address already in use", KCSMV_ERROR_SOCKET, KCSMV_SOCKET_ADDRESS_IN_USE},
      {"kcsmv.lua:3: SOCKET_ERROR connection refused", KCSMV_ERROR_SOCKET, KCSMV_SOCKET_CONNECTION_REFUSED},
      {"kcsmv.lua:3: SOCKET_ERROR already connected", KCSMV_ERROR_SOCKET, KCSMV_SOCKET_ALREADY_CONNECTED},
      {"kcsmv.lua:3: SOCKET_ERROR permission denied", KCSMV_ERROR_SOCKET, KCSMV_SOCKET_PERMISSION_DENIED},
      {"kcsmv.lua:3: SOCKET_ERROR closed", KCSMV_ERROR_SOCKET, KCSMV_SOCKET_CLOSED},
      {"kcsmv.lua:3: SOCKET_ERROR timeout", KCSMV_ERROR_SOCKET, KCSMV_SOCKET_TIMEOUT},
      {"kcsmv.lua:3: SOCKET_ERROR network unreachable", KCSMV_ERROR_SOCKET, KCSMV_SOCKET_OTHER},
      {"kcsmv.lua:3: SOCKET_ERROR", KCSMV_ERROR_SOCKET, KCSMV_SOCKET_OTHER},
      {"kcsmv.lua:7: VALIDATION_ERROR bad path", KCSMV_ERROR_VALIDATION, 0},
      {"kcsmv.lua:7: CANCEL: canceled", KCSMV_ERROR_CANCEL, 0},
      {"kcsmv.lua:7: attempt to call a nil value", KCSMV_ERROR_SCRIPT, 0},
      {"no colon HTTP_CLIENT_ERROR 404", KCSMV_ERROR_SCRIPT, 0},
      {"one: colon HTTP_CLIENT_ERROR 404", KCSMV_ERROR_SCRIPT, 0},
      {"kcsmv.lua:7:", KCSMV_ERROR_SCRIPT, 0},
      {"", KCSMV_ERROR_SCRIPT, 0},
  };
  for (const MessageCase& c : cases) {
    kcsmv_error_t error{};
    kcsmv_error_parse_message(c.message, &error);
    EXPECT_EQ(error.type, c.type) << c.message;
    EXPECT_EQ(error.code, c.code) << c.message;
    // The record keeps the whole input, position prefix included, whatever type was found.
    EXPECT_STREQ(error.message, c.message);
  }
}

TEST(KcsmvErrorMessage, LongMessageIsCutToTheRecord) {
  // The prefix has 35 characters, so the message has 3035. The code is read from the full input
  // before the copy is cut, and the record holds KCSMV_MESSAGE_SIZE - 1 characters plus the
  // terminator.
  std::string message = "kcsmv.lua:1: HTTP_CLIENT_ERROR 400 " + std::string(3000, 'r');
  kcsmv_error_t error{};
  kcsmv_error_parse_message(message.c_str(), &error);
  EXPECT_EQ(error.code, 400);
  EXPECT_EQ(std::string(error.message), message.substr(0, KCSMV_MESSAGE_SIZE - 1));
}

// Lua's error() puts the chunk name and line in front of a string message, which supplies the two
// colons the parser looks for.
TEST(KcsmvErrorRecord, RaisedErrorCarriesThePositionPrefix) {
  Client client = openStubClient();
  ASSERT_TRUE(client);
  EXPECT_EQ(kcsmv_client_api_get_list(client.get(), "error('HTTP_CLIENT_ERROR 404 Not Found')"), nullptr);
  kcsmv_error_t error = lastError(client.get());
  EXPECT_EQ(error.type, KCSMV_ERROR_HTTP);
  EXPECT_EQ(error.code, 404);
  EXPECT_STREQ(error.message, "stub:1: HTTP_CLIENT_ERROR 404 Not Found");

  // A raised table is not a string and gets no position prefix, so there is no kind to read and
  // the type falls back to script.
  EXPECT_EQ(kcsmv_client_api_get_list(client.get(), "error({})"), nullptr);
  EXPECT_EQ(lastError(client.get()).type, KCSMV_ERROR_SCRIPT);
}

TEST(KcsmvErrorRecord, EachCallStartsFromAClearRecord) {
  Client client = openStubClient();
  ASSERT_TRUE(client);
  // Leaves a socket error in the record so that the next calls can show it is gone.
  EXPECT_EQ(kcsmv_client_api_mkdir(client.get(), "error('SOCKET_ERROR timeout')"), nullptr);
  ASSERT_EQ(lastError(client.get()).type, KCSMV_ERROR_SOCKET);

  // A failure returned without raising is a script failure of its own, never the previous error.
  Result refused(kcsmv_client_api_mkdir(client.get(), "return '{\"status\":{\"statusCode\":409}}', false"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ok, 0);
  kcsmv_error_t error = lastError(client.get());
  EXPECT_EQ(error.type, KCSMV_ERROR_SCRIPT);
  // The returned document is kept as plain text: its statusCode 409 does not become the code.
  EXPECT_EQ(error.code, 0);
  EXPECT_STREQ(error.message, "{\"status\":{\"statusCode\":409}}");

  Result bare(kcsmv_client_api_mkdir(client.get(), "return nil, false"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(lastError(client.get()).type, KCSMV_ERROR_SCRIPT);
  // Even when the script returns nil for the text, the record must hold some message.
  EXPECT_STRNE(lastError(client.get()).message, "");

  Result fine(kcsmv_client_api_mkdir(client.get(), "return '{}', true"));
  ASSERT_TRUE(fine);
  // A successful call clears the failure left by the call before it.
  EXPECT_EQ(lastError(client.get()).type, KCSMV_ERROR_NONE);
}

TEST(KcsmvCancel, CancelFromAnotherThreadEndsARunningCall) {
  kc::testing::TempDir dir;
  std::filesystem::path started = dir / "started";
  Client client = openStubClient();
  ASSERT_TRUE(client);

  // Lets the canceller stop waiting if the call returns before the script has made the marker;
  // without it the loop would not end and join would hang.
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done && !std::filesystem::exists(started))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kcsmv_client_cancel_api(client.get());
  });
  // The marker is closed before the loop starts, so its existence means the script is running. The
  // empty loop calls nothing and can only be ended from outside, through the count hook.
  std::string code = "io.open('" + started.string() + "', 'w'):close() while true do end";
  kcsmv_api_result_t* result = kcsmv_client_api_get_list(client.get(), code.c_str());
  // Must be set before join, because the canceller may still be waiting on it.
  done = true;
  canceller.join();

  EXPECT_EQ(result, nullptr);
  kcsmv_error_t error = lastError(client.get());
  EXPECT_EQ(error.type, KCSMV_ERROR_CANCEL);
  EXPECT_EQ(error.code, 0);
  // Searched for inside the message because a position prefix may precede it.
  EXPECT_NE(std::string(error.message).find("CANCEL: canceled"), std::string::npos) << error.message;
}

// error() with level 0 adds no position, so the final text has no colon and would parse as a
// script error. The cancel type has to come from the client's cancel_raised flag instead.
TEST(KcsmvCancel, CancelIsKnownEvenWhenTheScriptRewordsIt) {
  kc::testing::TempDir dir;
  std::filesystem::path started = dir / "started";
  Client client = openStubClient();
  ASSERT_TRUE(client);

  std::thread canceller([&] {
    while (!std::filesystem::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kcsmv_client_cancel_api(client.get());
  });
  // The script catches the cancel inside its own protected call and raises a bare text instead.
  std::string code = "pcall(function() io.open('" + started.string() +
                     "', 'w'):close() while true do end end) error('lost the reason', 0)";
  EXPECT_EQ(kcsmv_client_api_get_list(client.get(), code.c_str()), nullptr);
  canceller.join();

  kcsmv_error_t error = lastError(client.get());
  EXPECT_EQ(error.type, KCSMV_ERROR_CANCEL);
  EXPECT_STREQ(error.message, "lost the reason");
}

TEST(KcsmvCancel, IdleRequestEndsOnlyTheNextCallOfThatClient) {
  Client first = openStubClient();
  Client second = openStubClient();
  ASSERT_TRUE(first && second);
  // A loop long enough for the count hook to run, yet one that ends by itself when nothing cancels
  // it.
  const char* loop = "for i = 1, 1000 do end return 'done', true";

  // No call is running, so the request stays pending in this client alone; the second client's
  // script finishes normally.
  kcsmv_client_cancel_api(first.get());
  EXPECT_EQ(runScript(second.get(), loop), "done");
  EXPECT_EQ(kcsmv_client_api_get_list(first.get(), loop), nullptr);
  EXPECT_EQ(lastError(first.get()).type, KCSMV_ERROR_CANCEL);
  // The cancelled call used up the request, so the same script now completes.
  EXPECT_EQ(runScript(first.get(), loop), "done");

  kcsmv_client_cancel_api(first.get());
  // The reset withdraws a request that no call has consumed yet.
  kcsmv_client_reset_api(first.get());
  EXPECT_EQ(runScript(first.get(), loop), "done");
}

}  // namespace

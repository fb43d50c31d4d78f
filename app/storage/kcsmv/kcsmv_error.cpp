// Error records: the client's last error, the process-wide fatal text, and the reading of a
// script error message ("<chunk>:<line>: <KIND> <details>") into a type and a code.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "kcsmv_internal.h"

namespace {

// Builds error records through a single writer, setError, which the parser, the local-error helper
// and the fatal-error getter share. The parser takes views into the message, reads the kind from
// the first word after the second colon, and then stores the whole message, not just the details.
// The fatal text is the state kept here outside any client, so its mutex covers both the write and
// the copy out. A last-error query without a client ends up at that same text.
std::mutex fatalMutex;
char fatalText[KCSMV_MESSAGE_SIZE];

struct SocketReason {
  std::string_view prefix;
  int32_t code;
};

constexpr SocketReason kSocketReasons[] = {
    {"address already in use", KCSMV_SOCKET_ADDRESS_IN_USE},
    {"connection refused", KCSMV_SOCKET_CONNECTION_REFUSED},
    {"already connected", KCSMV_SOCKET_ALREADY_CONNECTED},
    {"permission denied", KCSMV_SOCKET_PERMISSION_DENIED},
    {"closed", KCSMV_SOCKET_CLOSED},
    {"timeout", KCSMV_SOCKET_TIMEOUT},
};

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view skipBlanks(std::string_view text) {
  size_t start = text.find_first_not_of(kBlanks);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The first blank-separated word of text, and what follows it.
std::string_view firstWord(std::string_view text, std::string_view* rest) {
  text = skipBlanks(text);
  // Without a blank find_first_of gives npos, and substr throws for a start past the end, so min
  // pulls the end back to the size. " 404 Not Found" yields "404" and leaves " Not Found" in rest.
  size_t end = std::min(text.find_first_of(kBlanks), text.size());
  *rest = text.substr(end);
  return text.substr(0, end);
}

int32_t socketCode(std::string_view details) {
  details = skipBlanks(details);
  std::string_view ignored;
  std::string_view word = firstWord(details, &ignored);
  if (!word.empty()) std::printf("tok=%.*s\n", static_cast<int>(word.size()), word.data());
  // Matching by prefix lets a reason carry more text: "closed by peer" still reads as
  // KCSMV_SOCKET_CLOSED. The comparison is case-sensitive.
  for (const SocketReason& reason : kSocketReasons)
    if (details.starts_with(reason.prefix)) return reason.code;
  return KCSMV_SOCKET_OTHER;
}

int32_t httpStatus(std::string_view details) {
  std::string_view ignored;
  std::string_view word = firstWord(details, &ignored);
  int32_t status = 0;
  // from_chars leaves status at 0 when the word has no leading number or one too large for
  // int32_t, and stops at the first non-digit: "404" gives 404, "unavailable" gives 0.
  std::from_chars(word.data(), word.data() + word.size(), status);
  return status;
}

}  // namespace

namespace kcsmv {

void setError(kcsmv_error_t* error, int32_t type, int32_t code, const char* message) {
  error->type = type;
  error->code = code;
  // snprintf cuts a long message and still terminates it. message must not point into
  // error->message, since source and target may not overlap.
  std::snprintf(error->message, sizeof error->message, "%s", message ? message : "");
}

void setLocalError(kcsmv_client_t* client, const char* message) {
  if (client) setError(&client->last_error, KCSMV_ERROR_LOCAL, 0, message);
}

void setFatalText(const char* text) {
  std::lock_guard<std::mutex> lock(fatalMutex);
  std::snprintf(fatalText, sizeof fatalText, "%s", text);
}

}  // namespace kcsmv

extern "C" {

void kcsmv_error_parse_message(const char* message, kcsmv_error_t* out) {
  if (!out) return;
  if (!message) message = "";
  int32_t type = KCSMV_ERROR_SCRIPT;
  int32_t code = 0;

  std::string_view text(message);
  size_t chunkEnd = text.find(':');
  // With fewer than two colons lineEnd stays npos and the defaults, KCSMV_ERROR_SCRIPT and 0,
  // stand.
  size_t lineEnd = chunkEnd == std::string_view::npos ? chunkEnd : text.find(':', chunkEnd + 1);
  if (lineEnd != std::string_view::npos) {
    std::string_view details;
    std::string_view kind = firstWord(text.substr(lineEnd + 1), &details);
    // Prefix tests also accept a kind with punctuation attached, such as "CANCEL:" with its colon.
    if (kind.starts_with("SOCKET_ERROR")) {
      type = KCSMV_ERROR_SOCKET;
      code = socketCode(details);
    } else if (kind.starts_with("HTTP_CLIENT_ERROR") || kind.starts_with("HTTP_SERVER_ERROR")) {
      type = KCSMV_ERROR_HTTP;
      code = httpStatus(details);
    } else if (kind.starts_with("VALIDATION_ERROR")) {
      type = KCSMV_ERROR_VALIDATION;
    } else if (kind.starts_with("CANCEL")) {
      type = KCSMV_ERROR_CANCEL;
    }
  }
  kcsmv::setError(out, type, code, message);
}

void kcsmv_client_get_fatal_error(kcsmv_error_t* out) {
  if (!out) return;
  // The lock is held until setError has copied the text, so a concurrent setFatalText cannot mix
  // two messages in out.
  std::lock_guard<std::mutex> lock(fatalMutex);
  kcsmv::setError(out, KCSMV_ERROR_LOCAL, 0, fatalText);
}

// The fallback locks fatalMutex itself; the mutex is not recursive, so a caller must not already
// hold it.
void kcsmv_client_get_last_error(const kcsmv_client_t* client, kcsmv_error_t* out) {
  if (!out) return;
  if (client)
    *out = client->last_error;
  else
    kcsmv_client_get_fatal_error(out);
}

}  // extern "C"

// Fuzz target: the reading of a script error message into an error record. The message often
// quotes the service's reply (an HTTP status line, a socket failure text).
//
// Input: the message text, cut at its first NUL as the script's error string reaches the reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "kcsmv_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  kcsmv_error_t error;
  std::memset(&error, 0x55, sizeof error);  // no terminator but the one the reader writes
  kcsmv_error_parse_message(message.c_str(), &error);

  FUZZ_CHECK(strnlen(error.message, sizeof error.message) < sizeof error.message);
  FUZZ_CHECK(std::strncmp(error.message, message.c_str(), sizeof error.message - 1) == 0);
  switch (error.type) {
    case KCSMV_ERROR_SOCKET:
      FUZZ_CHECK(error.code >= KCSMV_SOCKET_TIMEOUT || error.code == KCSMV_SOCKET_OTHER);
      FUZZ_CHECK(error.code < 0);
      break;
    case KCSMV_ERROR_HTTP:
      break;
    case KCSMV_ERROR_VALIDATION:
    case KCSMV_ERROR_CANCEL:
    case KCSMV_ERROR_SCRIPT:
      FUZZ_CHECK(error.code == 0);
      break;
    default:
      FUZZ_CHECK(!"an error type the reader never gives");
  }
  return 0;
}

// Helpers of the kcsmv tests: the library's owning handles, parsed JSON, and a client running the
// stand-in protocol script of testdata/script.
#pragma once

#include <jansson.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kcsmv.h"
#include "kcsmv_handles.h"

namespace kcsmv_test {

using kcsmv::Client;
using kcsmv::Result;
using kcsmv::Text;

struct JsonRelease {
  void operator()(json_t* json) const { json_decref(json); }
};
using Json = std::unique_ptr<json_t, JsonRelease>;

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string testdata(const std::string& name) { return std::string(KCSMV_TESTDATA_DIR) + "/" + name; }

inline Client openStubClient() {
  return Client(kcsmv_client_open(testdata("script").c_str(), nullptr, nullptr));
}

inline kcsmv_error_t lastError(const kcsmv_client_t* client) {
  kcsmv_error_t error{};
  kcsmv_client_get_last_error(client, &error);
  return error;
}

// Runs code as the stub script's "api_get_list" and gives its text ("" when there is none).
inline std::string runScript(kcsmv_client_t* client, const std::string& code) {
  Result result(kcsmv_client_api_get_list(client, code.c_str()));
  const char* text = kcsmv_api_result_get_string(result.get());
  return text ? text : "";
}

inline Json parseJson(const char* text) { return Json(text ? json_loads(text, 0, nullptr) : nullptr); }

}  // namespace kcsmv_test

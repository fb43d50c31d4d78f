// Helpers of the kcsmv tests: owning handles for the library's objects and a client running the
// stand-in protocol script of testdata/script.
#pragma once

#include <jansson.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kcsmv.h"

namespace kcsmv_test {

struct Free {
  void operator()(kcsmv_client_t* client) const { kcsmv_client_close(client); }
  void operator()(kcsmv_api_result_t* result) const { kcsmv_api_result_free(result); }
  void operator()(kcsmv_upload_client_t* uc) const { kcsmv_upload_client_close(uc); }
  void operator()(kcsmv_download_client_t* dc) const { kcsmv_download_client_close(dc); }
  void operator()(kcsmv_trash_client_t* tc) const { kcsmv_trash_client_close(tc); }
  void operator()(json_t* json) const { json_decref(json); }
  void operator()(char* text) const { kcsmv_util_free(text); }
};

using Client = std::unique_ptr<kcsmv_client_t, Free>;
using Result = std::unique_ptr<kcsmv_api_result_t, Free>;
using Json = std::unique_ptr<json_t, Free>;
using Text = std::unique_ptr<char, Free>;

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

// Operations that take one script call, and the result object they return.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kcsmv_internal.h"
#include "kcsmv_param.h"

namespace {

// Runs the storage operations that need a single call of a script global and hands back what the
// script returned. Most go through callForText, which pushes the arguments, asks for two return
// values and wraps them in a result; download, thumbnail and path length read the values
// themselves. A null, 0 or -1 return leaves the caller nothing to use, while a result whose ok is
// 0 still comes back as an object. Results are released with std::free, so their buffers must come
// from the malloc family.
constexpr size_t kFilePiece = 8192;

// The (text, ok) call shared by most operations: the global with its arguments pushed by push.
template <typename Push>
kcsmv_api_result_t* callForText(kcsmv_client_t* client, const char* global, Push push) {
  if (!client) return nullptr;
  kcsmv::ScriptCall call(client, global);
  push(call);
  // Only a call that did not complete gives null here. A completed call whose flag is false still
  // yields a result, so callers must check ok as well as the pointer.
  return call.run(2) ? call.textResult() : nullptr;
}

kcsmv_api_result_t* callForText(kcsmv_client_t* client, const char* global, const char* path) {
  return callForText(client, global, [path](kcsmv::ScriptCall& call) { call.text(path); });
}

// Reads the whole file into a new buffer. False (with the fatal text set) when it cannot.
bool readWholeFile(const char* path, unsigned char** data, uint64_t* length) {
  FILE* file = kcsmv_util_fopen(path, "rb");
  if (!file) {
    kcsmv::setFatalText("Cannot Open File");
    return false;
  }
  unsigned char* buffer = nullptr;
  uint64_t size = 0;
  bool ok = true;
  unsigned char piece[kFilePiece];
  // fread returns 0 both at the end and on an error, which is why ferror is asked after the loop.
  // A file of 20000 bytes arrives as 8192, 8192 and 3616.
  while (size_t count = std::fread(piece, 1, sizeof piece, file)) {
    // The new address goes into its own variable because a failed realloc leaves the old block
    // allocated; buffer must still point to it for the free below.
    auto* grown = static_cast<unsigned char*>(std::realloc(buffer, size + count));
    if (!grown) {
      kcsmv::setFatalText("OutOfMemory");
      ok = false;
      break;
    }
    buffer = grown;
    std::memcpy(buffer + size, piece, count);
    size += count;
  }
  // Must come before fclose, which ends the stream and its error flag. Skipped after a failed
  // allocation, so that reason is kept.
  if (ok && std::ferror(file)) {
    kcsmv::setFatalText("Cannot Read File");
    ok = false;
  }
  std::fclose(file);
  if (!ok) {
    std::free(buffer);
    return false;
  }
  *data = buffer;
  *length = size;
  return true;
}

}  // namespace

extern "C" {

kcsmv_api_result_t* kcsmv_client_api_get_list(kcsmv_client_t* client, const char* path) {
  return callForText(client, "api_get_list", path);
}

kcsmv_api_result_t* kcsmv_client_api_delete(kcsmv_client_t* client, const char* path, int shred) {
  return callForText(client, "api_delete",
                     [&](kcsmv::ScriptCall& call) { call.text(path).boolean(shred != 0); });
}

kcsmv_api_result_t* kcsmv_client_api_mkdir(kcsmv_client_t* client, const char* path) {
  return callForText(client, "api_mkdir", path);
}

kcsmv_api_result_t* kcsmv_client_api_move(kcsmv_client_t* client, const char* source,
                                          const char* destination) {
  return callForText(client, "api_move",
                     [&](kcsmv::ScriptCall& call) { call.text(source).text(destination); });
}

// Gives no result object, only the flag: the returned text matters just when the flag is false,
// and then becomes the recorded failure.
int kcsmv_client_api_download(kcsmv_client_t* client, const char* cloud_path, const char* local_path) {
  if (!client) return 0;
  kcsmv::ScriptCall call(client, "api_download");
  if (!call.text(cloud_path).text(local_path).run(2)) return 0;
  // Results are addressed from the top of the Lua stack: the flag was returned last and sits at
  // -1, the text below it at -2.
  if (call.okAt(-1)) return 1;
  call.recordReturnedFailure(call.textAt(-2));
  return 0;
}

kcsmv_api_result_t* kcsmv_client_api_download_thumbnail(kcsmv_client_t* client, const char* path, int size) {
  if (!client) return nullptr;
  kcsmv::ScriptCall call(client, "api_download_thumbnail");
  if (!call.text(path).integer(size).run(2)) return nullptr;
  bool ok = call.okAt(-1);
  const char* file = call.textAt(-2);
  // The script's file is ours to remove, whether or not it could be read.
  const std::unique_ptr<const char, int (*)(const char*)> removeFile(
      file, [](const char* path) { return path ? unlink(path) : 0; });
  // The first value is a file name here, not a message, so no text is passed on. The operation
  // continues and returns a result with ok 0.
  if (!ok) call.recordReturnedFailure(nullptr);

  // Zeroed memory leaves text and data null and length 0, which is already the complete answer
  // when the script names no file.
  auto* result = static_cast<kcsmv_api_result_t*>(std::calloc(1, sizeof(kcsmv_api_result_t)));
  if (!result) {
    kcsmv::setFatalText("OutOfMemory");
    kcsmv::setLocalError(client, "OutOfMemory");
    return nullptr;
  }
  result->kind = KCSMV_RESULT_DATA;
  result->ok = ok;
  if (file) {
    if (!readWholeFile(file, &result->data, &result->length)) {
      // readWholeFile knows no client and leaves its reason in the fatal record; this copies it to
      // where the caller looks for this client's errors.
      kcsmv_client_get_fatal_error(&client->last_error);
      // Freeing the struct alone is enough, since readWholeFile leaves data untouched when it
      // fails.
      std::free(result);
      return nullptr;
    }
  }
  return result;
}

kcsmv_api_result_t* kcsmv_client_api_upload(kcsmv_client_t* client, const char* local_path,
                                            const char* cloud_path) {
  return callForText(client, "api_upload",
                     [&](kcsmv::ScriptCall& call) { call.text(local_path).text(cloud_path); });
}

// Calls the same global as the plain upload; the script can tell them apart by the third argument.
kcsmv_api_result_t* kcsmv_client_api_upload_with(kcsmv_client_t* client, const char* local_path,
                                                 const char* cloud_path, const char* timestamp) {
  return callForText(client, "api_upload", [&](kcsmv::ScriptCall& call) {
    call.text(local_path).text(cloud_path).text(timestamp);
  });
}

kcsmv_api_result_t* kcsmv_client_api_get_directory_info(kcsmv_client_t* client, const char* path) {
  return callForText(client, "api_get_directory_info", path);
}

kcsmv_api_result_t* kcsmv_client_api_get_storage_info(kcsmv_client_t* client) {
  return callForText(client, "api_get_storage_info", [](kcsmv::ScriptCall&) {});
}

kcsmv_api_result_t* kcsmv_client_api_trash_get_list(kcsmv_client_t* client) {
  return callForText(client, "api_trash_get_list", [](kcsmv::ScriptCall&) {});
}

kcsmv_api_result_t* kcsmv_client_api_trash_delete(kcsmv_client_t* client, const char* path) {
  return callForText(client, "api_trash_delete", path);
}

kcsmv_api_result_t* kcsmv_client_api_trash_restore(kcsmv_client_t* client, const char* path) {
  return callForText(client, "api_trash_restore", path);
}

// The global returns one number and no flag, so -1 stands for both a null client and a failed
// call.
int64_t kcsmv_client_helper_get_cloud_path_length(kcsmv_client_t* client, const char* path) {
  if (!client) return -1;
  kcsmv::ScriptCall call(client, "helper_get_escaped_path_length");
  if (!call.text(path).run(1)) return -1;
  return call.integerAt(-1);
}

const char* kcsmv_api_result_get_string(const kcsmv_api_result_t* result) {
  return result && result->kind == KCSMV_RESULT_TEXT ? result->text : nullptr;
}

// length is written only for a data result; on a null return it keeps the caller's value.
const unsigned char* kcsmv_api_result_get_binary(const kcsmv_api_result_t* result, uint64_t* length) {
  if (!result || result->kind != KCSMV_RESULT_DATA) return nullptr;
  if (length) *length = result->length;
  return result->data;
}

void kcsmv_api_result_free(kcsmv_api_result_t* result) {
  if (!result) return;
  std::free(result->text);
  std::free(result->data);
  std::free(result);
}

}  // extern "C"

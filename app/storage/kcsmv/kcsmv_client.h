/* The kcsmv client: one Lua state running the protocol script, its configuration, the record of
 * the last failure, cancellation and the operations that take one script call.
 *
 * Ownership: every object returned has a matching free or close function. Failures are recorded
 * in the client's last-error record, which is reset at the start of every script call.
 *
 * Threads: a client is used by one thread at a time. Only kcsmv_client_cancel_api may be called
 * from another thread while an operation runs. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error types of kcsmv_error_t. */
enum {
  KCSMV_ERROR_NONE = 0,       /* the last call did not fail */
  KCSMV_ERROR_LOCAL = 1,      /* memory, files, a failed open */
  KCSMV_ERROR_SOCKET = 2,     /* code: one of the KCSMV_SOCKET_ values */
  KCSMV_ERROR_HTTP = 3,       /* code: the HTTP status */
  KCSMV_ERROR_VALIDATION = 4, /* code 0 */
  KCSMV_ERROR_CANCEL = 5,     /* code 0 */
  KCSMV_ERROR_SCRIPT = 999    /* any other script failure, code 0 */
};

/* Codes of socket errors. */
enum {
  KCSMV_SOCKET_ADDRESS_IN_USE = -1,
  KCSMV_SOCKET_CONNECTION_REFUSED = -2,
  KCSMV_SOCKET_ALREADY_CONNECTED = -3,
  KCSMV_SOCKET_PERMISSION_DENIED = -4,
  KCSMV_SOCKET_CLOSED = -5,
  KCSMV_SOCKET_TIMEOUT = -6,
  KCSMV_SOCKET_OTHER = -999
};

#define KCSMV_MESSAGE_SIZE 1024

typedef struct kcsmv_error {
  int32_t type;
  int32_t code;
  char message[KCSMV_MESSAGE_SIZE]; /* NUL-terminated, at most 1023 characters */
} kcsmv_error_t;

typedef struct kcsmv_socket_settings {
  int32_t values[4]; /* the first is passed as nil when below 0, the others when below 1 */
} kcsmv_socket_settings_t;

typedef struct kcsmv_debug_settings {
  int32_t enabled;
  const char* text;
} kcsmv_debug_settings_t;

typedef struct kcsmv_retry_settings {
  int32_t first;
  int32_t second;
} kcsmv_retry_settings_t;

typedef struct kcsmv_ssl_settings {
  int32_t enabled;
  const char* ca_file;
  const char* extra;
} kcsmv_ssl_settings_t;

/* Read only during kcsmv_client_configure; a NULL text or reference leaves that part out. */
typedef struct kcsmv_config {
  const char* host;
  int32_t port; /* below 1: none */
  const char* scheme;
  const char* auth_first;
  const char* auth_second;
  const char* auth_key;
  const char* device_first;
  const char* device_second;
  const kcsmv_socket_settings_t* socket;
  const kcsmv_debug_settings_t* debug;
  const kcsmv_retry_settings_t* retry;
  const kcsmv_ssl_settings_t* ssl;
} kcsmv_config_t;

enum { KCSMV_RESULT_TEXT = 0, KCSMV_RESULT_DATA = 1 };

/* What a one-call operation returned: the script's "ok" flag and either its text (a JSON
 * document) or, for thumbnails, the bytes of the file it fetched. */
typedef struct kcsmv_api_result {
  int32_t kind;
  int32_t ok;
  char* text;          /* kind KCSMV_RESULT_TEXT; NULL when the script returned none */
  unsigned char* data; /* kind KCSMV_RESULT_DATA; NULL when the script returned no file */
  uint64_t length;
} kcsmv_api_result_t;

typedef struct kcsmv_client kcsmv_client_t;

/* Opens a client: a Lua state whose module search paths take in the three folders (any may be
 * NULL), with the table "glue" registered and "<script_dir>/kcsmv.lua" run. NULL on failure, with
 * the reason in the fatal record. */
kcsmv_client_t* kcsmv_client_open(const char* script_dir, const char* lua_share_dir, const char* lua_lib_dir);
void kcsmv_client_close(kcsmv_client_t* client);

/* Calls the script's set-up globals for the parts of config that are present. 1 on success, 0 when
 * one raised an error (recorded as the last error). */
int kcsmv_client_configure(kcsmv_client_t* client, const kcsmv_config_t* config);

/* Copies the client's last error; with a NULL client, the fatal record. */
void kcsmv_client_get_last_error(const kcsmv_client_t* client, kcsmv_error_t* out);
/* The fatal record: type KCSMV_ERROR_LOCAL and the text of the last failure that had no client. */
void kcsmv_client_get_fatal_error(kcsmv_error_t* out);

/* Asks the running script call, or the next one, to end with a cancel error. Any thread. */
void kcsmv_client_cancel_api(kcsmv_client_t* client);
/* Withdraws a cancel request that no call has acted on yet. */
void kcsmv_client_reset_api(kcsmv_client_t* client);

/* Turns a script error message into an error record: the message is expected as
 * "<chunk>:<line>: <KIND> <details>". */
void kcsmv_error_parse_message(const char* message, kcsmv_error_t* out);

/* One-call operations. Each returns a new result or NULL when the script raised an error. A result
 * whose ok is 0 is a failure too: the last error then has type KCSMV_ERROR_SCRIPT and the text. */
kcsmv_api_result_t* kcsmv_client_api_get_list(kcsmv_client_t* client, const char* path);
kcsmv_api_result_t* kcsmv_client_api_delete(kcsmv_client_t* client, const char* path, int shred);
kcsmv_api_result_t* kcsmv_client_api_mkdir(kcsmv_client_t* client, const char* path);
kcsmv_api_result_t* kcsmv_client_api_move(kcsmv_client_t* client, const char* source,
                                          const char* destination);
/* 1 when the script reported success, else 0. */
int kcsmv_client_api_download(kcsmv_client_t* client, const char* cloud_path, const char* local_path);
/* A data result with the bytes of the file the script names (the file is deleted). */
kcsmv_api_result_t* kcsmv_client_api_download_thumbnail(kcsmv_client_t* client, const char* path, int size);
kcsmv_api_result_t* kcsmv_client_api_upload(kcsmv_client_t* client, const char* local_path,
                                            const char* cloud_path);
kcsmv_api_result_t* kcsmv_client_api_upload_with(kcsmv_client_t* client, const char* local_path,
                                                 const char* cloud_path, const char* timestamp);
kcsmv_api_result_t* kcsmv_client_api_get_directory_info(kcsmv_client_t* client, const char* path);
kcsmv_api_result_t* kcsmv_client_api_get_storage_info(kcsmv_client_t* client);
kcsmv_api_result_t* kcsmv_client_api_trash_get_list(kcsmv_client_t* client);
/* The path "/" empties the whole trash. */
kcsmv_api_result_t* kcsmv_client_api_trash_delete(kcsmv_client_t* client, const char* path);
kcsmv_api_result_t* kcsmv_client_api_trash_restore(kcsmv_client_t* client, const char* path);
/* The length of the path once escaped for the service, or -1 after an error. */
int64_t kcsmv_client_helper_get_cloud_path_length(kcsmv_client_t* client, const char* path);

/* The text of a text result, else NULL. */
const char* kcsmv_api_result_get_string(const kcsmv_api_result_t* result);
/* The bytes and their count of a data result, else NULL. */
const unsigned char* kcsmv_api_result_get_binary(const kcsmv_api_result_t* result, uint64_t* length);
void kcsmv_api_result_free(kcsmv_api_result_t* result);

#ifdef __cplusplus
}
#endif

/* Request parameters (CRC-32 checksums, content ranges, timestamps) and small file, memory and
 * text helpers of the kcsmv library. Every text returned is new and released with
 * kcsmv_util_free. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* CRC-32 of zlib and IEEE 802.3 over length bytes, continuing from crc (0 to start). */
uint32_t kcsmv_param_calc_chksum(const unsigned char* data, size_t length, uint32_t crc);
/* CRC-32 of the file's first limit bytes (0, or a limit beyond the end: the whole file) into out.
 * 1 on success; 0 when the file cannot be opened or read. */
int kcsmv_param_calc_chksum_from_file(const char* path, uint64_t limit, uint32_t* out);
/* "%08x" of the CRC. */
char* kcsmv_param_gen_chksum(uint32_t crc);
/* "<first>-<last>/<total>". */
char* kcsmv_param_gen_contentrange(uint64_t first, uint64_t last, uint64_t total);
/* "YYYYMMDDhhmmss" of the time in the local time zone. */
char* kcsmv_param_gen_timestamp(time_t time);

/* count * size bytes, zeroed unless bit 0 of flags is set; NULL on failure or overflow. */
void* kcsmv_util_alloc(size_t count, size_t size, int flags);
void kcsmv_util_free(void* memory);
FILE* kcsmv_util_fopen(const char* path, const char* mode);
/* The size of a regular file, or -1 when it cannot be opened or is empty. */
int64_t kcsmv_util_get_filesize(const char* path);

/* Decodes "+" to a blank, "%%" to "%" and "%XY" to the byte XY. At a malformed escape it reports
 * the bad digit on standard output and returns what was decoded before it. NULL for NULL. */
char* kcsmv_util_url_decode(const char* text);
char* kscmv_util_url_decode_internal(const char* text);

#ifdef __cplusplus
}
#endif

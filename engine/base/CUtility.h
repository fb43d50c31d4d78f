// Static helpers shared by the engine's classes: clock and sleep, random identifiers and ports,
// data-socket identifiers, local addresses, CRC-32, the request signature check and the decoding
// of the two server tokens, UTF-8/UTF-16 conversion, file functions on UTF-16 paths and the
// engine's places on disk. Every function may be called from any thread and none throws.
#pragma once

#include <atomic>
#include <string>

#include "EngineResult.h"

// The decoded login token.
struct UDM_PKT_SNACK {
  char text[20];
  unsigned int first;
  unsigned int second;
  unsigned int code;  // appended in decimal to every signed text
};

// The decoded token of the file-open server's open reply.
#pragma pack(push, 1)
struct UFR_PKT_JUICE {
  unsigned int field0;
  unsigned long long storageFileNumber;
  char field2[16];
  unsigned int field3;
  unsigned int field4;
  char field5[20];
  unsigned int field6;
};
#pragma pack(pop)

class CUtility {
 public:
  static constexpr unsigned short kRandomPortFirst = 7500;
  static constexpr unsigned short kRandomPortLast = 9000;
  static constexpr int kRandomPortAttempts = 200;

  // Wall-clock milliseconds cut to 32 bits (it wraps); 0 when the clock cannot be read.
  // Not for deadlines: those use std::chrono::steady_clock.
  static unsigned int GetTickCount();
  static void Sleep(int ms);
  // Uniform in [1, 400,000,000].
  static int GetCallbackID();
  // A free TCP port of [7500, 9000], or 0 when kRandomPortAttempts draws found none free.
  static unsigned short GetRandomPort();
  // True only when binding the port on 0.0.0.0 fails with EADDRINUSE.
  static bool bUsedPort(unsigned short port);
  // 10001, 10002, ... 50001, 10000, 10001, ...; never the same value to two concurrent callers.
  static unsigned int GetSocketID();
  static unsigned long long snapshot_rdtsc();

  static std::string GetLocalIP();
  static std::string GetLocalIP(int socket);
  // Network byte order; 0xFFFFFFFF when it cannot be read.
  static unsigned int GetLocalIP_i(int socket);
  // address in network byte order.
  static std::string inet_n2a(int address);

  // Standard CRC-32; 0 for length below 1.
  static unsigned int GetCRCValue(const unsigned char* data, int length);
  // The raw CRC-32 register after the bytes, from seed, without presetting or final inversion.
  static unsigned int GetCRCValue(unsigned int seed, const void* data, unsigned int length);

  // Checks auth against the lower-case MD5 hex of snackText, the snack's code in decimal and the
  // fields printed with format (letter case ignored). 0, EngineResult::kSnackDecode or
  // EngineResult::kSignatureMismatch.
  static int VerifyAuth(const char* snackText, const char* auth, UDM_PKT_SNACK& snack, const char* format,
                        ...) __attribute__((format(printf, 4, 5)));
  // The same with `length` bytes of data digested after the text (when data is not null). The
  // data is typed unsigned char so that a call of the first form never matches this one.
  static int VerifyAuth(const char* snackText, const char* auth, UDM_PKT_SNACK& snack,
                        const unsigned char* data, int length, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  // The same, and in the same pass over the data the lower-case MD5 hex of companionText followed
  // by the data into companionDigest (CMD5::kHexDigestSize bytes), written whenever the snack
  // decodes.
  static int VerifyAuthAndDigest(const char* snackText, const char* auth, UDM_PKT_SNACK& snack,
                                 const unsigned char* data, int length, const char* companionText,
                                 char* companionDigest, const char* format, ...)
      __attribute__((format(printf, 8, 9)));

  // 0, or -1 when the text does not decrypt.
  static int DecSnackData(const char* snackText, UDM_PKT_SNACK& snack);
  // 0, or nAESDecrypt's negative result (juice left untouched).
  static int DecJuiceData(const char* juiceText, UFR_PKT_JUICE& juice);

  // Copies field `index` (from 0, empty fields count) of text into out, NUL-terminated and cut to
  // outSize - 1 characters: 1. Fewer fields: out becomes " " and 0. Null text or out: 0.
  static int ExtractSubString(char* out, int outSize, const char* text, int index, char separator);

  // a < 256 and b < 65536: true and the token; otherwise false and 0.
  static bool CDSEncodeTS(unsigned int a, unsigned int b, unsigned int key, unsigned int& token);
  // Inverse of CDSEncodeTS, giving b with bit 0 cleared; false and zeros for a bad token.
  static bool CDSDecodeTS(unsigned int token, unsigned int key, unsigned int& a, unsigned int& b);

  // UTF-8 <-> UTF-16; empty (and a DEBUG line logged) when the text does not convert.
  static std::u16string a2w(const std::string& text);
  static std::string w2a(const std::u16string& text);

  // 0 when the file cannot be opened or measured.
  static unsigned long long GetFileSize(const char16_t* path);
  // 0 when removed, -1 otherwise.
  static int DeleteFile(const char16_t* path);
  // Bytes free for an unprivileged user; 0 for a null or empty path or an unreadable volume.
  static unsigned long long GetFreeDiskSize(const char16_t* path);

  // $HOME when set, else the home of the real user's password entry.
  static std::string GetHomeDirectory();
  // "$XDG_DATA_HOME/kestrumcloud" (XDG_DATA_HOME defaulting to "<home>/.local/share"): the
  // engine's block cache and its index live here.
  static std::string GetEngineDataDirectory();
  // "<engine data directory>/ANALYSIS": the engine-side logs and nothing else.
  static std::string GetEngineLogDirectory();

  static int GetLastError();
  static std::string GetErrorMessage();
  static const char* curtime();

 private:
  static std::atomic<unsigned int> s_socketID;
  static std::atomic<unsigned int> s_rdtscLow;
  static std::atomic<unsigned long long> s_rdtsc;
};

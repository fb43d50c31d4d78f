// The settings module's errors. Every failure of the adapters and of the backup and restore
// driver is a kc::Error in the domain "com.kestrumcloud.KCError" with one of eleven codes, each
// with a fixed message that the reports and result rows show.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>

#include "Error.h"

namespace kc {

inline constexpr const char* kKCErrorDomain = "com.kestrumcloud.KCError";

enum KCErrorCode : int {
  KCErrorNone = 0,
  KCErrorNotImplemented = 1,
  KCErrorFileNotFound = 2,
  KCErrorFileExists = 3,
  KCErrorInvalidParameter = 4,
  // Also what an exception caught inside a worker becomes.
  KCErrorInternal = 5,
  KCErrorAborted = 6,
  // A file or JSON object lacks what is expected.
  KCErrorFormat = 7,
  KCErrorVersionMismatch = 8,
  KCErrorChromeNotInstalled = 9,
  KCErrorFirefoxNotInstalled = 10,
};

inline constexpr int kKCErrorNum = 11;
// The message of each code, indexed by the code (UTF-8).
extern const char* const kKCErrorList[kKCErrorNum];

}  // namespace kc

namespace kc::KCExtensions {

// An error of the domain with the code's message. The code must be one of the eleven; any other
// is a programming error (asserted in debug builds; release builds give the message of
// KCErrorInternal rather than read outside the table).
Error errorWithKCErrorCode(int code);
// An error of the domain with the caller's own text; the code is taken as it is.
Error errorWithKCErrorCode(int code, const QString& localizedDescription);

}  // namespace kc::KCExtensions

// The failures the storage layer leaves in a Storage object's `error`, and the error of a failed
// Morvane client call.
//
// Domains: "ORVANTA" and "MORVANE" for the two backends, "SERVER" when the Orvanta backend could
// not renew its ticket with the account server; local file failures keep the domain of the file
// layer (FileAttributeSource::kErrorDomain). Code 3072 in any backend domain means cancelled by the
// user (callers stay silent on it); -9999 means the account's storage is already full; -301 means
// a move, rename or restore found the name taken at the destination (each backend turns its
// server's answer for that into -301; mkdir and upload keep the server's own code).
//
// A StorageError is an Error in domain "MORVANE" whose code is the client library's code and
// whose description tells the failure in words with the code after them (StorageErrorText.h), as
// users read it; its kind of failure (1 local, 2 socket, 3 HTTP status, 4 validation, 5 cancelled,
// 999 other) and the library's message, which names the protocol script and its line and so is
// written to the log only, travel in the error's user information. Stateless; callable from any
// thread.
#pragma once

#include <QString>

#include "Error.h"
#include "VentrixAPIResult.h"

namespace kc {

namespace StorageDomain {
inline const QString kOrvanta = QStringLiteral("ORVANTA");
inline const QString kMorvane = QStringLiteral("MORVANE");
inline const QString kServer = QStringLiteral("SERVER");
}  // namespace StorageDomain

namespace StorageCode {
constexpr int kCancelled = 3072;
constexpr int kStorageOver = -9999;
constexpr int kLocalFailure = -1;
constexpr int kNameTaken = -301;
// Another user's program holds the storage engine's command port; the description, which names
// the port, is meant for the user.
constexpr int kPortOfAnotherUser = ventrix_api::kPortOfAnotherUser;
}  // namespace StorageCode

class StorageError {
 public:
  static Error errorWithType(long type, long code, const QString& reason);
  static Error errorWithType(long type, long code, const char* reason);

  // "<domain> 3072": the operation was cancelled by the user.
  static Error cancelled(const QString& domain);
  // "<domain> -9999" with the description "Storage Over Error".
  static Error storageOver(const QString& domain);
  // "SERVER" -1: the account server gave a storage type no backend is registered for.
  static Error unknownStorageType(qint64 storageType);

  // True exactly for errors made by errorWithType.
  static bool isStorageError(const Error& error);
  // The kind of failure of a StorageError; for any other error its code.
  static long type(const Error& error);
  // The client library's message of a StorageError; empty for any other error.
  static QString reason(const Error& error);
};

}  // namespace kc

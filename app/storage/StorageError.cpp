/*
 * Builds the layer's errors and reads back the details some of them carry. errorWithType() puts
 * the failure kind and the library's message into the user information under two private keys, and
 * the readers look there; the other factories attach nothing, so readers fall back to the code or
 * an empty string.
 */
#include "StorageError.h"

#include "StorageErrorText.h"

namespace kc {
namespace {

const QString kTypeKey = QStringLiteral("StorageErrorType");
const QString kReasonKey = QStringLiteral("StorageErrorReason");

}  // namespace

Error StorageError::errorWithType(long type, long code, const QString& reason) {
  return Error{StorageDomain::kMorvane,
               int(code),
               morvaneFailureText(type, code, reason),
               {{kTypeKey, qlonglong(type)}, {kReasonKey, reason}}};
}

Error StorageError::errorWithType(long type, long code, const char* reason) {
  // A null reason becomes empty text, so C strings can be passed on unchecked.
  return errorWithType(type, code, QString::fromUtf8(reason ? reason : ""));
}

Error StorageError::cancelled(const QString& domain) {
  return Error{domain, StorageCode::kCancelled, QStringLiteral("canceled")};
}

Error StorageError::storageOver(const QString& domain) {
  return Error{domain, StorageCode::kStorageOver, QStringLiteral("Storage Over Error")};
}

Error StorageError::unknownStorageType(qint64 storageType) {
  return Error{StorageDomain::kServer, StorageCode::kLocalFailure,
               QStringLiteral("No storage backend for storage type %1.").arg(storageType)};
}

// The key decides, not the domain: cancelled() with "MORVANE" still gives false.
bool StorageError::isStorageError(const Error& error) { return error.userInfo.contains(kTypeKey); }

long StorageError::type(const Error& error) {
  // For example, an error from storageOver() has no stored kind and gives -9999.
  return isStorageError(error) ? long(error.userInfo.value(kTypeKey).toLongLong()) : long(error.code);
}

QString StorageError::reason(const Error& error) { return error.userInfo.value(kReasonKey).toString(); }

}  // namespace kc

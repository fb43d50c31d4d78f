/*
 * Puts a storage failure into words for the user, with its numbers in brackets behind them. The
 * public function chooses a set of words by the kind of failure: by status for HTTP, by code for a
 * socket, by the kind itself for the rest. Each set has a default, so an unknown number still
 * gives a sentence.
 */
#include "StorageErrorText.h"

namespace kc {
namespace {

// Compared with the raw number from the library, so these values must stay equal to its kinds.
// Kind 999 has no name here and takes the default words of clientText.
enum Kind : long { kLocal = 1, kSocket = 2, kHttp = 3, kValidation = 4, kCancelled = 5 };

QString httpText(long status) {
  switch (status) {
    case 507:
      return QStringLiteral("The cloud is full.");
    case 404:
      return QStringLiteral("The item was not found in the cloud.");
    case 409:
      return QStringLiteral("An item of that name already exists in the cloud.");
    case 401:
    case 403:
      return QStringLiteral("The storage service did not accept the login.");
    case 503:
      return QStringLiteral("The storage service is not available at the moment.");
    default:
      // 502 reads as a failure of the service, 418 as a refusal.
      return status >= 500 ? QStringLiteral("The storage service failed to carry out the request.")
                           : QStringLiteral("The storage service refused the request.");
  }
}

QString socketText(long code) {
  switch (code) {
    case -2:
      return QStringLiteral("The connection to the storage service was refused.");
    case -5:
      return QStringLiteral("The connection to the storage service was closed.");
    case -6:
      return QStringLiteral("The storage service did not answer in time.");
    default:
      return QStringLiteral("The connection to the storage service failed.");
  }
}

// A failure of the client itself, whose code says nothing more.
QString clientText(long type) {
  switch (type) {
    case kLocal:
      return QStringLiteral("The storage client failed on this computer.");
    case kValidation:
      return QStringLiteral("The storage client refused the service's answer.");
    case kCancelled:
      return QStringLiteral("The operation was cancelled.");
    default:
      return QStringLiteral("The storage client stopped with an unexpected error.");
  }
}

}  // namespace

QString morvaneFailureText(long type, long code, const QString& reason) {
  if (type == kHttp) return QStringLiteral("%1 (storage service status %2)").arg(httpText(code)).arg(code);
  if (type == kSocket) return QStringLiteral("%1 (connection error %2)").arg(socketText(code)).arg(code);
  QString what = clientText(type);
  // A check of the protocol scripts says what it refused after its kind word: those are our own
  // words, not the service's, and the user may read them.
  static const QString kValidationWord = QStringLiteral("VALIDATION_ERROR");
  // With the reason "x VALIDATION_ERROR bad size", the text after the word is "bad size". The full
  // stop of the general sentence is cut off and a colon put there: "The storage client refused the
  // service's answer: bad size."
  if (const qsizetype at = reason.indexOf(kValidationWord); type == kValidation && at >= 0) {
    const QString refused = reason.mid(at + kValidationWord.size()).trimmed();
    if (!refused.isEmpty()) what = QStringLiteral("%1 %2.").arg(what.chopped(1) + u':', refused);
  }
  return QStringLiteral("%1 (storage client error %2, code %3)").arg(what).arg(type).arg(code);
}

}  // namespace kc

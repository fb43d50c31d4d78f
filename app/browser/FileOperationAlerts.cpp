/*
 * Builds the error alerts as plain requests, so that a caller can keep one and show it later, and
 * runs them through Alerts::current().
 */
#include "FileOperationAlerts.h"

#include "Storage.h"
#include "StorageError.h"

namespace kc {

AlertRequest failureAlert(const QString& messageKey, const QStringList& arguments) {
  AlertRequest request;
  request.titleKey = QStringLiteral("errorDialogTitle");
  request.messageKey = messageKey;
  request.defaultButtonKey = QStringLiteral("ok");
  request.messageArguments = arguments;
  return request;
}

void showFailureAlert(const QString& messageKey, const QStringList& arguments) {
  Alerts::current()->runModal(failureAlert(messageKey, arguments));
}

AlertRequest nameTakenOrFailureAlert(const QString& operation, const Error& error, const QString& name,
                                     const QString& failureArgument) {
  if (error.code != StorageCode::kNameTaken)
    return failureAlert(operation + "FailMessage", {failureArgument});
  const StorageTraits traits = Storage::traits();
  // The list constructor repeats the name: with a count of 2, "a.txt" gives the arguments "a.txt",
  // "a.txt". The suffix and the count come from the same traits, so message and arguments stay
  // matched.
  return failureAlert(operation + "SameNameFailMessage" + traits.sameNameMessageSuffix,
                      QStringList(traits.sameNameMessageNameCount, name));
}

void showAlert(const std::optional<AlertRequest>& alert) {
  if (alert) Alerts::current()->runModal(*alert);
}

}  // namespace kc

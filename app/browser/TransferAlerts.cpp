/*
 * Looks up the key's text, joins it with the paths or the detail, and wraps the finished message
 * in a one-button request.
 */
#include "TransferAlerts.h"

#include "Bundle.h"
#include "ObjectFormat.h"

namespace kc {
namespace {

AlertRequest okAlert(const QString& titleKey, const QString& message) {
  AlertRequest request;
  request.titleKey = titleKey;
  request.messageKey = message;
  request.defaultButtonKey = QStringLiteral("ok");
  return request;
}

QString text(const QString& key) { return Bundle::mainBundle().localizedString(key); }

}  // namespace

AlertRequest clashAlert(const QString& messageKey, const QString& firstPath, const QString& secondPath) {
  // The arguments fill the placeholders in order, so "/a/x" and "/b/x" give the text followed by "
  // (/a/x,/b/x)".
  return okAlert(QStringLiteral("confirmDialogTitle"),
                 formatObjects(QStringLiteral("%@ (%@,%@)"), {text(messageKey), firstPath, secondPath}));
}

AlertRequest refusalAlert(const QString& messageKey, const QString& detail) {
  return okAlert(QStringLiteral("errorDialogTitle"),
                 formatObjects(QStringLiteral("%@(%@)"), {text(messageKey), detail}));
}

}  // namespace kc

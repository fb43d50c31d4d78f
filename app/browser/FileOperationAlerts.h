// The failure alerts of the file operations: title "errorDialogTitle", button "ok", a message key
// and its arguments.
//
// After a failed move, rename or restore, when the backend says the name is taken at the
// destination (StorageCode::kNameTaken), the message is "<operation>SameNameFailMessage_orvan"
// with the name three times on the engine's storage (storage type 1) and
// "<operation>SameNameFailMessage_morvane" with it twice on any other; after any other failure it
// is "<operation>FailMessage" with `failureArgument`.
//
// Thread safety: main thread (it shows a modal alert).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "Alerts.h"
#include "Error.h"

namespace kc {

AlertRequest failureAlert(const QString& messageKey, const QStringList& arguments = {});
void showFailureAlert(const QString& messageKey, const QStringList& arguments = {});

// `operation` is "move", "rename" or "restore".
AlertRequest nameTakenOrFailureAlert(const QString& operation, const Error& error, const QString& name,
                                     const QString& failureArgument);

// Shows the alert, if there is one: a command remembers its failure while the busy cursor shows
// and tells it once the cursor is gone.
void showAlert(const std::optional<AlertRequest>& alert);

}  // namespace kc

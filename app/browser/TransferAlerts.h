// The alerts of the transfers whose message is a key's text with paths or names beside it:
// "%@ (%@,%@)" when a folder meets a file of the same relative path, "%@(%@)" when a name or a
// path is refused. The message is made here, in the string table's language, so the alert shows
// it as it stands (a text that is no key of the table is shown as written).
//
// Thread safety: pure functions over the loaded string table; any thread.
#pragma once

#include <QString>

#include "Alerts.h"

namespace kc {

// Title "confirmDialogTitle", "%@ (%@,%@)" with the key's text and the two paths, one button "ok".
AlertRequest clashAlert(const QString& messageKey, const QString& firstPath, const QString& secondPath);
// Title "errorDialogTitle", "%@(%@)" with the key's text and the detail, one button "ok".
AlertRequest refusalAlert(const QString& messageKey, const QString& detail);

}  // namespace kc

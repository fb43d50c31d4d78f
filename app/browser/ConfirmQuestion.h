// The transfers' questions before they replace or skip something: "confirmDialogTitle" with the
// message key's text, OK and Cancel.
//
// Thread safety: as Alerts::current()->runModal().
#pragma once

#include <QString>

namespace kc {

// True when the user answered OK.
bool confirmedByUser(const QString& messageKey);

}  // namespace kc

// Whether a client version the account server offers is an update of the running one. Versions
// compare as texts whose digit runs compare as numbers ("1.10" is above "1.9"); anything else
// compares as text. An offered version equal to the running one still counts as an update: only
// a lower one does not.
//
// Thread safety: any thread.
#pragma once

#include <QString>

namespace kc {

bool offersClientUpdate(const QString& offered, const QString& running);

}  // namespace kc

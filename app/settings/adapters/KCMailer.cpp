#include "adapters/KCMailer.h"

namespace kc {

QVariant KCMailer::accountObject() { return QVariant::fromValue(nullptr); }
QVariant KCMailer::summaryObject() { return QVariant::fromValue(nullptr); }

}  // namespace kc

// Facts about this computer and its user that the account server is told.
#pragma once

#include <QString>

namespace kc::Host {

// The machine's stable identifier (/etc/machine-id); empty when it cannot be read.
QString serialNumber();
// The login name of the user running the application.
QString userName();

}  // namespace kc::Host

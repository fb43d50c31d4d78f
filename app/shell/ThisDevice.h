// This device's identifier as the service issued it: the user default "deviceID", decrypted.
// Empty before the first login stored one.
//
// Thread safety: any thread; it reads the user defaults, which lock for themselves.
#pragma once

#include <QString>

namespace kc {

QString thisDeviceID();

}  // namespace kc

/*
 * Reads the stored identifier and decrypts it on every call, keeping no copy here.
 */
#include "ThisDevice.h"

#include "Crypt.h"
#include "UserDefaults.h"

namespace kc {

QString thisDeviceID() {
  return Crypt::sharedInstance().decrypt(
      UserDefaults::standardUserDefaults().dataForKey(QStringLiteral("deviceID")));
}

}  // namespace kc

/*
 * Passes the payload to the address book and returns false, without calling it, when there is no
 * payload.
 */
#include "backup/KCAddressBookImporter.h"

#include "AppLog.h"
#include "adapters/KCAddressBook.h"

namespace kc {

bool KCAddressBookImporter::loadJSONObject() {
  KC_LOG("", "addressbook import");
  const std::optional<QVariant> payload = payloadForKey(QStringLiteral("addressbook"));
  return payload && KCAddressBook().loadAddressBookObject(*payload);
}

}  // namespace kc

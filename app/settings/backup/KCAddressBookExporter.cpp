/*
 * Reads the address book and hands its people to the base exporter as the "addressbook" payload.
 */
#include "backup/KCAddressBookExporter.h"

#include "AppLog.h"
#include "adapters/KCAddressBook.h"
#include "adapters/KCApplication.h"

namespace kc {

KCAddressBookExporter::KCAddressBookExporter() {
  setItem(KCSettingTypeAddressbook, CreateKCAttributes(1, 1, 0, 0));
  setApplication(QStringLiteral("Addressbook"), KCApplication::addressBookVersion());
}

std::optional<QVariantMap> KCAddressBookExporter::JSONObject() {
  KC_LOG("", "%s", "addressbook export");
  const std::optional<QVariantList> people = KCAddressBook().addressBookObject();
  // Only nullopt becomes an invalid QVariant; an address book without people still passes an empty
  // list.
  return JSONObjectWithPayload("addressbook", people ? QVariant(*people) : QVariant());
}

}  // namespace kc

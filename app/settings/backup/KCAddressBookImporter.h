// Imports contacts (setting type 0): the "addressbook" payload of export.json, added to the
// address book as new people (KCAddressBook.h).
//
// Thread safety: as KCImporter.
#pragma once

#include "backup/KCImporter.h"

namespace kc {

class KCAddressBookImporter : public KCImporter {
 protected:
  bool loadJSONObject() override;
};

}  // namespace kc

// The export of the address book (setting type 0, attributes 1100, application "Addressbook"):
// export.json {"addressbook": [...], "version": "1.0"} and the contacts page. Without an address
// book there is no payload (settings error 5).
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCExporter.h"

namespace kc {

class KCAddressBookExporter : public KCExporter {
 public:
  KCAddressBookExporter();
  std::optional<QVariantMap> JSONObject() override;
};

}  // namespace kc

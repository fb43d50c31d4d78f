// The address book page: one row per person with the name ("family given"), its reading, the
// first e-mail address and the first phone number (empty where the person has none).
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCHTMLWriter.h"

namespace kc {

class KCAddressBookHTMLWriter : public KCHTMLWriter {
 public:
  KCAddressBookHTMLWriter();

 protected:
  bool buildHTML() override;
};

}  // namespace kc

// The PPPoE page: one row per account (id "row<index>") with its name and account, its password
// masked as on the Wi-Fi page, and the check box that shows it.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCHTMLWriter.h"

namespace kc {

class KCNetworkPPPoEHTMLWriter : public KCHTMLWriter {
 public:
  KCNetworkPPPoEHTMLWriter();

 protected:
  bool buildHTML() override;
};

}  // namespace kc

// The Wi-Fi page: one row per network (id "row<index>") with its SSID, interface and security, its
// password masked by ten asterisks beside the hidden clear text, and a check box with which the
// page's script shows it. The page thus holds the passwords in clear text.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCHTMLWriter.h"

namespace kc {

class KCNetworkWiFiHTMLWriter : public KCHTMLWriter {
 public:
  KCNetworkWiFiHTMLWriter();

 protected:
  bool buildHTML() override;
};

}  // namespace kc

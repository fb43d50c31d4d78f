// The history page: one row per visited address with its title, address, last visit and visit count.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCBrowserHTMLWriter.h"

namespace kc {

class KCBrowserHistoryHTMLWriter : public KCBrowserHTMLWriter {
 public:
  KCBrowserHistoryHTMLWriter();

 protected:
  bool buildHTML() override;
};

}  // namespace kc

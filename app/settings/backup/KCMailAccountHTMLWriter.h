// The mail account pages: one page per account (detail1.html, ...) in the "mail-account-body"
// piece of the general template, with its name, address, incoming and outgoing servers, ports and
// passwords (masked, with a check box that shows them; the page holds them in clear text).
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCMailHTMLWriter.h"

namespace kc {

class KCMailAccountHTMLWriter : public KCMailHTMLWriter {
 public:
  // No page when the object lacks "account".
  bool write() override;

 protected:
  bool buildHTMLAtIndex(qsizetype index) override;
};

}  // namespace kc

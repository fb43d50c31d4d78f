// The mail summary page, one display.html (not a page per message): one row per message with its
// subject, sender, and the sent and received dates as "yyyy/MM/dd HH:mm" (empty when missing or
// unreadable); "{$application}" names the mail program: "Mail" (mailer type 0), "Thunderbird"
// (1), and stays as it is for any other type.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCMailHTMLWriter.h"

namespace kc {

class KCMailSummaryHTMLWriter : public KCMailHTMLWriter {
 public:
  KCMailSummaryHTMLWriter();
  // As the one-page writer.
  bool write() override;

 protected:
  bool buildHTML() override;
};

}  // namespace kc

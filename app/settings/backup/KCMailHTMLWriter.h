// The base of the mail report writers (accounts, summaries): it carries the mailer type of the
// exported item (-1 until the exporter sets it); the summary page names its application by it.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCDetailHTMLWriter.h"

namespace kc {

class KCMailHTMLWriter : public KCDetailHTMLWriter {
 public:
  int mailerType() const { return mailerType_; }
  void setMailerType(int type) { mailerType_ = type; }

 private:
  int mailerType_ = -1;
};

}  // namespace kc

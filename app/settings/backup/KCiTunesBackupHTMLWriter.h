// The device backup pages: one page per device backup (detail1.html, ...) in the
// "itunes-backup-body" piece of the general template, with the device's names, phone number,
// last backup date, product, versions and identifiers.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCDetailHTMLWriter.h"

namespace kc {

class KCiTunesBackupHTMLWriter : public KCDetailHTMLWriter {
 public:
  // No page when the object lacks "backup".
  bool write() override;

 protected:
  bool buildHTMLAtIndex(qsizetype index) override;
};

}  // namespace kc

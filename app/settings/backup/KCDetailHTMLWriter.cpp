/*
 * Writes one page per payload element, loading the template anew for each one before
 * buildHTMLAtIndex() fills it.
 */
#include "backup/KCDetailHTMLWriter.h"

namespace kc {

KCDetailHTMLWriter::KCDetailHTMLWriter() : detailTemplateName_(QString::fromLatin1(kKCHTMLTemplateGeneral)) {}

bool KCDetailHTMLWriter::write() {
  bool written = true;
  // writeAtIndex() stands left of && so that the remaining pages are still written after one
  // fails.
  for (qsizetype index = 0; index < array_.size(); ++index) written = writeAtIndex(index) && written;
  return written;
}

bool KCDetailHTMLWriter::writeAtIndex(qsizetype index) {
  if (!loadTemplate(detailTemplateName_)) return false;
  if (!buildHTMLAtIndex(index)) return false;
  return writePage(QString::asprintf(kKCDetailFileNameFormat, int(index + 1)));
}

bool KCDetailHTMLWriter::buildHTMLAtIndex(qsizetype) { return true; }

}  // namespace kc

// The base of the report writers that give each element of the item's payload a page of its own:
// detail1.html, detail2.html ... in the item folder, each filled from a fresh copy of the detail
// template, so nothing filled for one element reaches the next page. No display.html is written.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include <QVariantList>

#include "backup/KCHTMLWriter.h"

namespace kc {

class KCDetailHTMLWriter : public KCHTMLWriter {
 public:
  // detailTemplateName "general".
  KCDetailHTMLWriter();

  const QString& detailTemplateName() const { return detailTemplateName_; }
  void setDetailTemplateName(const QString& name) { detailTemplateName_ = name; }

  // One page per element of array, in order; nothing without elements. True when every page was
  // written.
  bool write() override;
  // The page of the element at the 0-based index, named with index + 1.
  bool writeAtIndex(qsizetype index);

 protected:
  // Fills the page of the element; the base changes nothing and answers true.
  virtual bool buildHTMLAtIndex(qsizetype index);

  const QVariantList& array() const { return array_; }
  void setArray(const QVariantList& array) { array_ = array; }

 private:
  QVariantList array_;
  QString detailTemplateName_;
};

}  // namespace kc

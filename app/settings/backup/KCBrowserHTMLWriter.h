// The base of the browser report writers (bookmarks, cookies, history): it carries the browser
// type of the exported item (-1 until the exporter sets it), which the pages do not show.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCHTMLWriter.h"

namespace kc {

class KCBrowserHTMLWriter : public KCHTMLWriter {
 public:
  int browserType() const { return browserType_; }
  void setBrowserType(int type) { browserType_ = type; }

 private:
  int browserType_ = -1;
};

}  // namespace kc

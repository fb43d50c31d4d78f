// The installed applications page: one row per application with its path, name and version.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCHTMLWriter.h"

namespace kc {

class KCSystemApplicationHTMLWriter : public KCHTMLWriter {
 public:
  KCSystemApplicationHTMLWriter();

 protected:
  bool buildHTML() override;
};

}  // namespace kc

// The desktop page: the desktop picture's file name and the screen saver's module name and path,
// in the "desktop-body" piece of the general template.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCHTMLWriter.h"

namespace kc {

class KCDesktopHTMLWriter : public KCHTMLWriter {
 protected:
  bool buildHTML() override;
};

}  // namespace kc

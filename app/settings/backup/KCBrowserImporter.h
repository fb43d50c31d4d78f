// The base of the importers that write into a browser: the browser is chosen by the context's
// browser type (0 Safari, 1 Firefox, 2 Chrome), which the factory or the caller sets.
//
// Thread safety: as KCImporter.
#pragma once

#include <memory>

#include "adapters/KCBrowser.h"
#include "backup/KCImporter.h"

namespace kc {

class KCBrowserImporter : public KCImporter {
 protected:
  // A new adapter of the context's browser; null for any other browser type.
  std::unique_ptr<KCBrowser> browser() const;
};

}  // namespace kc

#include "backup/KCBrowserImporter.h"

#include "adapters/KCChrome.h"
#include "adapters/KCFirefox.h"
#include "adapters/KCSafari.h"

namespace kc {

std::unique_ptr<KCBrowser> KCBrowserImporter::browser() const {
  switch (context().browserType()) {
    case 0:
      return std::make_unique<KCSafari>();
    case 1:
      return std::make_unique<KCFirefox>();
    case 2:
      return std::make_unique<KCChrome>();
    default:
      return nullptr;
  }
}

}  // namespace kc

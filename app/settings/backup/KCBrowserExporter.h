// The base of the browser exporters (bookmarks, cookies, history): reads the payload from the
// adapter of the context's browser type (0 Safari, 1 Firefox, 2 Chrome) and names that browser
// and its version in the context, so the item folder carries them. Any other browser type
// exports nothing and fails the item as an invalid parameter (settings error 4).
//
// Thread safety: as KCExporter.
#pragma once

#include <QVariant>

#include "adapters/KCBrowser.h"
#include "backup/KCExporter.h"

namespace kc {

class KCBrowserExporter : public KCExporter {
 public:
  // Browser type -1 until the factory sets it.
  KCBrowserExporter();

 protected:
  // {payloadKey: what `read` gives of the browser's adapter, "version": "1.0"}.
  std::optional<QVariantMap> browserJSONObject(const char* payloadKey, QVariant (KCBrowser::*read)());
  // The type's writer, told the browser type.
  std::unique_ptr<KCHTMLWriter> htmlWriter() override;
};

}  // namespace kc

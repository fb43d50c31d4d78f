// The base of the mail exporters (accounts, summaries): reads the payload from the adapter of the
// context's mailer type (0 Mail, 1 Thunderbird) and names that program and its version in the
// context. Any other mailer type exports nothing and fails the item as an invalid parameter
// (settings error 4); Thunderbird without a readable profile has no payload (settings error 5).
//
// Thread safety: as KCExporter.
#pragma once

#include <QVariant>
#include <functional>

#include "adapters/KCMailer.h"
#include "backup/KCExporter.h"

namespace kc {

class KCMailExporter : public KCExporter {
 public:
  // Mailer type -1 until the factory sets it.
  KCMailExporter();

 protected:
  // {payloadKey: what `read` gives of the mail program's adapter, "version": "1.0"}.
  std::optional<QVariantMap> mailerJSONObject(const char* payloadKey,
                                              const std::function<QVariant(KCMailer&)>& read);
  // The type's writer, told the mailer type.
  std::unique_ptr<KCHTMLWriter> htmlWriter() override;
};

}  // namespace kc

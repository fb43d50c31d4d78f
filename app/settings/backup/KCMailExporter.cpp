/*
 * Chooses the mail adapter by the context's mailer type, records the program in the context and
 * wraps what the subclass's reader returns as the payload. The same mailer type is later passed to
 * the report writer, so the JSON and the page speak of one program.
 */
#include "backup/KCMailExporter.h"

#include "AppLog.h"
#include "adapters/KCApplication.h"
#include "adapters/KCMail.h"
#include "adapters/KCThunderbird.h"
#include "backup/KCMailHTMLWriter.h"
#include "core/KCError.h"
#include "core/KCManager.h"

namespace kc {

KCMailExporter::KCMailExporter() { context().setMailerType(-1); }

std::optional<QVariantMap> KCMailExporter::mailerJSONObject(const char* payloadKey,
                                                            const std::function<QVariant(KCMailer&)>& read) {
  const int type = context().mailerType();
  KC_LOG("", "%s export: %s",
         qUtf8Printable(KCManager::settingTypeDictionary().value(context().settingType())),
         qUtf8Printable(KCApplication::stringForMailerType(type)));
  std::unique_ptr<KCMailer> mailer;
  switch (type) {
    case 0:
      mailer = std::make_unique<KCMail>();
      setApplication(QStringLiteral("Mail"), KCApplication::mailVersion());
      break;
    case 1:
      mailer = KCThunderbird::create();
      setApplication(QStringLiteral("Thunderbird"), KCApplication::thunderbirdVersion());
      break;
    // Leaves before setApplication() and `read`, so the context names no program.
    default:
      handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
      return std::nullopt;
  }
  // Thunderbird's create() can give null; `read` is then skipped and an invalid QVariant stands
  // for the missing payload.
  return JSONObjectWithPayload(payloadKey, mailer ? read(*mailer) : QVariant());
}

std::unique_ptr<KCHTMLWriter> KCMailExporter::htmlWriter() {
  std::unique_ptr<KCHTMLWriter> writer = KCExporter::htmlWriter();
  // The base returns a general writer, so a cast finds out whether it takes a mailer type.
  if (auto* mailWriter = dynamic_cast<KCMailHTMLWriter*>(writer.get()))
    mailWriter->setMailerType(context().mailerType());
  return writer;
}

}  // namespace kc

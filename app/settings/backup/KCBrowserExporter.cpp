#include "backup/KCBrowserExporter.h"

#include "AppLog.h"
#include "adapters/KCApplication.h"
#include "adapters/KCChrome.h"
#include "adapters/KCFirefox.h"
#include "adapters/KCSafari.h"
#include "backup/KCBrowserHTMLWriter.h"
#include "core/KCError.h"
#include "core/KCManager.h"

namespace kc {

KCBrowserExporter::KCBrowserExporter() { context().setBrowserType(-1); }

std::optional<QVariantMap> KCBrowserExporter::browserJSONObject(const char* payloadKey,
                                                                QVariant (KCBrowser::*read)()) {
  const int type = context().browserType();
  KC_LOG("", "%s export: %s",
         qUtf8Printable(KCManager::settingTypeDictionary().value(context().settingType())),
         qUtf8Printable(KCApplication::stringForBrowserType(type)));
  std::unique_ptr<KCBrowser> browser;
  switch (type) {
    case 0:
      browser = std::make_unique<KCSafari>();
      setApplication(QStringLiteral("Safari"), KCApplication::safariVersion());
      break;
    case 1:
      browser = std::make_unique<KCFirefox>();
      setApplication(QStringLiteral("Firefox"), KCApplication::firefoxVersion());
      break;
    case 2:
      browser = std::make_unique<KCChrome>();
      setApplication(KCApplication::chromeName(), KCApplication::chromeVersion());
      break;
    default:
      handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
      return std::nullopt;
  }
  return JSONObjectWithPayload(payloadKey, ((*browser).*read)());
}

std::unique_ptr<KCHTMLWriter> KCBrowserExporter::htmlWriter() {
  std::unique_ptr<KCHTMLWriter> writer = KCExporter::htmlWriter();
  if (auto* browserWriter = dynamic_cast<KCBrowserHTMLWriter*>(writer.get()))
    browserWriter->setBrowserType(context().browserType());
  return writer;
}

}  // namespace kc

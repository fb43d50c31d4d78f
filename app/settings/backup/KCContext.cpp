#include "backup/KCContext.h"

#include "AppLog.h"
#include "adapters/KCApplication.h"
#include "backup/KCRun.h"
#include "core/KCConstants.h"
#include "core/KCDateExtensions.h"
#include "core/KCManager.h"

namespace kc {
namespace {

QVariantMap appInfo(const QString& name, const QString& version) {
  return {{kKCInfoKeyAppName, name}, {kKCInfoKeyAppVersion, version}};
}

// The last type whose name equals the text, or -1.
int typeNamed(const QMap<int, QString>& names, const QString& name) {
  int found = -1;
  for (auto it = names.cbegin(); it != names.cend(); ++it)
    if (it.value() == name) found = it.key();
  return found;
}

}  // namespace

KCContext::KCContext()
    : info_(appInfo(QStringLiteral(""), QStringLiteral(""))), attributes_(KCAttributes::emptyAttributes()) {}

void KCContext::setRun(const KCRun& run) {
  autoFlag_ = run.autoFlag();
  processDate_ = run.processDate();
}

KCContext KCContext::contextWithString(const QString& string) {
  KCContext context;
  context.string_ = string;
  context.isRestore_ = true;
  context.autoFlag_ = false;
  context.processDate_ = QDateTime();
  context.attributes_.reset();

  const QStringList items = string.split(u'_');
  KC_LOG("", "kccontext.string %s", qUtf8Printable(string));
  KC_LOG("", "kccontext.items %s", qUtf8Printable(items.join(QStringLiteral(", "))));
  if (items.size() != 5) return context;

  context.processDate_ = KCExtensions::dateFromyyyyMMddHHmmssString(items[0]);
  context.autoFlag_ = items[1] == QLatin1String(kKCAutoFlagString);
  context.attributes_ = KCAttributes::attributesWithString(items[2]);
  if (!items[3].isEmpty() && !items[4].isEmpty()) context.info_ = appInfo(items[3], items[4]);
  context.browserType_ = KCApplication::browserTypeForApplicationName(items[3]);
  context.mailerType_ = typeNamed(KCApplication::supportedMailers(), items[3]);
  return context;
}

QString KCContext::appName() const { return info_.value(kKCInfoKeyAppName).toString(); }
QString KCContext::appVersion() const { return info_.value(kKCInfoKeyAppVersion).toString(); }

QString KCContext::description() const {
  QString text = KCManager::settingTypeDictionary().value(settingType_);
  if (!appName().isEmpty()) text += QStringLiteral(" : ") + appName();
  return text;
}

}  // namespace kc

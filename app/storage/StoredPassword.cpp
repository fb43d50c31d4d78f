#include "StoredPassword.h"

#include "AppLog.h"
#include "Bundle.h"
#include "Crypt.h"
#include "SecretService.h"
#include "UserDefaults.h"

namespace kc::StoredPassword {
namespace {

const QString kDefaultsKey = QStringLiteral("password");

QString schemaName() { return Bundle::bundleIdentifier() + QStringLiteral(".AccountPassword"); }

QMap<QString, QString> attributes() { return {{QStringLiteral("application"), Bundle::bundleIdentifier()}}; }

bool storeInSecretService(const QString& password) {
  return SecretService::storePassword(schemaName(), attributes(),
                                      Bundle::bundleIdentifier() + QStringLiteral(" account password"),
                                      password.toUtf8());
}

void removeFromDefaults(UserDefaults& defaults) {
  if (!defaults.objectForKey(kDefaultsKey).isValid()) return;
  defaults.removeObjectForKey(kDefaultsKey);
  defaults.synchronize();
}

}  // namespace

std::optional<QString> password() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const QByteArray inDefaults = defaults.dataForKey(kDefaultsKey);
  if (!inDefaults.isNull()) {
    const QString password = Crypt::sharedInstance().decrypt(inDefaults);
    if (storeInSecretService(password)) {
      removeFromDefaults(defaults);
      KC_LOG("", "The stored password moved from the settings file to the secret service");
    }
    return password;
  }
  const std::optional<QByteArray> inService =
      SecretService::lookUpPassword(schemaName(), attributes(), SecretService::SchemaMatch::NamedSchemaOnly);
  if (!inService) return std::nullopt;
  return QString::fromUtf8(*inService);
}

bool setPassword(const QString& password) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (storeInSecretService(password)) {
    removeFromDefaults(defaults);
    return true;
  }
  KC_LOG("", "No secret service answers: the password is kept in the settings file");
  defaults.setObject(Crypt::sharedInstance().encrypt(password), kDefaultsKey);
  return defaults.synchronize();
}

void removePassword() {
  SecretService::clearPasswords(schemaName(), attributes());
  removeFromDefaults(UserDefaults::standardUserDefaults());
}

}  // namespace kc::StoredPassword

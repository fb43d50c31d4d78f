/*
 * Stores a single password in the secret service, falling back to an encrypted copy in the user
 * defaults, where two flags also record what the service may still hold. A look-up first settles a
 * pending removal, then prefers the copy in the defaults, and only then asks the service. When a
 * password moves, it is stored in the service before the copy in the defaults is deleted, so a
 * failure in between does not lose it.
 */
#include "StoredPassword.h"

#include "AppLog.h"
#include "Bundle.h"
#include "Crypt.h"
#include "SecretService.h"
#include "UserDefaults.h"

namespace kc::StoredPassword {
namespace {

const QString kDefaultsKey = QStringLiteral("password");
// Set while the secret service may hold the password (it was kept or found there).
const QString kInServiceKey = QStringLiteral("passwordInSecretService");
// Set while a removal the secret service did not confirm is to be made again.
const QString kRemovalPendingKey = QStringLiteral("passwordRemovalPending");

// Together with the attributes this identifies the stored item. Storing, looking up and clearing
// must all use the same pair, or they would miss each other's item.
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

// Off is stored by removing the key, which then reads as false. An unchanged flag causes no write.
void setFlag(UserDefaults& defaults, const QString& key, bool on) {
  if (defaults.boolForKey(key) == on) return;
  if (on) {
    defaults.setBool(true, key);
  } else {
    defaults.removeObjectForKey(key);
  }
  defaults.synchronize();
}

// The flags are reset only after the service confirms; on failure both keep their values, so the
// removal can be tried again.
bool clearSecretService(UserDefaults& defaults) {
  if (!SecretService::clearPasswords(schemaName(), attributes())) return false;
  setFlag(defaults, kInServiceKey, false);
  setFlag(defaults, kRemovalPendingKey, false);
  return true;
}

// A newly kept password also ends a pending removal; otherwise the next look-up would delete it.
void keptInSecretService(UserDefaults& defaults) {
  setFlag(defaults, kInServiceKey, true);
  setFlag(defaults, kRemovalPendingKey, false);
}

}  // namespace

std::optional<QString> password() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // The removal is attempted only when one is pending. If it succeeds, the look-up carries on.
  if (defaults.boolForKey(kRemovalPendingKey) && !clearSecretService(defaults)) {
    KC_LOG("", "The forgotten password is still in the secret service: it is not used");
    return std::nullopt;
  }
  const QByteArray inDefaults = defaults.dataForKey(kDefaultsKey);
  if (!inDefaults.isNull()) {
    const QString password = Crypt::sharedInstance().decrypt(inDefaults);
    if (storeInSecretService(password)) {
      keptInSecretService(defaults);
      removeFromDefaults(defaults);
      KC_LOG("", "The stored password moved from the settings file to the secret service");
    }
    // Returned even if the service refused it; the copy then stays in the defaults and the next
    // look-up tries the move again.
    return password;
  }
  const std::optional<QByteArray> inService =
      SecretService::lookUpPassword(schemaName(), attributes(), SecretService::SchemaMatch::NamedSchemaOnly);
  if (!inService) return std::nullopt;
  // Also covers a password found after the settings file was lost: without the flag, a later
  // removal that fails would count as done.
  setFlag(defaults, kInServiceKey, true);
  return QString::fromUtf8(*inService);
}

bool setPassword(const QString& password) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (storeInSecretService(password)) {
    keptInSecretService(defaults);
    removeFromDefaults(defaults);
    return true;
  }
  KC_LOG("", "No secret service answers: the password is kept in the settings file");
  // The new password comes first at the next look-up and then replaces any in the service.
  defaults.setObject(Crypt::sharedInstance().encrypt(password), kDefaultsKey);
  // A removal still pending would make password() return before it reaches the copy just stored.
  // The in-service flag stays, as an older password may still be there.
  defaults.removeObjectForKey(kRemovalPendingKey);
  return defaults.synchronize();
}

bool removePassword() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // Done first, so this copy is gone even if the service does not answer.
  removeFromDefaults(defaults);
  if (clearSecretService(defaults)) return true;
  // Without a service that ever held it there is nothing left to forget.
  if (!defaults.boolForKey(kInServiceKey) && !defaults.boolForKey(kRemovalPendingKey)) return true;
  KC_LOG("", "The secret service did not remove the password: it is not used until it does");
  setFlag(defaults, kRemovalPendingKey, true);
  return false;
}

bool removalPending() { return UserDefaults::standardUserDefaults().boolForKey(kRemovalPendingKey); }

}  // namespace kc::StoredPassword

// A keychain for tests: internet and generic passwords are added by hand, and every look-up of
// either kind is recorded.
#pragma once

#include <QMap>
#include <QStringList>
#include <mutex>
#include <tuple>

#include "Keychain.h"

namespace kc::testing {

class InMemoryKeychain : public Keychain {
 public:
  void addInternetPassword(KeychainProtocol protocol, const QString& server, const QString& account,
                           const QByteArray& password) {
    std::lock_guard lock(mutex_);
    internetPasswords_.insert({protocol, server, account}, password);
  }

  void addGenericPassword(const QString& service, const QString& account, const QByteArray& password) {
    std::lock_guard lock(mutex_);
    genericPasswords_.insert({service, account}, password);
  }

  std::optional<QByteArray> internetPassword(KeychainProtocol protocol, const QString& server,
                                             const QString& account) override {
    std::lock_guard lock(mutex_);
    lookUps_ << QStringLiteral("internet %1 %2 %3").arg(int(protocol)).arg(server, account);
    const auto it = internetPasswords_.constFind({protocol, server, account});
    if (it == internetPasswords_.cend()) return std::nullopt;
    return *it;
  }

  std::optional<QByteArray> findGenericPassword(const QString& service, const QString& account,
                                                QString& failure) override {
    std::lock_guard lock(mutex_);
    lookUps_ << QStringLiteral("generic %1 %2").arg(service, account);
    const auto it = genericPasswords_.constFind({service, account});
    if (it == genericPasswords_.cend()) {
      failure = QStringLiteral("The specified item could not be found in the keychain.");
      return std::nullopt;
    }
    return *it;
  }

  // "internet <protocol number> <server> <account>" or "generic <service> <account>", in order.
  QStringList lookUps() const {
    std::lock_guard lock(mutex_);
    return lookUps_;
  }

 private:
  mutable std::mutex mutex_;
  QMap<std::tuple<KeychainProtocol, QString, QString>, QByteArray> internetPasswords_;
  QMap<std::pair<QString, QString>, QByteArray> genericPasswords_;
  QStringList lookUps_;
};

// Installs a keychain as the shared one for the life of a test.
class ScopedKeychain {
 public:
  explicit ScopedKeychain(std::shared_ptr<Keychain> keychain) { Keychain::setShared(std::move(keychain)); }
  ~ScopedKeychain() { Keychain::setShared(nullptr); }
  ScopedKeychain(const ScopedKeychain&) = delete;
  ScopedKeychain& operator=(const ScopedKeychain&) = delete;
};

}  // namespace kc::testing

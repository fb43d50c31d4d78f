// A keychain for tests: passwords are added by hand under protocol, server and account, and every
// look-up is recorded.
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
    passwords_.insert({protocol, server, account}, password);
  }

  std::optional<QByteArray> internetPassword(KeychainProtocol protocol, const QString& server,
                                             const QString& account) override {
    std::lock_guard lock(mutex_);
    lookUps_ << QStringLiteral("%1 %2 %3").arg(int(protocol)).arg(server, account);
    const auto it = passwords_.constFind({protocol, server, account});
    if (it == passwords_.cend()) return std::nullopt;
    return *it;
  }

  QStringList lookUps() const {
    std::lock_guard lock(mutex_);
    return lookUps_;
  }

 private:
  mutable std::mutex mutex_;
  QMap<std::tuple<KeychainProtocol, QString, QString>, QByteArray> passwords_;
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

// Stored passwords, found by a service name and an account name (generic-password items), the
// way the settings adapters look up the passwords of Wi-Fi networks and PPP accounts.
//
// The system's keychain answers from NetworkManager's connection secrets (NetworkManagerSecrets.h).
//
// Thread safety: shared() and setShared() are thread-safe; implementations must be callable
// from any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace kc {

class Keychain {
 public:
  virtual ~Keychain() = default;

  // The item's password bytes; nullopt, with a text for the log in `failure`, when there is no
  // such item or it cannot be read.
  virtual std::optional<QByteArray> findGenericPassword(const QString& service, const QString& account,
                                                        QString& failure) = 0;

  static std::shared_ptr<Keychain> shared();
  // Installs a keychain; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<Keychain> keychain);
};

}  // namespace kc

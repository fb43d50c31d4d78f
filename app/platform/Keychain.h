// The user's stored passwords, the two kinds the settings adapters ask for:
//
//   internet passwords  by protocol, server and account (mail servers). A look-up is by those
//                       three only: a password saved for the same server and account under
//                       another port is found as well.
//   generic passwords   by a service name and an account name (the passwords of Wi-Fi networks
//                       and PPP accounts).
//
// The system's implementation (SystemKeychain) answers internet passwords from the desktop's
// secret service and generic passwords from NetworkManager's connection secrets; tests install
// one of their own.
//
// Thread safety: implementations must be callable from any thread; shared() and setShared()
// are thread-safe.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace kc {

enum class KeychainProtocol { POP3, IMAP, SMTP };

class Keychain {
 public:
  virtual ~Keychain() = default;

  // The password's bytes; nullopt when none is stored or the store cannot be reached.
  virtual std::optional<QByteArray> internetPassword(KeychainProtocol protocol, const QString& server,
                                                     const QString& account) = 0;

  // The item's password bytes; nullopt, with a text for the log in `failure`, when there is no
  // such item or it cannot be read.
  virtual std::optional<QByteArray> findGenericPassword(const QString& service, const QString& account,
                                                        QString& failure) = 0;

  // The implementation in use: the system's unless a test installed another.
  static std::shared_ptr<Keychain> shared();
  // Installs an implementation; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<Keychain> instance);
};

}  // namespace kc

// The user's stored internet passwords (mail servers), looked up by protocol, server and
// account. The system's implementation (SecretServiceKeychain) asks the desktop's secret service
// through libsecret; tests install one of their own.
//
// A look-up is by protocol, server and account only: a password saved for the same server and
// account under another port is found as well.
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

  // The implementation in use: the system's unless a test installed another.
  static std::shared_ptr<Keychain> shared();
  // Installs an implementation; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<Keychain> instance);
};

}  // namespace kc

// The keychain of this system: the desktop's secret service (GNOME Keyring, KWallet's secret
// service, ...) through libsecret. Internet passwords are the items of the secret service's
// network-password schema ("org.gnome.keyring.NetworkPassword") whose "protocol" ("pop3",
// "imap", "smtp"), "server" and "user" attributes match; when several match, the secret service
// picks one.
//
// Thread safety: callable from any thread (libsecret's synchronous calls run their own loop).
#pragma once

#include "Keychain.h"

namespace kc {

class SecretServiceKeychain : public Keychain {
 public:
  std::optional<QByteArray> internetPassword(KeychainProtocol protocol, const QString& server,
                                             const QString& account) override;

  // The schema's protocol attribute for the protocol.
  static const char* protocolAttribute(KeychainProtocol protocol);
};

}  // namespace kc

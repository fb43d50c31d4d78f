// The keychain of this system, which holds no passwords of its own:
//
//   internet passwords  the items of the desktop's secret service (GNOME Keyring, KWallet's
//                       secret service, ...) under the network-password schema
//                       ("org.gnome.keyring.NetworkPassword") whose "protocol" ("pop3", "imap",
//                       "smtp"), "server" and "user" attributes match
//   generic passwords   NetworkManager's connection secrets (NetworkManagerSecrets.h)
//
// Thread safety: stateless; callable from any thread (libsecret's synchronous calls run their
// own loop).
#pragma once

#include "Keychain.h"

namespace kc {

class SystemKeychain : public Keychain {
 public:
  std::optional<QByteArray> internetPassword(KeychainProtocol protocol, const QString& server,
                                             const QString& account) override;
  std::optional<QByteArray> findGenericPassword(const QString& service, const QString& account,
                                                QString& failure) override;
};

}  // namespace kc

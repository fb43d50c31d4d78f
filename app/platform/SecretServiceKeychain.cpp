#include "SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include "ReplaceableInstance.h"

namespace kc {
namespace {

ReplaceableInstance<Keychain, SecretServiceKeychain>& sharedHolder() {
  static ReplaceableInstance<Keychain, SecretServiceKeychain> holder;
  return holder;
}

}  // namespace

std::shared_ptr<Keychain> Keychain::shared() { return sharedHolder().get(); }

void Keychain::setShared(std::shared_ptr<Keychain> instance) { sharedHolder().set(std::move(instance)); }

const char* SecretServiceKeychain::protocolAttribute(KeychainProtocol protocol) {
  switch (protocol) {
    case KeychainProtocol::POP3:
      return "pop3";
    case KeychainProtocol::IMAP:
      return "imap";
    case KeychainProtocol::SMTP:
      return "smtp";
  }
  return "";
}

std::optional<QByteArray> SecretServiceKeychain::internetPassword(KeychainProtocol protocol,
                                                                  const QString& server,
                                                                  const QString& account) {
  const QByteArray serverText = server.toUtf8();
  const QByteArray accountText = account.toUtf8();
  GError* error = nullptr;
  gchar* password = secret_password_lookup_sync(SECRET_SCHEMA_COMPAT_NETWORK, nullptr, &error, "protocol",
                                                protocolAttribute(protocol), "server", serverText.constData(),
                                                "user", accountText.constData(), nullptr);
  if (error) g_error_free(error);
  if (!password) return std::nullopt;
  QByteArray result(password);
  secret_password_free(password);
  return result;
}

}  // namespace kc

#include "SystemKeychain.h"

#include "NetworkManagerSecrets.h"
#include "SecretService.h"
#include "SystemService.h"

namespace kc {
namespace {

SystemService<Keychain>& holder() {
  static SystemService<Keychain> service([] { return std::make_shared<SystemKeychain>(); });
  return service;
}

QString protocolAttribute(KeychainProtocol protocol) {
  switch (protocol) {
    case KeychainProtocol::POP3:
      return QStringLiteral("pop3");
    case KeychainProtocol::IMAP:
      return QStringLiteral("imap");
    case KeychainProtocol::SMTP:
      return QStringLiteral("smtp");
  }
  return {};
}

}  // namespace

std::shared_ptr<Keychain> Keychain::shared() { return holder().get(); }

void Keychain::setShared(std::shared_ptr<Keychain> instance) { holder().set(std::move(instance)); }

std::optional<QByteArray> SystemKeychain::internetPassword(KeychainProtocol protocol, const QString& server,
                                                           const QString& account) {
  return SecretService::lookUpPassword(
      QStringLiteral("org.gnome.keyring.NetworkPassword"),
      {{"protocol", protocolAttribute(protocol)}, {"server", server}, {"user", account}},
      SecretService::SchemaMatch::NamedSchemaOnly);
}

std::optional<QByteArray> SystemKeychain::findGenericPassword(const QString& service, const QString& account,
                                                              QString& failure) {
  return NetworkManagerSecrets::findGenericPassword(service, account, failure);
}

}  // namespace kc

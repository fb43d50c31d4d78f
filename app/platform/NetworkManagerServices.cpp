#include "NetworkManagerServices.h"

#include "NetworkManager.h"
#include "SystemService.h"

namespace kc {
namespace {

SystemService<NetworkServices>& holder() {
  static SystemService<NetworkServices> service([]() -> std::shared_ptr<NetworkServices> {
    if (!NetworkManager::answers()) return nullptr;
    return std::make_shared<NetworkManagerServices>();
  });
  return service;
}

}  // namespace

std::shared_ptr<NetworkServices> NetworkServices::shared() { return holder().get(); }
void NetworkServices::setShared(std::shared_ptr<NetworkServices> services) {
  holder().set(std::move(services));
}

std::optional<QVariantMap> NetworkManagerServices::networkServices() {
  QVariantMap services;
  for (const NetworkManager::Connection& connection :
       NetworkManager::connectionsOfType(NetworkManager::kPPPoESetting))
    services.insert(connection.uuid(), serviceOf(connection.settings));
  return services;
}

QVariantMap NetworkManagerServices::serviceOf(const NetworkManager::ConnectionSettings& settings) {
  const QVariantMap pppoe = settings.value(NetworkManager::kPPPoESetting);
  QVariantMap ppp;
  if (pppoe.contains("username")) ppp.insert("AuthName", pppoe.value("username").toString());
  const QString serviceName = pppoe.value("service").toString();
  if (!serviceName.isEmpty()) ppp.insert("CommRemoteAddress", serviceName);
  return {{"UserDefinedName", settings.value("connection").value("id").toString()}, {"PPP", ppp}};
}

}  // namespace kc

#include "NetworkManagerServices.h"

#include "NetworkManager.h"
#include "SystemService.h"

namespace kc {
namespace {

SystemService<NetworkServices>& holder() {
  static SystemService<NetworkServices> service([] { return std::make_shared<NetworkManagerServices>(); });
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
       NetworkManager::connectionsOfType(NetworkManager::kPPPoESetting)) {
    const QVariantMap pppoe = connection.settings.value(NetworkManager::kPPPoESetting);
    QVariantMap ppp;
    if (pppoe.contains("username")) ppp.insert("AuthName", pppoe.value("username").toString());
    if (!pppoe.value("service").toString().isEmpty())
      ppp.insert("CommRemoteAddress", pppoe.value("service").toString());
    services.insert(
        connection.uuid(),
        QVariantMap{{"UserDefinedName", connection.settings.value("connection").value("id")}, {"PPP", ppp}});
  }
  return services;
}

}  // namespace kc

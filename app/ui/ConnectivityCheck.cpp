/*
 * Reduces two blocking checks, the probe file's prefix and the storage-server query, to one yes or
 * no.
 */
#include "ConnectivityCheck.h"

#include "Bundle.h"
#include "HttpConnection.h"
#include "Server.h"

namespace kc {
namespace {

constexpr int kProbeTimeoutSec = 60;

bool probeAnswered() {
  UrlRequest request;
  request.url = QUrl(Bundle::mainBundle().infoString(QStringLiteral("userSiteURL")) + "/netcheck.txt");
  HttpConnection connection;
  connection.request(request, kProbeTimeoutSec);
  return !connection.error() &&
         QString::fromUtf8(connection.data()).startsWith(QLatin1String("kestrumcloud"));
}

}  // namespace

bool IsOnline() {
  const bool answered = probeAnswered();
  // A separate statement because && in the return would skip the query after a failed probe.
  const bool serversKnown = !Server::sharedInstance().getStorageServerInfo();
  return answered && serversKnown;
}

}  // namespace kc

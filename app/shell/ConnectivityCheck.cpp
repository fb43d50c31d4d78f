/*
 * Combines a probe download and a storage server query into one online answer, and passes a given
 * answer on to the open windows and the status item.
 */
#include "ConnectivityCheck.h"

#include "Bundle.h"
#include "HttpConnection.h"
#include "Server.h"
#include "StatusDisplay.h"
#include "WinManager.h"

namespace kc {
namespace {

constexpr int kProbeTimeoutSec = 60;

bool probeAnswered() {
  UrlRequest request;
  request.url = QUrl(Bundle::mainBundle().infoString(QStringLiteral("userSiteURL")) + "/netcheck.txt");
  HttpConnection connection;
  connection.request(request, kProbeTimeoutSec);
  // A reply without an error is not enough: a network's sign-in page may answer in the server's
  // place, so the text must match too.
  return !connection.error() &&
         QString::fromUtf8(connection.data()).startsWith(QLatin1String("kestrumcloud"));
}

}  // namespace

bool IsOnline() {
  const bool answered = probeAnswered();
  // Kept out of the && below, which would skip the query after a failed probe. An empty result
  // means no error.
  const bool serversKnown = !Server::sharedInstance().getStorageServerInfo();
  return answered && serversKnown;
}

void showOnlineStateEverywhere(bool online, StatusDisplay& status) {
  // A window may close while it is told: the loop goes over a copy of the list.
  for (const std::shared_ptr<CloudFileWindow>& window :
       QList(WinManager::sharedInstance().cloudFileWinControllerArray()))
    window->showOnlineState(online);
  status.updateMenuTooltip();
  status.updateMenuIcon();
}

}  // namespace kc

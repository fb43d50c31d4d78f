// Where the scripted HTTP storage service is: the entry of the account's server list (the
// "serverInfo" of getStorageServerInfo) that names it. Stateless; callable from any thread.
#pragma once

#include <QJsonArray>
#include <QString>
#include <optional>

namespace kc {

struct MorvaneEndpoint {
  QString host;
  int port = 0;
  QString scheme;

  bool operator==(const MorvaneEndpoint&) const = default;
};

// The last entry whose "storageType" is 2 or whose "serverType" is 1; its host is "hostName", or
// "ipAddress" when "hostName" is empty. Nothing when no entry matches.
std::optional<MorvaneEndpoint> chooseMorvaneEndpoint(const QJsonArray& serverInfo);

}  // namespace kc

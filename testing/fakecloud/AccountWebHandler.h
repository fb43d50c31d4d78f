// The fake account web API's answers: a call name and its "ussite_" header fields in, the
// reply's JSON text with its integer "status" out, worked against the shared account model and
// the account profile. Each login issues a fresh auth key; every other call must carry the key
// of the latest login in "ussite_authkey" or is answered 104. Thread-safe.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AccountModel.h"
#include "AccountProfile.h"

namespace fakecloud {

// The "ussite_" header fields of a request, names in lower case.
using AccountFields = std::map<std::string, std::string>;

struct AccountAnswer {
  int status = 0;
  std::string body;  // JSON object text
};

class AccountWebHandler {
 public:
  static constexpr int kOk = 1;
  static constexpr int kBadCredentials = 102;
  static constexpr int kAuthKeyRejected = 104;
  static constexpr int kUnknownDevice = 110;

  explicit AccountWebHandler(AccountModel& model) : model_(model) {}

  // Nothing for a call name the web API does not have.
  std::optional<AccountAnswer> Answer(const std::string& call, const AccountFields& fields);

  AccountProfile Profile() const;
  void UpdateProfile(const std::function<void(AccountProfile&)>& change);
  // The '|'-separated server addresses that getStorageTicket hands out (file-open host and
  // port, then metadata host and port), asked for at each call.
  void SetServerInfo(std::function<std::string()> serverInfo);
  // The Morvane service that getStorageServerInfo lists after the profile's storageServers when
  // the profile's storageType is 2; asked for at each call, nothing while it is not running.
  void SetMorvaneServer(std::function<std::optional<StorageServerEntry>()> server);
  // The address the account web server answers on ("http://127.0.0.1:<port>"), which a client
  // installer path of the profile is answered under.
  void SetSiteUrl(std::string url);

  // The auth key of the latest login; "" before the first login and after a logout.
  std::string AuthKey() const;
  // The storage tickets issued so far, oldest first.
  std::vector<std::string> IssuedTickets() const;

 private:
  AccountAnswer LoginLocked(const AccountFields& fields);
  std::optional<AccountAnswer> SessionCallLocked(const std::string& call, const AccountFields& fields);

  AccountModel& model_;
  mutable std::mutex mutex_;
  AccountProfile profile_;
  std::function<std::string()> serverInfo_;
  std::function<std::optional<StorageServerEntry>()> morvaneServer_;
  std::string siteUrl_;
  std::string authKey_;
  std::vector<std::string> tickets_;
};

}  // namespace fakecloud

// What the fake account web API tells about the one account beyond the shared account model:
// the password, the contract, the storage servers, the devices, the base settings, the
// extension lists, the cipher key, the messages and the newest client. Tests change it
// through AccountWebServer::UpdateProfile before or between calls.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fakecloud {

struct StorageServerEntry {
  int storageType = 2;
  int serverType = 1;
  std::string hostName;
  std::string ipAddress = "127.0.0.1";
  int port = 0;
  std::string scheme = "http";
};

struct DeviceEntry {
  std::string deviceId;
  std::string deviceName;
  std::string os = "m";  // "m" Mac, "w" Windows, "a" Android, "i" iOS
};

struct AccountProfile {
  std::string password = "kcpass";
  // How long a login stays valid: the "expiration" it answers is this far from now (negative:
  // already expired).
  int sessionSeconds = 24 * 3600;
  // 1: the engine's storage, 2: the scripted HTTP storage.
  int storageType = 1;

  // getContractInfo. An empty cmid is left out of the reply.
  int accountStatus = 1;
  std::string cloudPlanId = "CP050";
  std::string cloudPlanName = "Kestrum Cloud 50GB";
  std::string entryDate = "20240401093000";
  std::string storageCapacity = "50";
  std::string storagePlanId = "SP050";
  std::string storageSettingName = "standard";
  std::string surrenderAt;
  std::string cmid = "CM0000001";
  int trashBoxMaxDay = 30;

  std::vector<StorageServerEntry> storageServers;
  std::vector<DeviceEntry> devices;
  // The name a device gets when login issues its identifier; empty: the name the client sends,
  // its "ussite_serialno" (NewDeviceName in AccountWebHandler.cpp).
  std::string newDeviceName;

  // getBaseSettingInfo: settingId -> status, in reply order.
  std::vector<std::pair<std::string, std::string>> baseSettings = {
      {"sync_startup", "default_on"},
      {"time_setting", "default_num60"},
      {"file_sync", "enable"},
      {"configuration", "enable"},
      {"sync", "enable"},
      {"animation", "default_off"},
      {"desktop", "default_on"},
      {"music", "default_off"},
      {"document", "default_on"},
      {"photo", "default_on"},
      {"folder", "enable"},
      {"band_limitation", "limit_off"},
      {"basic_settings", "default_on"},
      {"browser", "default_on"},
      {"e_mail", "default_off"},
      {"network", "default_on"},
      {"contact_book", "default_on"},
      {"application_list", "default_on"},
      {"i_tunes", "default_off"},
      {"share_link", "enable"},
      {"notice", "enable"},
  };

  // getExtensionInfo: categoryType -> extensions ("*" for all), in reply order.
  std::vector<std::pair<std::string, std::vector<std::string>>> extensions = {
      {"1", {"*"}}, {"2", {"doc", "docx", "pdf", "txt"}}, {"3", {"jpg", "png"}}};

  // 32 hex digits: the key of the cloud file cipher.
  std::string secretKey = "00112233445566778899AABBCCDDEEFF";

  // pollingMessage.
  int messageCount = 0;
  std::string sentence;
  int unreadMsgCount = 0;

  // checkClientVersion: the newest version and where its installer is ("" when none). An address
  // beginning with "/" is a path on the account web server, answered as a full address, with the
  // installer's SHA-256 as "sha256" (clientSha256 instead, when set; an empty one is left out).
  std::string clientVersion = "1.0.0";
  std::string clientUrl;
  std::optional<std::string> clientSha256;
  // The installer the account web server serves at every path under /client/; empty: a small
  // Debian archive of "kestrum-cloud" at clientVersion (ClientPackage.h).
  std::string clientInstaller;

  std::string termsText = "Kestrum Cloud terms of use.\n";
};

}  // namespace fakecloud

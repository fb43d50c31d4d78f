/*
 * Turns a call name and its form fields into a JSON reply, drawing on the account profile and the
 * shared model. A login checks the credentials and issues a session key, which the other known
 * calls must present until a logout or a newer login replaces it. Asking for a storage ticket also
 * registers the ticket and a Morvane key with the model, where their validity can be looked up.
 * Calls, profile changes and the setters all take the same mutex, and the methods ending in Locked
 * rely on it being held.
 */
#include "AccountWebHandler.h"

#include <jansson.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <random>

#include "ClientPackage.h"

namespace fakecloud {
namespace {

using JsonPtr = std::unique_ptr<json_t, decltype(&json_decref)>;

// The pointer owns the object's reference, so an early return releases a half-built reply.
JsonPtr NewObject() { return JsonPtr(json_object(), &json_decref); }

// The set call takes over the new string's reference. Jansson makes no string from bytes that are
// not valid UTF-8, and the key is then left out of the reply.
void SetText(json_t* object, const char* key, const std::string& value) {
  json_object_set_new(object, key, json_stringn(value.data(), value.size()));
}

void SetInteger(json_t* object, const char* key, long long value) {
  json_object_set_new(object, key, json_integer(value));
}

// Takes over the finished reply and adds the status, which thus appears both in the JSON and
// beside it. The dumped text is allocated by jansson and must be freed after it is copied; a
// failed dump is answered as an empty object.
AccountAnswer Finish(JsonPtr reply, int status) {
  SetInteger(reply.get(), "status", status);
  char* text = json_dumps(reply.get(), JSON_COMPACT);
  AccountAnswer answer{status, text ? text : "{}"};
  std::free(text);
  return answer;
}

// A refusal carries nothing but its status.
AccountAnswer Bare(int status) { return Finish(NewObject(), status); }

std::string RandomHex(int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::random_device random;
  std::string text;
  for (int i = 0; i < digits; ++i) text += kDigits[random() % 16];
  return text;
}

// "yyyyMMddHHmmss" the given seconds from now in Japan Standard Time, the account server's zone.
std::string ExpirationText(int sessionSeconds) {
  // The nine hours are added before the UTC conversion, so the UTC fields read as Japanese time:
  // 15:00 UTC with 0 session seconds gives 000000 on the next day.
  const std::time_t inJst = std::time(nullptr) + sessionSeconds + 9 * 3600;
  std::tm fields{};
  gmtime_r(&inJst, &fields);
  // Fourteen digits and the terminator need 15 bytes.
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &fields);
  return text;
}

// A missing field and an empty one look the same here; where the difference matters, the map
// itself must be asked.
std::string FieldOf(const AccountFields& fields, const std::string& name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// A list with one object per item, each filled by `fill`.
template <typename Items, typename Fill>
json_t* ObjectList(const Items& items, Fill fill) {
  // Each entry is filled and then handed over to the list, so fill must not release it. The caller
  // owns the returned list and passes it on to an object or another list.
  json_t* list = json_array();
  for (const auto& item : items) {
    json_t* entry = json_object();
    fill(entry, item);
    json_array_append_new(list, entry);
  }
  return list;
}

// The name of a device that logs in for the first time: the profile's fixed one, else what the
// client sent to tell its machine, printable ASCII only and cut to a length a device list shows.
std::string NewDeviceName(const AccountProfile& profile, const AccountFields& fields) {
  if (!profile.newDeviceName.empty()) return profile.newDeviceName;
  constexpr std::size_t kMaxNameBytes = 64;
  std::string name;
  // Other bytes are dropped, not replaced, so a name written wholly in non-ASCII characters ends
  // up empty and becomes "Computer".
  for (const char c : FieldOf(fields, "ussite_serialno"))
    if (c >= 0x20 && c < 0x7f && name.size() < kMaxNameBytes) name += c;
  return name.empty() ? std::string("Computer") : name;
}

}  // namespace

// The lock is held for the whole call, so the callbacks and the model are also called under it. An
// unknown call gives no answer at all, which differs from a refusal.
std::optional<AccountAnswer> AccountWebHandler::Answer(const std::string& call, const AccountFields& fields) {
  std::lock_guard lock(mutex_);
  if (call == "login") return LoginLocked(fields);
  return SessionCallLocked(call, fields);
}

AccountAnswer AccountWebHandler::LoginLocked(const AccountFields& fields) {
  if (FieldOf(fields, "ussite_email") != model_.LoginId() ||
      FieldOf(fields, "ussite_password") != profile_.password)
    return Bare(kBadCredentials);
  // There is one session at a time: a new login makes the previous key useless, while a failed
  // login above leaves it working.
  authKey_ = "AK" + RandomHex(30);
  JsonPtr reply = NewObject();
  SetText(reply.get(), "authKey", authKey_);
  SetText(reply.get(), "expiration", ExpirationText(profile_.sessionSeconds));
  // Only a client that sends no device field gets a new device; one sent empty counts as present,
  // and its value is not checked here. The new device joins the profile, so the device calls
  // report it from then on.
  if (!fields.count("ussite_deviceid")) {
    DeviceEntry device{"DV" + RandomHex(14), NewDeviceName(profile_, fields), "m"};
    profile_.devices.push_back(device);
    SetText(reply.get(), "deviceId", device.deviceId);
  }
  return Finish(std::move(reply), kOk);
}

std::optional<AccountAnswer> AccountWebHandler::SessionCallLocked(const std::string& call,
                                                                  const AccountFields& fields) {
  // Every branch below needs its name in this list, or it is never reached. The name is checked
  // before the key, so an unknown call gets no answer even without a session.
  static const char* const kCalls[] = {"logout",
                                       "getContractInfo",
                                       "getStorageTicket",
                                       "getStorageServerInfo",
                                       "getDeviceName",
                                       "getExtensionInfo",
                                       "getSecretKey",
                                       "pollingMessage",
                                       "checkClientVersion",
                                       "getAllDeviceInfo",
                                       "getBaseSettingInfo"};
  bool known = false;
  for (const char* name : kCalls) known = known || call == name;
  if (!known) return std::nullopt;
  // After a logout the stored key is empty, and so is a missing field; without the first test the
  // two would match and the call would pass.
  if (authKey_.empty() || FieldOf(fields, "ussite_authkey") != authKey_) return Bare(kAuthKeyRejected);

  JsonPtr reply = NewObject();
  json_t* out = reply.get();
  const AccountProfile& p = profile_;
  if (call == "logout") {
    authKey_.clear();
  } else if (call == "getContractInfo") {
    SetInteger(out, "accountStatus", p.accountStatus);
    SetText(out, "cloudPlanId", p.cloudPlanId);
    SetText(out, "cloudPlanName", p.cloudPlanName);
    SetText(out, "entryDate", p.entryDate);
    SetText(out, "storageCapacity", p.storageCapacity);
    SetText(out, "storagePlanId", p.storagePlanId);
    SetText(out, "storageSettingName", p.storageSettingName);
    SetText(out, "surrenderAt", p.surrenderAt);
    if (!p.cmid.empty()) SetText(out, "cmid", p.cmid);
    SetInteger(out, "trashBoxMaxDay", p.trashBoxMaxDay);
  } else if (call == "getStorageTicket") {
    const std::string ticket = "TK" + RandomHex(24);
    // Kept here for IssuedTickets and given to the model for validity checks. Each call adds a
    // ticket and withdraws none of the earlier ones.
    tickets_.push_back(ticket);
    model_.AddTicket(ticket);
    SetInteger(out, "storageType", p.storageType);
    const std::string morvaneKey = "MK" + RandomHex(30);
    model_.AddMorvaneKey(morvaneKey);
    // This field has the same name as the session key in the login reply but holds the Morvane
    // key.
    SetText(out, "authKey", morvaneKey);
    SetText(out, "ticket", ticket);
    SetText(out, "snack", model_.IssueSnack());
    SetText(out, "ccode", std::to_string(model_.AccountCode()));
    // Calling an unset function would throw, so a missing callback gives an empty text.
    SetText(out, "serverInfo", serverInfo_ ? serverInfo_() : std::string());
  } else if (call == "getStorageServerInfo") {
    // Works on a copy, so the server added below appears in this reply without being stored in the
    // profile. It is asked for anew on each call, and may be absent.
    std::vector<StorageServerEntry> servers = p.storageServers;
    if (p.storageType == 2 && morvaneServer_)
      if (std::optional<StorageServerEntry> morvane = morvaneServer_()) servers.push_back(*morvane);
    json_object_set_new(out, "serverInfo",
                        ObjectList(servers, [](json_t* entry, const StorageServerEntry& server) {
                          SetInteger(entry, "storageType", server.storageType);
                          SetInteger(entry, "serverType", server.serverType);
                          SetText(entry, "hostName", server.hostName);
                          SetText(entry, "ipAddress", server.ipAddress);
                          SetInteger(entry, "port", server.port);
                          SetText(entry, "scheme", server.scheme);
                        }));
  } else if (call == "getDeviceName") {
    const std::string id = FieldOf(fields, "ussite_deviceid");
    // Points into the profile's list, which cannot change while the lock is held. If two devices
    // share an identifier, the later one wins.
    const DeviceEntry* found = nullptr;
    for (const DeviceEntry& device : p.devices)
      if (device.deviceId == id) found = &device;
    if (!found) return Bare(kUnknownDevice);
    SetText(out, "deviceName", found->deviceName);
  } else if (call == "getExtensionInfo") {
    json_object_set_new(
        out, "extensionInfo", ObjectList(p.extensions, [](json_t* entry, const auto& category) {
          SetText(entry, "categoryType", category.first);
          json_object_set_new(entry, "extensionList",
                              ObjectList(category.second, [](json_t* item, const std::string& extension) {
                                SetText(item, "extension", extension);
                              }));
        }));
  } else if (call == "getSecretKey") {
    SetText(out, "secretKey", p.secretKey);
  } else if (call == "pollingMessage") {
    SetInteger(out, "messagecount", p.messageCount);
    SetText(out, "sentence", p.sentence);
    SetInteger(out, "unreadMsgCount", p.unreadMsgCount);
  } else if (call == "checkClientVersion") {
    SetText(out, "version", p.clientVersion);
    // Tests for a leading slash. An empty address has none, so it is answered as it stands,
    // without the site address in front.
    const bool served = p.clientUrl.rfind('/', 0) == 0;
    SetText(out, "url", served ? siteUrl_ + p.clientUrl : p.clientUrl);
    // A digest set in the profile wins even when empty, which suppresses the field. Otherwise one
    // is computed only for an installer served here, and a full address gets none.
    const std::string sha256 = p.clientSha256 ? *p.clientSha256 : served ? ClientInstallerSha256(p) : "";
    if (!sha256.empty()) SetText(out, "sha256", sha256);
  } else if (call == "getAllDeviceInfo") {
    json_object_set_new(out, "device", ObjectList(p.devices, [](json_t* entry, const DeviceEntry& device) {
                          SetText(entry, "deviceId", device.deviceId);
                          SetText(entry, "deviceName", device.deviceName);
                          SetText(entry, "os", device.os);
                        }));
  } else if (call == "getBaseSettingInfo") {
    json_object_set_new(out, "baseSettings",
                        ObjectList(p.baseSettings, [](json_t* entry, const auto& setting) {
                          SetText(entry, "settingId", setting.first);
                          SetText(entry, "status", setting.second);
                        }));
  }
  return Finish(std::move(reply), kOk);
}

// Returns a copy, which does not follow later changes.
AccountProfile AccountWebHandler::Profile() const {
  std::lock_guard lock(mutex_);
  return profile_;
}

// The change runs under the lock, so a call sees the profile either before or after all of it. The
// reference must not be kept once the function returns.
void AccountWebHandler::UpdateProfile(const std::function<void(AccountProfile&)>& change) {
  std::lock_guard lock(mutex_);
  change(profile_);
}

void AccountWebHandler::SetMorvaneServer(std::function<std::optional<StorageServerEntry>()> server) {
  std::lock_guard lock(mutex_);
  morvaneServer_ = std::move(server);
}

// Joined directly to a path that starts with a slash, so the address should not end with one.
void AccountWebHandler::SetSiteUrl(std::string url) {
  std::lock_guard lock(mutex_);
  siteUrl_ = std::move(url);
}

void AccountWebHandler::SetServerInfo(std::function<std::string()> serverInfo) {
  std::lock_guard lock(mutex_);
  serverInfo_ = std::move(serverInfo);
}

std::string AccountWebHandler::AuthKey() const {
  std::lock_guard lock(mutex_);
  return authKey_;
}

// In order of issue; a logout does not clear the list.
std::vector<std::string> AccountWebHandler::IssuedTickets() const {
  std::lock_guard lock(mutex_);
  return tickets_;
}

}  // namespace fakecloud

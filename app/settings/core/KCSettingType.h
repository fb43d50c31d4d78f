// The kinds of settings items and of their results, the numbers that every context, folder key,
// factory and route file of the settings module uses.
#pragma once

namespace kc {

using KCSettingType = int;
enum : KCSettingType {
  KCSettingTypeNone = -1,
  KCSettingTypeAddressbook = 0,
  KCSettingTypeBrowser = 1,
  KCSettingTypeBrowserBookmark = 2,
  KCSettingTypeBrowserCookie = 3,
  KCSettingTypeBrowserHistory = 4,
  KCSettingTypeMail = 5,
  KCSettingTypeMailAccount = 6,
  KCSettingTypeMailSummary = 7,
  KCSettingTypeNetworkWiFi = 8,
  KCSettingTypeNetworkPPPoE = 9,
  KCSettingTypeSystemApplication = 10,
  KCSettingTypeDesktop = 11,
  KCSettingTypeiTunes = 12,
  KCSettingTypeiTunesBackup = 13,
  KCSettingTypeiTunesPlaylist = 14,
};
inline constexpr int kKCSettingTypeCount = 15;

using KCResultType = int;
enum : KCResultType {
  KCResultTypeNone = 0,
  KCResultTypeSuccess = 1,
  KCResultTypeFailure = 2,
};

}  // namespace kc

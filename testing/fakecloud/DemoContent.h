// The demo account's content: pictures (JPEG and PNG, each with the JPEG "$thumb" sibling the
// client makes), text files and short music files in the root folders the client's windows show
// (/Photos, /Documents, /Music; the client's set-up finds them made), one settings backup of a
// second Mac of the account (kDemoMacId), and one exported item of each importable kind of a
// Windows PC (kDemoWindowsId) and of an Android phone (kDemoAndroidId), under /Settings, their
// files kept in the source tree's testing/fakecloud/demo folder laid out as the clients' settings
// backups upload them. Everything
// is stored in the account model encrypted under the account's secret key exactly as the client
// stores its uploads, so that either storage backend lists and downloads it.
//
// Thread safety: DemoFiles() and DemoLoginLine() are stateless; SeedDemoContent() goes through
// the model's own lock and may run beside its servers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AccountModel.h"
#include "AccountProfile.h"

namespace fakecloud {

struct DemoFile {
  std::u16string path;  // from the root, e.g. u"/Photos/Harbour at dusk.jpg"
  std::string bytes;    // the plaintext
};

// The other Mac of the demo account, whose settings backup the demo holds.
inline constexpr const char* kDemoMacId = "DVSTUDIOMAC0001";
inline constexpr const char* kDemoMacName = "Studio Mac";
// The other devices of the demo account, whose exported items the import window lists.
inline constexpr const char* kDemoWindowsId = "DVOFFICEPC00001";
inline constexpr const char* kDemoWindowsName = "Office PC";
inline constexpr const char* kDemoAndroidId = "DVPOCKETPHONE01";
inline constexpr const char* kDemoAndroidName = "Pocket Phone";

// Every demo file, thumbnail siblings as files of their own, each built the same on every call;
// the settings backup's files are read from the demo folder (none when it cannot be read).
std::vector<DemoFile> DemoFiles();

// Appends the demo account's other devices to the account's device list, the Mac first, then the
// Windows PC and the Android phone; the device the client logs in from is added by its login,
// after them.
void AddDemoDevices(AccountProfile& profile);

// Gives the demo account the extension lists the service sends for every category of the
// client's sync roots: "*" for the Sync folder (1), the desktop (9) and the user folders (8),
// office and text files for Documents (2), pictures for Photos (3), pictures and clips for
// CameraUpload (4), sound files for Music (5) and films for Movies (6).
void SetDemoExtensionLists(AccountProfile& profile);

// Puts every demo file into the model, its folders made where missing, dated
// kDemoModifyTime. An error text when the key is not 32 hexadecimal digits, a path is taken or
// the settings backup's files cannot be read.
std::optional<std::string> SeedDemoContent(AccountModel& model, const std::string& secretKeyHex);
constexpr uint32_t kDemoModifyTime = 1711963800;  // 2024-04-01 09:30 UTC

// One JSON line naming the demo login, e.g. {"loginId":"kcuser","password":"kcpass"}.
std::string DemoLoginLine(const std::string& loginId, const std::string& password);

}  // namespace fakecloud

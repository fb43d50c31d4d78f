// The preferences window's bandwidth limit page.
#include "Alerts.h"
#include "Bundle.h"
#include "IntegerText.h"
#include "PreferenceWinController.h"
#include "Server.h"
#include "UserDefaults.h"

namespace kc {
namespace {

constexpr qint64 kOrvantaStorageType = 1;
// The lowest limits the backends accept.
constexpr int kOrvantaFloor = 64;
constexpr int kMorvaneUploadFloor = 512;

bool orvanta() { return Server::sharedInstance().storageType() == kOrvantaStorageType; }

int tagFor(bool limited) { return limited ? BandLimitControls::kLimitTag : BandLimitControls::kNoLimitTag; }

void storeLimit(bool limited, const char* key) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(limited, QLatin1String(key));
  defaults.synchronize();
}

}  // namespace

void PreferenceWinController::updateBandwidthPage() {
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  BandLimitControls& download = view_.display.download;
  BandLimitControls& upload = view_.display.upload;
  download.value = defaults.stringForKey(QStringLiteral("downloadBandLimitValue"));
  upload.value = defaults.stringForKey(QStringLiteral("uploadBandLimitValue"));
  download.selectedTag = tagFor(defaults.boolForKey(QStringLiteral("downloadBandLimit")));
  upload.selectedTag = tagFor(defaults.boolForKey(QStringLiteral("uploadBandLimit")));
  upload.enabled = download.enabled = true;
  if (orvanta()) {
    upload.label = download.label = localized("orvantaBandLimitDefaultText");
    return;
  }
  // This backend limits uploads only: the stored download keys stay as they are.
  upload.label = download.label = localized("morvaneBandLimitDefaultText");
  download.enabled = false;
  download.selectedTag = BandLimitControls::kNoLimitTag;
}

void PreferenceWinController::downloadLimitAction(int tag) {
  view_.display.download.selectedTag = tag;
  storeLimit(tag != BandLimitControls::kNoLimitTag, "downloadBandLimit");
  changed();
}

void PreferenceWinController::uploadLimitAction(int tag) {
  view_.display.upload.selectedTag = tag;
  storeLimit(tag != BandLimitControls::kNoLimitTag, "uploadBandLimit");
  changed();
}

void PreferenceWinController::downloadLimitTextFieldAction(const QString& text) {
  storeLimitValue(view_.display.download, QStringLiteral("downloadBandLimitValue"), text, kOrvantaFloor,
                  QStringLiteral("orvantaBandLimitInputErrorMessage"));
}

void PreferenceWinController::uploadLimitTextFieldAction(const QString& text) {
  if (orvanta())
    storeLimitValue(view_.display.upload, QStringLiteral("uploadBandLimitValue"), text, kOrvantaFloor,
                    QStringLiteral("orvantaBandLimitInputErrorMessage"));
  else
    storeLimitValue(view_.display.upload, QStringLiteral("uploadBandLimitValue"), text, kMorvaneUploadFloor,
                    QStringLiteral("morvaneBandLimitInputErrorMessage"));
}

void PreferenceWinController::storeLimitValue(BandLimitControls& controls, const QString& key,
                                              const QString& text, int floor, const QString& messageKey) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (leadingInteger(text) >= floor) {
    defaults.setObject(text, key);
    defaults.synchronize();
    controls.value = text;
    changed();
    return;
  }
  Alerts::show(QStringLiteral("errorDialogTitle"), messageKey, QStringLiteral("ok"));
  controls.value = defaults.stringForKey(key);
  changed();
}

}  // namespace kc

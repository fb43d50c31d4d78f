// The preferences window's bandwidth limit page.
#include "Alerts.h"
#include "BandLimitRules.h"
#include "Bundle.h"
#include "IntegerText.h"
#include "PreferenceWinController.h"
#include "Server.h"
#include "UserDefaults.h"

namespace kc {
namespace {

qint64 storageType() { return Server::sharedInstance().storageType(); }

int tagFor(bool limited) { return limited ? BandLimitControls::kLimitTag : BandLimitControls::kNoLimitTag; }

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
  const qint64 type = storageType();
  upload.label = download.label =
      localized(type == kOrvantaStorageType ? "orvantaBandLimitDefaultText" : "morvaneBandLimitDefaultText");
  if (limitsDownloads(type)) return;
  // This backend limits uploads only: the stored download keys stay as they are.
  download.enabled = false;
  download.selectedTag = BandLimitControls::kNoLimitTag;
}

void PreferenceWinController::downloadLimitAction(int tag) {
  view_.display.download.selectedTag = tag;
  storeBool(tag != BandLimitControls::kNoLimitTag, "downloadBandLimit");
  changed();
}

void PreferenceWinController::uploadLimitAction(int tag) {
  view_.display.upload.selectedTag = tag;
  storeBool(tag != BandLimitControls::kNoLimitTag, "uploadBandLimit");
  changed();
}

void PreferenceWinController::downloadLimitTextFieldAction(const QString& text) {
  storeLimitValue(view_.display.download, QStringLiteral("downloadBandLimitValue"), text);
}

void PreferenceWinController::uploadLimitTextFieldAction(const QString& text) {
  storeLimitValue(view_.display.upload, QStringLiteral("uploadBandLimitValue"), text);
}

void PreferenceWinController::storeLimitValue(BandLimitControls& controls, const QString& key,
                                              const QString& text) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const qint64 type = storageType();
  if (leadingInteger(text) >= lowestBandLimit(type)) {
    defaults.setObject(text, key);
    defaults.synchronize();
    controls.value = text;
    changed();
    return;
  }
  Alerts::show(QStringLiteral("errorDialogTitle"),
               type == kOrvantaStorageType ? QStringLiteral("orvantaBandLimitInputErrorMessage")
                                           : QStringLiteral("morvaneBandLimitInputErrorMessage"),
               QStringLiteral("ok"));
  controls.value = defaults.stringForKey(key);
  changed();
}

}  // namespace kc

// The preferences window's bandwidth limit page.
#include "Alerts.h"
#include "Bundle.h"
#include "IntegerText.h"
#include "PreferenceWinController.h"
#include "Storage.h"
#include "UserDefaults.h"

namespace kc {
namespace {

// Turns the stored flag back into a tag; the two limit actions do the reverse, storing true for
// any tag other than kNoLimitTag.
int tagFor(bool limited) { return limited ? BandLimitControls::kLimitTag : BandLimitControls::kNoLimitTag; }

}  // namespace

// Fills both controls from the stored keys first and applies the backend's restriction last, so
// that it overrides the download state just read. Writes nothing to the defaults.
void PreferenceWinController::updateBandwidthPage() {
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  BandLimitControls& download = view_.display.download;
  BandLimitControls& upload = view_.display.upload;
  download.value = defaults.stringForKey(QStringLiteral("downloadBandLimitValue"));
  upload.value = defaults.stringForKey(QStringLiteral("uploadBandLimitValue"));
  download.selectedTag = tagFor(defaults.boolForKey(QStringLiteral("downloadBandLimit")));
  upload.selectedTag = tagFor(defaults.boolForKey(QStringLiteral("uploadBandLimit")));
  // Set on every run, since an earlier run may have left the download control disabled.
  upload.enabled = download.enabled = true;
  const StorageTraits traits = Storage::traits();
  upload.label = download.label = localized(traits.bandLimitDefaultTextKey);
  if (traits.limitsDownloads) return;
  // This backend limits uploads only: the stored download keys stay as they are.
  download.enabled = false;
  // Changes the shown choice only: a stored downloadBandLimit of true is selected again once the
  // traits allow download limits.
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

// Accepts a text whose integer is at least the backend's lowest limit: with a lowestBandLimit of
// 5, a text read as 5 is stored and one read as 4 is refused with the alert.
void PreferenceWinController::storeLimitValue(BandLimitControls& controls, const QString& key,
                                              const QString& text) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const StorageTraits traits = Storage::traits();
  if (leadingInteger(text) >= traits.lowestBandLimit) {
    // The text is stored as entered, not the integer read from it.
    defaults.setObject(text, key);
    defaults.synchronize();
    controls.value = text;
    changed();
    return;
  }
  Alerts::show(QStringLiteral("errorDialogTitle"), QString::fromLatin1(traits.bandLimitInputErrorKey),
               QStringLiteral("ok"));
  // The refused text was never stored, so the key still gives the previous value to show again.
  controls.value = defaults.stringForKey(key);
  changed();
}

}  // namespace kc

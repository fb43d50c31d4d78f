// Applies a desktop item in a process of its own, so that a test picks the desktop's settings
// store through this program's environment (GSettings chooses its backend, and dconf its bus
// connection, once per process):
//   kc_apply_desktop_item import <item folder>                      as the import window does
//   kc_apply_desktop_item restore <settings folder> <item name>     as a restore run of the test run
//                                                                   (testsupport/TestRuns.h) does
// Prints the item's error text (empty when it succeeded); exits 0 when the item succeeded, 1 when
// it failed, 2 on a wrong call.
#include <cstdio>
#include <cstring>

#include "Dispatch.h"
#include "backup/KCImporterFactory.h"
#include "backup/KCRestoreController.h"
#include "backup/KCRouteFile.h"
#include "backup/testsupport/TestRuns.h"
#include "core/KCSettingType.h"

namespace {

kc::KCContext imported(const QString& itemFolder) {
  const auto importer = kc::KCImporterFactory::importerForSettingType(kc::KCSettingTypeDesktop);
  importer->setBasePath(itemFolder);
  importer->import();
  return importer->context();
}

kc::KCContext restored(const QString& settingsFolder, const QString& itemName) {
  struct : kc::KCRestoreControllerDelegate {
    void didEndRestoreController(kc::KCRestoreController*, const kc::KCResultRows& info) override {
      rows = info;
    }
    kc::KCResultRows rows;
  } recorder;
  const auto controller =
      std::make_shared<kc::KCRestoreController>(kc::testing::manualTestRun(settingsFolder));
  controller->setDelegate(&recorder);
  controller->setActivateApplication([] {});
  controller->setRouteJSONObject(kc::KCRouteFile::Route{{"desktop", {itemName}}});
  controller->start();
  kc::Dispatch::waitForGlobalQueue();
  return recorder.rows.size() == 1 ? recorder.rows[0].context : kc::KCContext();
}

}  // namespace

int main(int argc, char** argv) {
  const bool importing = argc == 3 && std::strcmp(argv[1], "import") == 0;
  const bool restoring = argc == 4 && std::strcmp(argv[1], "restore") == 0;
  if (!importing && !restoring) {
    std::fprintf(stderr, "usage: %s import <item folder> | restore <settings folder> <item name>\n", argv[0]);
    return 2;
  }
  const kc::KCContext context =
      importing ? imported(QString::fromLocal8Bit(argv[2]))
                : restored(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  std::fputs(qUtf8Printable(context.errorString()), stdout);
  return context.resultType() == kc::KCResultTypeSuccess ? 0 : 1;
}

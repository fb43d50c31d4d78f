// Imports the desktop item in the folder given, as the import window does, in a process of its
// own: the desktop's settings store (its backend, its bus connection) is chosen once per process,
// so a test picks it through this program's environment.
//   kc_import_desktop_item <item folder>
// Prints the item's result text (empty when it succeeded); exits 0 when the item succeeded, 1 when
// it failed, 2 on a wrong call.
#include <cstdio>

#include "backup/KCImporterFactory.h"
#include "core/KCSettingType.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <item folder>\n", argv[0]);
    return 2;
  }
  const auto importer = kc::KCImporterFactory::importerForSettingType(kc::KCSettingTypeDesktop);
  importer->setBasePath(QString::fromLocal8Bit(argv[1]));
  const bool failed = importer->import().has_value();
  std::fputs(qUtf8Printable(importer->context().errorString()), stdout);
  return failed ? 1 : 0;
}

#include "adapters/KCArchiver.h"

#include <minizip/unzip.h>

#include "zip/ZipArchive.h"

namespace kc::KCArchiver {

unsigned long UnzipCountOfFiles(const ZipArchive& archive) {
  void* handle = archive.unzFileHandle();
  if (!handle) return 0;
  unz_global_info info{};
  if (unzGetGlobalInfo(handle, &info) != UNZ_OK) return 0;
  return info.number_entry;
}

}  // namespace kc::KCArchiver

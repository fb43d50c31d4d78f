// Makes the report writer of a setting type: one for each type that has an exporter (0, 2, 3, 4,
// 6, 7, 8, 9, 10, 11, 13, 14), null for any other type (1, 5 and 12 are zipped data folders with
// no report). The table from type to class name is built once per process and the class is
// found by its name.
//
// Thread safety: callable from any thread.
#pragma once

#include <memory>

#include "backup/KCHTMLWriter.h"
#include "core/KCSettingType.h"

namespace kc {

class KCHTMLWriterFactory {
 public:
  static std::unique_ptr<KCHTMLWriter> htmlWriterForSettingType(KCSettingType type);
  static std::unique_ptr<KCHTMLWriter> backupHtmlWriter();
  static std::unique_ptr<KCHTMLWriter> restoreHtmlWriter();
};

}  // namespace kc

// What a properties window shows of one cloud item, as the texts of the moment it was opened:
// its icon (an image name), name, kind, place (the cloud path without its last component), size
// ("--" for a folder, else the human-readable size) and modification date (human-readable, local
// time).
//
// Thread safety: of() on the main thread, like the item it reads; the struct is a plain value.
#pragma once

#include <QString>

namespace kc {

class FileItem;

struct PropertyFields {
  QString icon;
  QString name;
  QString kind;
  QString place;
  QString size;
  QString modDate;

  static PropertyFields of(const FileItem& item);

  bool operator==(const PropertyFields&) const = default;
};

}  // namespace kc

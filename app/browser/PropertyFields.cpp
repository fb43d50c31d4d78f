/*
 * Reads the item once into plain strings and hands them back by value, so what a window shows no
 * longer depends on it.
 */
#include "PropertyFields.h"

#include "DateText.h"
#include "FileItem.h"
#include "SizeText.h"

namespace kc {

PropertyFields PropertyFields::of(const FileItem& item) {
  return {.icon = item.icon(),
          .name = item.name(),
          .kind = item.kind(),
          .place = item.place(),
          .size = item.isDirectory() ? QStringLiteral("--") : Util::humanReadableSize(item.size()),
          .modDate = Util::humanReadable(item.modDate())};
}

}  // namespace kc

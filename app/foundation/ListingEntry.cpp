/*
 * Builds the dictionary form of a listing item; diskPath and isSpecial stay out, so entries
 * differing only there give equal maps.
 */
#include "ListingEntry.h"

namespace kc {

QVariantMap ListingEntry::toVariantMap() const {
  QVariantMap map{{QStringLiteral("path"), path},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("isDirectory"), isDirectory},
                  {QStringLiteral("href"), href},
                  {QStringLiteral("size"), size}};
  if (modDate.isValid()) map.insert(QStringLiteral("modDate"), modDate);
  return map;
}

}  // namespace kc

/*
 * Compares cloud entries by value and carries them to and from a QVariantMap. Fields that may be
 * unset are left out of the map when they are, and reading takes a missing key as unset, so the
 * two conversions mirror each other. A thumbnail is itself an entry, so all three operations
 * recurse into it. A new field has to be added to all of them.
 */
#include "CloudEntry.h"

namespace kc {
namespace {

// An invalid date leaves no key, and reading a missing key gives an invalid date again.
void putDate(QVariantMap& record, const char* key, const QDateTime& date) {
  if (date.isValid()) record.insert(QLatin1String(key), date);
}

}  // namespace

bool CloudEntry::operator==(const CloudEntry& other) const {
  // Thumbnails are compared by content and not by pointer, so an entry read back from a map can
  // equal its source. One with a thumbnail never equals one without.
  const bool sameThumbnail =
      (!thumbnail && !other.thumbnail) || (thumbnail && other.thumbnail && *thumbnail == *other.thumbnail);
  return sameThumbnail && path == other.path && name == other.name && isDirectory == other.isDirectory &&
         kind == other.kind && modDate == other.modDate && size == other.size && href == other.href &&
         fileNumber == other.fileNumber && upOKFlag == other.upOKFlag && delDate == other.delDate &&
         modDateAlt == other.modDateAlt;
}

QVariantMap CloudEntry::toVariantMap() const {
  QVariantMap record{{QStringLiteral("path"), path},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("isDirectory"), isDirectory},
                     {QStringLiteral("kind"), kind},
                     {QStringLiteral("size"), size},
                     {QStringLiteral("href"), href}};
  putDate(record, "modDate", modDate);
  putDate(record, "delDate", delDate);
  putDate(record, "modDateAlt", modDateAlt);
  // Written only when set, so that 0 and "no number" stay different.
  if (fileNumber) record.insert(QStringLiteral("fileNumber"), *fileNumber);
  if (upOKFlag) record.insert(QStringLiteral("upOKFlag"), *upOKFlag);
  if (thumbnail) record.insert(QStringLiteral("thumbnail"), thumbnail->toVariantMap());
  return record;
}

// Does not fail on a missing key: texts come out empty, flags false and the size 0.
CloudEntry CloudEntry::fromVariantMap(const QVariantMap& record) {
  CloudEntry entry;
  entry.path = record.value(QStringLiteral("path")).toString();
  entry.name = record.value(QStringLiteral("name")).toString();
  entry.isDirectory = record.value(QStringLiteral("isDirectory")).toBool();
  entry.kind = record.value(QStringLiteral("kind")).toString();
  entry.modDate = record.value(QStringLiteral("modDate")).toDateTime();
  entry.size = record.value(QStringLiteral("size")).toULongLong();
  entry.href = record.value(QStringLiteral("href")).toString();
  // The key is checked first, because converting a missing value would give a number of 0 where
  // none was set.
  if (record.contains(QStringLiteral("fileNumber")))
    entry.fileNumber = record.value(QStringLiteral("fileNumber")).toULongLong();
  if (record.contains(QStringLiteral("upOKFlag")))
    entry.upOKFlag = record.value(QStringLiteral("upOKFlag")).toInt();
  entry.delDate = record.value(QStringLiteral("delDate")).toDateTime();
  entry.modDateAlt = record.value(QStringLiteral("modDateAlt")).toDateTime();
  const QVariant thumbnail = record.value(QStringLiteral("thumbnail"));
  // Builds a new object, so the result shares no thumbnail with the entry the map was made from.
  if (thumbnail.isValid())
    entry.thumbnail = std::make_shared<const CloudEntry>(fromVariantMap(thumbnail.toMap()));
  return entry;
}

}  // namespace kc

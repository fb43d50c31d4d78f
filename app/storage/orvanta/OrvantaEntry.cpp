#include "OrvantaEntry.h"

#include <cstring>

#include "Bundle.h"
#include "OrvantaPath.h"

namespace kc::OrvantaEntry {
namespace {

constexpr int32_t kFolderType = 1;

QDateTime dateOf(int32_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

}  // namespace

QString wideTextAt(const void* record, std::size_t offset) {
  // The field may sit unaligned in its packed record, so it is copied out rather than read in place.
  char16_t units[kWideFieldUnits];
  std::memcpy(units, static_cast<const char*>(record) + offset, sizeof units);
  // The field is zero after its text, so a unit past a NUL means the text holds a NUL: it is kept,
  // so that such a name is refused as it is rather than read as the shorter name before it.
  qsizetype length = kWideFieldUnits;
  while (length > 0 && units[length - 1] == 0) --length;
  return QString::fromUtf16(units, length);
}

QString kind(const QString& name, bool isDirectory) {
  const Bundle& bundle = Bundle::mainBundle();
  if (isDirectory) return bundle.localizedString(QStringLiteral("folderType"));
  const QString extension = OrvantaPath::extension(name);
  if (extension.isEmpty()) return bundle.localizedString(QStringLiteral("generalFileType"));
  return extension.toUpper() + QLatin1Char(' ') + bundle.localizedString(QStringLiteral("fileType"));
}

namespace {

// The fields a folder entry and a trash entry share.
template <typename Item>
CloudEntry fromItem(const Item& item) {
  CloudEntry entry;
  entry.name = wideTextAt(&item, offsetof(Item, name));
  entry.isDirectory = item.type == kFolderType;
  entry.kind = kind(entry.name, entry.isDirectory);
  entry.modDate = dateOf(int32_t(item.modify_tm));
  entry.size = item.size;
  entry.fileNumber = quint64(item.usr_fileno);  // by value: the packed field may be unaligned
  entry.upOKFlag = item.up_ok_flag;
  return entry;
}

}  // namespace

CloudEntry fromFolderEntry(const UDM_FILEINFO_ITEM_NEW& item, const QString& folderPath) {
  CloudEntry entry = fromItem(item);
  entry.path = OrvantaPath::join(folderPath, entry.name);
  return entry;
}

CloudEntry fromTrashEntry(const UDM_FILEINFO_ITEM_DEL& item) {
  CloudEntry entry = fromItem(item);
  entry.href = wideTextAt(&item, offsetof(UDM_FILEINFO_ITEM_DEL, full_path));
  entry.delDate = dateOf(item.delete_tm);
  return entry;
}

}  // namespace kc::OrvantaEntry

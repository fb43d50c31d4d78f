/*
 * Turns one item of a parsed listing into a cloud entry. The name is cut from the item's
 * reference, and an item without a name or outside the listed folder is dropped before the other
 * fields are filled in. The rest comes from the item's own fields and the bundle's localized
 * words. References are compared without trailing slashes, so a folder listed as "/a/b/" is named
 * "b".
 */
#include "MorvaneEntries.h"

#include <QFileInfo>
#include <algorithm>

#include "AppLog.h"
#include "Bundle.h"
#include "DateText.h"
#include "StringUtil.h"

namespace kc::MorvaneEntries {
namespace {

QString textOf(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// "/" becomes empty, which lets the root folder equal the empty parent of "/a" in isChildOf.
QString withoutTrailingSlashes(QString href) {
  while (href.endsWith(QLatin1Char('/'))) href.chop(1);
  return href;
}

QString lastComponentOf(const QString& href) {
  const QString item = withoutTrailingSlashes(href);
  // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole text is the name.
  return item.mid(item.lastIndexOf(QLatin1Char('/')) + 1);
}

// Whether the item's reference names a child of the listed folder.
bool isChildOf(const QString& href, const QString& folder) {
  const QString item = withoutTrailingSlashes(href);
  const QString parent = item.left(std::max<qsizetype>(item.lastIndexOf(QLatin1Char('/')), 0));
  return parent.normalized(QString::NormalizationForm_C) ==
         withoutTrailingSlashes(folder).normalized(QString::NormalizationForm_C);
}

QString kindOf(const QString& name, bool isDirectory) {
  const Bundle& bundle = Bundle::mainBundle();
  if (isDirectory) return bundle.localizedString(QStringLiteral("folderType"));
  // suffix() is the part after the last dot: "a.tar.gz" gives "GZ" before the file kind.
  const QString extension = QFileInfo(name).suffix();
  if (extension.isEmpty()) return bundle.localizedString(QStringLiteral("generalFileType"));
  return QStringLiteral("%1 %2").arg(extension.toUpper(), bundle.localizedString(QStringLiteral("fileType")));
}

}  // namespace

std::optional<CloudEntry> entryOf(const kcsmv_result_item_t& item, const std::optional<QString>& folder) {
  CloudEntry entry;
  entry.href = textOf(item.href);
  entry.name = lastComponentOf(entry.href);
  if (entry.name.isEmpty()) return std::nullopt;
  if (folder && !isChildOf(entry.href, *folder)) {
    KC_LOG("", "Skipped:listed outside its folder[folder=%s][href=%s]", qUtf8Printable(*folder),
           qUtf8Printable(entry.href));
    return std::nullopt;
  }
  entry.isDirectory = textOf(item.content_type) == QLatin1String(kFolderContentType);
  entry.kind = kindOf(entry.name, entry.isDirectory);
  entry.modDate = Date::date(textOf(item.date_time));
  // Without a delete time delDate keeps its default.
  if (item.delete_time) entry.delDate = Date::date(textOf(item.delete_time));
  entry.size = item.actual_size;
  if (folder) entry.path = Util::childPath(*folder, entry.name);
  return entry;
}

}  // namespace kc::MorvaneEntries

#include "backup/KCBrowserBookmarkHTMLWriter.h"

#include "adapters/KCDictionaryExtensions.h"

namespace kc {

using KCExtensions::stringForKey;

KCBrowserBookmarkHTMLWriter::KCBrowserBookmarkHTMLWriter() {
  setTemplateName(QString::fromLatin1(kKCHTMLTemplateTree));
}

bool KCBrowserBookmarkHTMLWriter::buildHTML() {
  if (!containsPayloadKey(QStringLiteral("bookmarks"))) return false;
  setPageHeading("KCSettingTypeBrowserBookmark");
  replaceString(bookmarksStringOfChildren(object().value(QStringLiteral("bookmarks")).toList()),
                QStringLiteral("{$children}"));
  return KCHTMLWriter::buildHTML();
}

QString KCBrowserBookmarkHTMLWriter::bookmarksStringOfChildren(const QVariantList& nodes) {
  QString text = QStringLiteral("<ul>\n");
  for (const QVariant& value : nodes) {
    const QVariantMap node = value.toMap();
    const QString type = stringForKey(node, QStringLiteral("type")).toString();
    const QString title = escaped(stringForKey(node, QStringLiteral("title")));
    if (type == QLatin1String("url")) {
      text += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n")
                  .arg(escaped(stringForKey(node, QStringLiteral("url"))), title);
    } else if (type == QLatin1String("folder")) {
      text += QStringLiteral("<li><b>%1</b></li>\n<ul>\n").arg(title);
      if (node.contains(QStringLiteral("children")))
        text += bookmarksStringOfChildren(node.value(QStringLiteral("children")).toList());
      text += QStringLiteral("</ul>\n");
    }
  }
  return text + QStringLiteral("</ul>\n");
}

}  // namespace kc

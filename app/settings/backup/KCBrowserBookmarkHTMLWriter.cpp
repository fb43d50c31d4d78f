#include "backup/KCBrowserBookmarkHTMLWriter.h"

#include <QRegularExpression>

#include "adapters/KCDictionaryExtensions.h"

namespace kc {
namespace {

// The page is uploaded and opened in a browser elsewhere: an address of any other scheme
// ("javascript:", "data:"...) could run there, so it is shown as text.
bool isLinkable(const QString& url) {
  static const QRegularExpression scheme(QStringLiteral("^(https?|ftp|file):"),
                                         QRegularExpression::CaseInsensitiveOption);
  return scheme.match(url).hasMatch();
}

}  // namespace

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
      const QString url = stringForKey(node, QStringLiteral("url")).toString();
      text += (isLinkable(url) ? QStringLiteral("<li><a href=\"%1\">%2</a></li>\n")
                               : QStringLiteral("<li>%2 (%1)</li>\n"))
                  .arg(escaped(url), title);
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

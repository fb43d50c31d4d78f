#include "RedirectPage.h"

#include <QFile>

#include "FileManagerUtil.h"
#include "Paths.h"
#include "html/GTMNSStringHTMLAdditions.h"

namespace kc::RedirectPage {

QString fill(const QString& pageTemplate, const QMap<QString, QString>& values) {
  QString page;
  page.reserve(pageTemplate.size());
  qsizetype position = 0;
  while (position < pageTemplate.size()) {
    const qsizetype marker = pageTemplate.indexOf(u'$', position);
    if (marker < 0) break;
    page += QStringView(pageTemplate).mid(position, marker - position);
    // The longest placeholder that starts here, so that one name extending another is not cut.
    auto match = values.cend();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      if (QStringView(pageTemplate).mid(marker).startsWith(it.key()) &&
          (match == values.cend() || it.key().size() > match.key().size()))
        match = it;
    if (match == values.cend()) {
      page += u'$';
      position = marker + 1;
    } else {
      page += GTMNSStringHTMLAdditions::gtm_stringByEscapingForHTML(match.value());
      position = marker + match.key().size();
    }
  }
  page += QStringView(pageTemplate).mid(position);
  return page;
}

QString write(const QString& page, QString& failure) {
  const QString base = Util::temporaryFile();
  if (base.isEmpty()) {
    failure = QStringLiteral("no temporary folder");
    return {};
  }
  const QString path = base + QStringLiteral(".html");
  QFile partial(base + QStringLiteral(".part"));
  const QByteArray bytes = page.toUtf8();
  if (!Paths::openPrivateFile(partial, QIODevice::WriteOnly) || partial.write(bytes) != bytes.size() ||
      !partial.flush()) {
    failure = partial.errorString();
    partial.remove();
    return {};
  }
  partial.close();
  if (!partial.rename(path)) {
    failure = partial.errorString();
    partial.remove();
    return {};
  }
  return path;
}

}  // namespace kc::RedirectPage

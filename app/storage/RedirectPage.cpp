/*
 * Builds a form page from a template and stores it where a browser can open it. fill() escapes the
 * values before the template engine inserts them; write() goes through a ".part" file that is
 * renamed once complete.
 */
#include "RedirectPage.h"

#include <QFile>

#include "FileManagerUtil.h"
#include "Paths.h"
#include "html/GTMNSStringHTMLAdditions.h"
#include "html/HtmlTemplate.h"

namespace kc::RedirectPage {

QString fill(const QString& pageTemplate, const QMap<QString, QString>& values) {
  QMap<QString, QString> escaped;
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    escaped.insert(it.key(), GTMNSStringHTMLAdditions::gtm_stringByEscapingForHTML(it.value()));
  return HtmlTemplate::fill(pageTemplate, escaped);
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
  // The flush brings buffered bytes to the system, so a full disk shows here and not after the
  // rename.
  if (!Paths::openPrivateFile(partial, QIODevice::WriteOnly) || partial.write(bytes) != bytes.size() ||
      !partial.flush()) {
    failure = partial.errorString();
    partial.remove();
    return {};
  }
  partial.close();
  // Both names share a folder, so the page appears whole or not at all.
  if (!partial.rename(path)) {
    failure = partial.errorString();
    partial.remove();
    return {};
  }
  return path;
}

}  // namespace kc::RedirectPage

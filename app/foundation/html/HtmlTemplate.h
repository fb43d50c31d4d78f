// Filling an HTML page template: each placeholder named in `values` (keys such as "$sentence")
// is replaced by its value as given, markup included. The template is read once from start to
// end, so a value that holds a placeholder's name stays as written, and where two names start at
// the same place the longer wins. Placeholders without a value are left as they stand; a value
// that is text and not markup is the caller's to escape.
//
// Thread safety: stateless; any thread.
#pragma once

#include <QMap>
#include <QString>

namespace kc::HtmlTemplate {

QString fill(const QString& pageTemplate, const QMap<QString, QString>& values);

}  // namespace kc::HtmlTemplate

// The web form page that opens a view of the account's web site in the user's browser: the
// bundle template "redirect.html" with its placeholders ("$action", "$ussite_email", ...)
// replaced by values. Stateless; thread-safe.
#pragma once

#include <QMap>
#include <QString>

namespace kc::RedirectPage {

// The template with every occurrence of each placeholder named in `values` (keys such as
// "$ussite_email") replaced by the value, HTML-escaped. The template is read once from start to
// end, so a value that holds a placeholder's name or markup stays text. Placeholders without a
// value are left as they stand.
QString fill(const QString& pageTemplate, const QMap<QString, QString>& values);

// Writes the page in UTF-8 to a new ".html" file of the application's temporary folder,
// readable by the user only, complete before it appears under its name. The file's path, or an
// empty text (with the reason in `failure`) when it cannot be written.
QString write(const QString& page, QString& failure);

}  // namespace kc::RedirectPage

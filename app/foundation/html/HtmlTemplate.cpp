/*
 * Copies the template piece by piece, stopping at each "$" to look for a key that starts there; a
 * key beginning with another character is therefore not found.
 */
#include "HtmlTemplate.h"

namespace kc::HtmlTemplate {

QString fill(const QString& pageTemplate, const QMap<QString, QString>& values) {
  QString page;
  page.reserve(pageTemplate.size());
  qsizetype position = 0;
  while (position < pageTemplate.size()) {
    const qsizetype marker = pageTemplate.indexOf(u'$', position);
    if (marker < 0) break;
    page += QStringView(pageTemplate).mid(position, marker - position);
    // cend() means no key has matched yet. With keys "$a" and "$ab", the text "$abc" takes the
    // value of "$ab" and goes on at "c".
    auto match = values.cend();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      if (QStringView(pageTemplate).mid(marker).startsWith(it.key()) &&
          (match == values.cend() || it.key().size() > match.key().size()))
        match = it;
    if (match == values.cend()) {
      page += u'$';
      position = marker + 1;
    } else {
      page += match.value();
      position = marker + match.key().size();
    }
  }
  page += QStringView(pageTemplate).mid(position);
  return page;
}

}  // namespace kc::HtmlTemplate

// The status line and header fields of an HTTP response.
#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

namespace kc {

struct HttpResponse {
  int statusCode = 0;
  // The address that answered: the last one when redirects were followed.
  QUrl url;
  // Field names as the server spelled them; repeated fields joined with ", ".
  QMap<QString, QString> allHeaderFields;

  // Field names compare without regard to case; "" when the field is missing.
  QString valueForHeaderField(const QString& name) const;
  // Adds a field, or appends ", value" when a field of that name is there already.
  void addHeaderField(const QString& name, const QString& value);
};

}  // namespace kc

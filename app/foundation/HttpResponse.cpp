/*
 * Both methods go through one linear search, so reading and merging agree on which stored field a
 * name means.
 */
#include "HttpResponse.h"

namespace kc {

namespace {

// QMap orders its keys case-sensitively, so find() would miss "content-type" when "Content-Type"
// is stored.
QMap<QString, QString>::const_iterator findField(const QMap<QString, QString>& fields, const QString& name) {
  for (auto it = fields.cbegin(); it != fields.cend(); ++it)
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it;
  return fields.cend();
}

}  // namespace

QString HttpResponse::valueForHeaderField(const QString& name) const {
  const auto it = findField(allHeaderFields, name);
  return it == allHeaderFields.cend() ? QString() : it.value();
}

void HttpResponse::addHeaderField(const QString& name, const QString& value) {
  const auto it = findField(allHeaderFields, name);
  // The first spelling stays the key.
  if (it == allHeaderFields.cend())
    allHeaderFields.insert(name, value);
  else
    allHeaderFields[it.key()] += QStringLiteral(", ") + value;
}

}  // namespace kc

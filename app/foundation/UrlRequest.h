// One HTTP request as HttpConnection sends it.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QUrl>

namespace kc {

struct UrlRequest {
  QUrl url;
  QByteArray httpMethod = "GET";
  // Sent as given, one "Name: value" line each.
  QMap<QByteArray, QByteArray> headerFields;
  QByteArray httpBody;

  void setValue(const QByteArray& value, const QByteArray& field) { headerFields.insert(field, value); }
};

}  // namespace kc

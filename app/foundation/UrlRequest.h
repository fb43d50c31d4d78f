// One HTTP request as HttpConnection sends it.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QUrl>
#include <functional>
#include <optional>

#include "Error.h"

namespace kc {

struct UrlRequest {
  QUrl url;
  QByteArray httpMethod = "GET";
  // Sent as given, one "Name: value" line each.
  QMap<QByteArray, QByteArray> headerFields;
  QByteArray httpBody;
  // Whether a redirect may take the request on to the given absolute address; called on the
  // request's own thread for every redirect. Empty: any HTTP or HTTPS redirect is followed (a
  // request with account fields still stays within its site, RedirectPolicy.h).
  std::function<bool(const QUrl&)> redirectAllowed;
  // When set, the body of the response that ends the request is handed to it as it arrives, on
  // the request's own thread, and never kept in memory (HttpConnection::data() stays empty). An
  // error it returns ends the request with that error; it is not called again after one.
  std::function<std::optional<Error>(const QByteArray&)> bodySink;

  void setValue(const QByteArray& value, const QByteArray& field) { headerFields.insert(field, value); }
};

}  // namespace kc

// The error record of the application: a domain, a code and a text for people, and where a layer
// needs them, further details keyed by name.
//
// How a failure reaches the caller of storage, sync and settings: as a value returned by the
// call that failed, never as an exception, an out-parameter or a status number.
// - A call with nothing else to give returns std::optional<Error>, empty after success.
// - A call that yields something returns Result<T>: the value, or the Error instead of it.
// - A Storage object runs one operation at a time and is read like one: its operations leave
//   their failure in its error(), which the caller reads before the next operation (a partial
//   listing comes back with it, so the entries gathered and the failure arrive together).
// Exceptions stay inside a subsystem: the settings adapters throw KCException, and the settings
// workers (KCWorker.h) catch it and report it as an Error; nothing throws to a caller of the
// storage, the sync or a settings run.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>
#include <variant>

namespace kc {

struct Error {
  QString domain;
  int code = 0;
  QString description;
  QVariantMap userInfo = {};

  bool operator==(const Error&) const = default;
};

// A value or the Error that stood in its way.
template <typename T>
class Result {
 public:
  Result(T value) : content_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : content_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return content_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  const T& value() const& { return std::get<0>(content_); }
  T& value() & { return std::get<0>(content_); }
  T&& value() && { return std::get<0>(std::move(content_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }

  // The failure; empty when ok().
  std::optional<Error> error() const {
    if (ok()) return std::nullopt;
    return std::get<1>(content_);
  }

 private:
  std::variant<T, Error> content_;
};

}  // namespace kc

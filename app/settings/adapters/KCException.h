// An exception raised inside the settings module: a name for the kind of failure and a reason
// for people. Workers catch it (and any other exception) at their edge and report settings
// error 5 instead; it never leaves the module.
//
// Thread safety: an immutable value.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace kc {

class KCException : public std::exception {
 public:
  KCException(QString name, QString reason)
      : name_(std::move(name)), reason_(std::move(reason)), what_(reason_.toStdString()) {}

  const QString& name() const { return name_; }
  const QString& reason() const { return reason_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  QString name_;
  QString reason_;
  std::string what_;
};

}  // namespace kc

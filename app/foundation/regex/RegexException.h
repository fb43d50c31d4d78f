// An exception of the regular-expression functions: a name (the kind of failure), a reason for
// people and, for ICU errors, details under "RKLICURegex..." keys.
#pragma once

#include <QString>
#include <QVariantMap>
#include <exception>
#include <string>

namespace RegexKitLiteAdditions {

class RegexException : public std::exception {
 public:
  RegexException(QString name, QString reason, QVariantMap userInfo = {});

  const QString& name() const { return _name; }
  const QString& reason() const { return _reason; }
  const QVariantMap& userInfo() const { return _userInfo; }
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _name;
  QString _reason;
  QVariantMap _userInfo;
  std::string _what;
};

}  // namespace RegexKitLiteAdditions

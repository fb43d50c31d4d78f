/*
 * Builds the exception's text once, so that what() can return it without allocating.
 */
#include "regex/RegexException.h"

#include <utility>

namespace RegexKitLiteAdditions {

// _what reads the members, not the parameters, which have been moved from by then.
RegexException::RegexException(QString name, QString reason, QVariantMap userInfo)
    : _name(std::move(name)),
      _reason(std::move(reason)),
      _userInfo(std::move(userInfo)),
      _what((_name + QStringLiteral(": ") + _reason).toStdString()) {}

}  // namespace RegexKitLiteAdditions

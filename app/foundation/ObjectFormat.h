// Texts whose placeholders are "%@", filled in order with the values given, as the window's
// fixed texts ("kestrum cloud - %@", "%@ / %@") are written. A value's own "%@" stays as it is;
// a placeholder without a value is left in place.
//
// Thread safety: a pure function; any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace kc {

QString formatObjects(const QString& format, const QStringList& values);

}  // namespace kc

// Property lists, XML and binary, to and from QVariant.
//
//   boolean <-> bool            integer <-> qlonglong (any integer type when writing)
//   real    <-> double          string  <-> QString
//   data    <-> QByteArray      date    <-> QDateTime (UTC when read; to the millisecond in
//                                           binary lists, to the second in XML ones; from 1933 to
//                                           2069, the 32-bit seconds around 2001 the library holds)
//   array   <-> QVariantList (QStringList when writing)
//   dict    <-> QVariantMap (QVariantHash when writing)
//   uid      -> QVariantMap {"CF$UID": n}, the form XML property lists give it
//
// Thread-safe.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace kc::Plist {

enum class Format { Xml, Binary };

// Reads either format; an invalid QVariant when the bytes are not a property list.
QVariant fromData(const QByteArray& bytes);
QVariant readFile(const QString& path);

// An empty array when the value holds something a property list cannot (an invalid or null
// variant, or a type outside the table above), at any depth.
QByteArray toData(const QVariant& value, Format format);
// Writes atomically (a temporary file renamed over the target); false on failure.
bool writeFile(const QString& path, const QVariant& value, Format format);

}  // namespace kc::Plist

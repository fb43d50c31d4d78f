// Lookups on the dictionaries the adapters read from other applications' files and from JSON,
// where a value may be missing, null, or of an unexpected kind. A null value is an invalid
// QVariant or one holding nullptr (what JSON null and SQL NULL become).
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace kc::KCExtensions {

bool containsKey(const QVariantMap& dictionary, const QString& key);
// The value as it is, whatever its kind, when present and not null; otherwise "".
QVariant stringForKey(const QVariantMap& dictionary, const QString& key);
// "YES" or "NO": a number (or boolean) value gives its truth, a non-empty text is true when it
// is "yes" or "true" in any case; either is inverted with isReverted. A missing or null value, an
// empty text or a value of another kind gives defaultValue, never inverted.
QString boolStringForKey(const QVariantMap& dictionary, const QString& key, bool defaultValue = false,
                         bool isReverted = false);

}  // namespace kc::KCExtensions

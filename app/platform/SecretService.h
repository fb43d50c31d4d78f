// Passwords kept in the desktop's secret service (the keyring), looked up through libsecret by
// a schema name and string attributes. Items of other schemas that carry the same attributes
// match too, as the programs that store them expect.
//
// Thread safety: callable from any thread; a look-up blocks until the service answers (it may
// ask the user to unlock the keyring).
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

namespace kc::SecretService {

// The password of the first matching item; nullopt when no secret service answers or no item
// matches.
std::optional<QByteArray> lookUpPassword(const QString& schemaName, const QMap<QString, QString>& attributes);

}  // namespace kc::SecretService

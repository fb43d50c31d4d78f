// Passwords kept in the desktop's secret service (the keyring), looked up, stored and removed
// through libsecret by a schema name and string attributes.
//
// Thread safety: callable from any thread; a call blocks until the service answers (it may ask
// the user to unlock the keyring).
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

namespace kc::SecretService {

// Which items a look-up may match besides its attributes.
enum class SchemaMatch {
  // Items of any schema that carry the attributes, as the programs that store them expect.
  AnySchema,
  // Only items stored under the named schema.
  NamedSchemaOnly,
};

// The password of the first matching item (when several match, the secret service picks one);
// nullopt when no secret service answers or no item matches.
std::optional<QByteArray> lookUpPassword(const QString& schemaName, const QMap<QString, QString>& attributes,
                                         SchemaMatch match = SchemaMatch::AnySchema);

// Keeps the password in the default keyring under the named schema and the attributes, replacing
// the item stored there with the same ones. False when no secret service answers or it refuses.
bool storePassword(const QString& schemaName, const QMap<QString, QString>& attributes, const QString& label,
                   const QByteArray& password);

// Removes the items of the named schema that carry the attributes. False when no secret service
// answers or an item is left (one in a locked keyring); true also when there was nothing to
// remove.
bool clearPasswords(const QString& schemaName, const QMap<QString, QString>& attributes);

}  // namespace kc::SecretService

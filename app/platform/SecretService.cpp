#include "SecretService.h"

#include <libsecret/secret.h>

#include <QList>

namespace kc::SecretService {

std::optional<QByteArray> lookUpPassword(const QString& schemaName, const QMap<QString, QString>& attributes,
                                         SchemaMatch match) {
  // A schema has room for 32 attributes, the last one ending the list.
  if (attributes.size() > 31) return std::nullopt;
  const QByteArray name = schemaName.toUtf8();
  QList<QByteArray> keys;
  QList<QByteArray> values;
  for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
    keys << it.key().toUtf8();
    values << it.value().toUtf8();
  }

  SecretSchema schema{};
  schema.name = name.constData();
  schema.flags = match == SchemaMatch::AnySchema ? SECRET_SCHEMA_DONT_MATCH_NAME : SECRET_SCHEMA_NONE;
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  for (qsizetype i = 0; i < keys.size(); ++i) {
    schema.attributes[i] = {keys[i].constData(), SECRET_SCHEMA_ATTRIBUTE_STRING};
    g_hash_table_insert(table, const_cast<char*>(keys[i].constData()),
                        const_cast<char*>(values[i].constData()));
  }

  GError* error = nullptr;
  gchar* password = secret_password_lookupv_sync(&schema, table, nullptr, &error);
  g_hash_table_unref(table);
  if (error) g_error_free(error);
  if (!password) return std::nullopt;
  QByteArray result(password);
  secret_password_free(password);
  return result;
}

}  // namespace kc::SecretService

#include "SecretService.h"

#include <libsecret/secret.h>

#include <QList>

namespace kc::SecretService {
namespace {

// A libsecret schema and attribute table made from Qt strings, valid while the object lives.
class Query {
 public:
  Query(const QString& schemaName, const QMap<QString, QString>& attributes, SchemaMatch match)
      : name_(schemaName.toUtf8()), table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    // A schema has room for 32 attributes, the last one ending the list.
    valid_ = attributes.size() <= 31;
    if (!valid_) return;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
      keys_ << it.key().toUtf8();
      values_ << it.value().toUtf8();
    }
    schema_.name = name_.constData();
    schema_.flags = match == SchemaMatch::AnySchema ? SECRET_SCHEMA_DONT_MATCH_NAME : SECRET_SCHEMA_NONE;
    for (qsizetype i = 0; i < keys_.size(); ++i) {
      schema_.attributes[i] = {keys_[i].constData(), SECRET_SCHEMA_ATTRIBUTE_STRING};
      g_hash_table_insert(table_, const_cast<char*>(keys_[i].constData()),
                          const_cast<char*>(values_[i].constData()));
    }
  }
  ~Query() { g_hash_table_unref(table_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  bool valid() const { return valid_; }
  const SecretSchema* schema() const { return &schema_; }
  GHashTable* table() const { return table_; }

 private:
  QByteArray name_;
  QList<QByteArray> keys_;
  QList<QByteArray> values_;
  SecretSchema schema_{};
  GHashTable* table_;
  bool valid_ = false;
};

// True when the call succeeded; the error is freed either way.
bool succeeded(GError* error) {
  if (!error) return true;
  g_error_free(error);
  return false;
}

}  // namespace

std::optional<QByteArray> lookUpPassword(const QString& schemaName, const QMap<QString, QString>& attributes,
                                         SchemaMatch match) {
  const Query query(schemaName, attributes, match);
  if (!query.valid()) return std::nullopt;
  GError* error = nullptr;
  gchar* password = secret_password_lookupv_sync(query.schema(), query.table(), nullptr, &error);
  succeeded(error);
  if (!password) return std::nullopt;
  QByteArray result(password);
  secret_password_free(password);
  return result;
}

bool storePassword(const QString& schemaName, const QMap<QString, QString>& attributes, const QString& label,
                   const QByteArray& password) {
  const Query query(schemaName, attributes, SchemaMatch::NamedSchemaOnly);
  if (!query.valid()) return false;
  GError* error = nullptr;
  const gboolean stored =
      secret_password_storev_sync(query.schema(), query.table(), SECRET_COLLECTION_DEFAULT,
                                  label.toUtf8().constData(), password.constData(), nullptr, &error);
  return succeeded(error) && stored;
}

bool clearPasswords(const QString& schemaName, const QMap<QString, QString>& attributes) {
  const Query query(schemaName, attributes, SchemaMatch::NamedSchemaOnly);
  if (!query.valid()) return false;
  GError* error = nullptr;
  secret_password_clearv_sync(query.schema(), query.table(), nullptr, &error);
  if (!succeeded(error)) return false;
  // A locked keyring hides its items from the removal without an error: look for any left,
  // locked ones included, without asking to unlock them.
  GList* left =
      secret_password_searchv_sync(query.schema(), query.table(), SECRET_SEARCH_ALL, nullptr, &error);
  const bool searched = succeeded(error);
  const bool none = left == nullptr;
  g_list_free_full(left, g_object_unref);
  return searched && none;
}

}  // namespace kc::SecretService

#include "adapters/KCResultSetExtensions.h"

#include "Base64Text.h"
#include "sqlite/FMResultSet.h"

namespace kc::KCExtensions {

QString stringForColumn_(FMResultSet& resultSet, const QString& columnName) {
  const QString text = resultSet.stringForColumn(columnName);
  return text.isNull() ? QStringLiteral("") : text;
}

QString dataStringForColumn(FMResultSet& resultSet, const QString& columnName) {
  if (resultSet.columnIsNull(columnName)) return QStringLiteral("");
  return Base64::base64Encode(resultSet.dataForColumn(columnName));
}

}  // namespace kc::KCExtensions

/*
 * Answers small questions about a database through the connection passed in, keeping no state of
 * its own. The typed look-ups hand firstValue a fallback and a getter for column 0, so they share
 * one path through executeQuery. The schema look-ups query SQLite's own catalogue, and
 * columnExists walks the rows of getTableSchema. validateSQL alone bypasses executeQuery and
 * compiles on the raw handle.
 */
#include "sqlite/FMDatabaseAdditions.h"

#include <sqlite3.h>

#include "sqlite/FMBusyRetry.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMResultSet.h"

namespace FMDatabaseAdditions {
namespace {

// The first column of the first row read by `getter`, or `empty` when there is no row.
template <typename T, typename Getter>
T firstValue(FMDatabase& db, const QString& sql, const QVariantList& arguments, T empty, Getter getter) {
  // A failed query and an empty result both give the fallback, so the caller can't tell them
  // apart, nor from a stored 0.
  std::unique_ptr<FMResultSet> rs = db.executeQuery(sql, arguments);
  if (!rs || !rs->next()) return empty;
  // The value is read before close(), as the getter needs the current row.
  T value = getter(*rs);
  rs->close();
  return value;
}

}  // namespace

QString stringForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments) {
  return firstValue(db, sql, arguments, QString(),
                    [](FMResultSet& rs) { return rs.stringForColumnIndex(0); });
}

int intForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments) {
  return firstValue(db, sql, arguments, 0, [](FMResultSet& rs) { return rs.intForColumnIndex(0); });
}

long longForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments) {
  // The fallback also fixes T: 0L makes it long, while a plain 0 would make it int and narrow the
  // getter's result.
  return firstValue(db, sql, arguments, 0L, [](FMResultSet& rs) { return rs.longForColumnIndex(0); });
}

bool boolForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments) {
  return firstValue(db, sql, arguments, false, [](FMResultSet& rs) { return rs.boolForColumnIndex(0); });
}

double doubleForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments) {
  return firstValue(db, sql, arguments, 0.0, [](FMResultSet& rs) { return rs.doubleForColumnIndex(0); });
}

QByteArray dataForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments) {
  return firstValue(db, sql, arguments, QByteArray(),
                    [](FMResultSet& rs) { return rs.dataForColumnIndex(0); });
}

QDateTime dateForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments) {
  return firstValue(db, sql, arguments, QDateTime(),
                    [](FMResultSet& rs) { return rs.dateForColumnIndex(0); });
}

bool tableExists(FMDatabase& db, const QString& tableName) {
  std::unique_ptr<FMResultSet> rs = db.executeQuery(
      QStringLiteral("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?"),
      QVariantList{tableName.toLower()});
  return rs && rs->next();
}

std::unique_ptr<FMResultSet> getSchema(FMDatabase& db) {
  // Descending type order puts a table's triggers before the table itself and its indexes after
  // it.
  return db.executeQuery(QStringLiteral(
      "SELECT type, name, tbl_name, rootpage, sql FROM (SELECT * FROM sqlite_master UNION ALL SELECT * FROM "
      "sqlite_temp_master) WHERE type != 'meta' AND name NOT LIKE 'sqlite_%' ORDER BY tbl_name, type DESC, "
      "name"));
}

std::unique_ptr<FMResultSet> getTableSchema(FMDatabase& db, const QString& tableName) {
  return db.executeQuery(QStringLiteral("PRAGMA table_info('%1')").arg(tableName));
}

bool columnExists(FMDatabase& db, const QString& columnName, const QString& inTableWithName) {
  const QString wanted = columnName.toLower();
  std::unique_ptr<FMResultSet> rs = getTableSchema(db, inTableWithName.toLower());
  // An unknown table gives no table_info rows, so the answer is false, as for a failed query.
  while (rs && rs->next()) {
    if (rs->stringForColumn(QStringLiteral("name")).toLower() == wanted) return true;
  }
  return false;
}

bool validateSQL(FMDatabase& db, const QString& sql, kc::Error* error) {
  const QByteArray sqlBytes = sql.toUtf8();
  // Made once outside the loop so that all attempts count against the same retry bound.
  FMBusyRetry busy(db.busyRetryTimeout(), db.databasePath());
  for (;;) {
    sqlite3_stmt* pStmt = nullptr;
    // With no tail pointer requested, just the first statement of the text is compiled; "select 1;
    // nonsense" passes.
    const int rc = sqlite3_prepare_v2(db.sqliteHandle(), sqlBytes.constData(), -1, &pStmt, nullptr);
    // Finalized on every pass, before any retry or return; on a failed compile pStmt is null,
    // which SQLite accepts as a no-op.
    sqlite3_finalize(pStmt);
    if (rc == SQLITE_OK) return true;
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && busy.retry("validateSQL", __LINE__)) continue;
    if (error) *error = db.lastError();
    return false;
  }
}

}  // namespace FMDatabaseAdditions

// Single-value queries and schema look-ups on a database: each runs a query, reads the first
// column of its first row and closes the result set. A query that fails or returns no row
// gives 0, false, or a null value.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <memory>

#include "Error.h"

class FMDatabase;
class FMResultSet;

namespace FMDatabaseAdditions {

QString stringForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments = {});
int intForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments = {});
long longForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments = {});
bool boolForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments = {});
double doubleForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments = {});
QByteArray dataForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments = {});
QDateTime dateForQuery(FMDatabase& db, const QString& sql, const QVariantList& arguments = {});

// Whether a table of that name exists, whatever its case.
bool tableExists(FMDatabase& db, const QString& tableName);
// type, name, tbl_name, rootpage and sql of every table, index, view and trigger.
std::unique_ptr<FMResultSet> getSchema(FMDatabase& db);
// The table_info rows of one table.
std::unique_ptr<FMResultSet> getTableSchema(FMDatabase& db, const QString& tableName);
bool columnExists(FMDatabase& db, const QString& columnName, const QString& inTableWithName);
// Prepares the statement without running it; the error in *error when it does not compile.
bool validateSQL(FMDatabase& db, const QString& sql, kc::Error* error);

}  // namespace FMDatabaseAdditions

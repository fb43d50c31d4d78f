/*
 * Walks the rows of a prepared SQLite statement and converts the columns of the current row to Qt
 * and C++ values. next() steps the statement, and the index getters then read the row it stands
 * on, checking the index first. The name getters look the index up in a lower-cased map and hand
 * over to the index getters. Closing drops the statement and the connection together, after which
 * the getters give zeros or null values instead of touching SQLite.
 */
#include "sqlite/FMResultSet.h"

#include <sqlite3.h>

#include <QObject>

#include "AppLog.h"
#include "sqlite/FMBusyRetry.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMStatement.h"

// The constructor is private, so std::make_unique could not reach it; hence the plain new.
std::unique_ptr<FMResultSet> FMResultSet::resultSetWithStatement(std::shared_ptr<FMStatement> statement,
                                                                 std::shared_ptr<FMDatabase> parentDB) {
  return std::unique_ptr<FMResultSet>(new FMResultSet(std::move(statement), std::move(parentDB)));
}

FMResultSet::FMResultSet(std::shared_ptr<FMStatement> statement, std::shared_ptr<FMDatabase> parentDB)
    : _parentDB(std::move(parentDB)), _statement(std::move(statement)) {}

FMResultSet::~FMResultSet() { close(); }

// Can be called again without effect, because both pointers are empty after the first call. The
// statement is reset before the connection reference goes, so SQLite is not left with a half-run
// statement on a connection that may be about to close.
void FMResultSet::close() {
  if (_statement) {
    _statement->reset();
    _statement.reset();
  }
  if (_parentDB) {
    // The parent is told while this set still holds its reference, so the connection lives through
    // the call. By now statement() is already null.
    _parentDB->resultSetDidClose(this);
    _parentDB.reset();
  }
}

// A set that holds a statement must hold a parent too, as the parent is used here without a check;
// close() clears both.
bool FMResultSet::next() {
  if (!_statement || !_statement->statement()) return false;
  const int rc = FMBusyRetry(_parentDB->busyRetryTimeout(), _parentDB->databasePath())
                     .step(_statement->statement(), "next", "rs");
  if (rc == SQLITE_ROW) return true;
  // Running out of rows, or a database still busy or locked after the retries, is not logged here.
  if (rc != SQLITE_DONE && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
    // The message has to be fetched before close(), which resets the statement and lets go of the
    // connection.
    const char* message = sqlite3_errmsg(_parentDB->sqliteHandle());
    if (rc == SQLITE_ERROR || rc == SQLITE_MISUSE)
      KC_LOG("", "Error calling sqlite3_step (%d: %s) rs", rc, message);
    else
      KC_LOG("", "Unknown error calling sqlite3_step (%d: %s) rs", rc, message);
  }
  // The end of the rows and a failure both close the set, so the return value alone does not tell
  // them apart.
  close();
  return false;
}

// Asks the connection for its last result code; it neither steps nor looks ahead. A closed set has
// no parent and gives false.
bool FMResultSet::hasAnotherRow() const { return _parentDB && _parentDB->lastErrorCode() == SQLITE_ROW; }

int FMResultSet::columnCount() const {
  return _statement ? sqlite3_column_count(_statement->statement()) : 0;
}

QString FMResultSet::columnNameForIndex(int columnIdx) const {
  if (!validIndex(columnIdx)) return QString();
  return QString::fromUtf8(sqlite3_column_name(_statement->statement(), columnIdx));
}

// Built on first use and kept for the life of the set. When two names differ only in case or are
// equal, the later column wins: for id, name, ID the key "id" maps to 2.
const QHash<QString, int>& FMResultSet::columnNameToIndexMap() {
  if (!_columnNameToIndexMap) {
    _columnNameToIndexMap.emplace();
    const int count = columnCount();
    for (int i = 0; i < count; ++i) _columnNameToIndexMap->insert(columnNameForIndex(i).toLower(), i);
  }
  return *_columnNameToIndexMap;
}

// The -1 for an unknown name fails validIndex(), so the name getters need no check of their own.
int FMResultSet::columnIndexForName(const QString& columnName) {
  const auto& map = columnNameToIndexMap();
  auto found = map.constFind(columnName.toLower());
  if (found != map.cend()) return found.value();
  KC_LOG("", "Warning: I could not find the column named '%s'.", qUtf8Printable(columnName));
  return -1;
}

bool FMResultSet::validIndex(int columnIdx) const {
  return _statement && columnIdx >= 0 && columnIdx < sqlite3_column_count(_statement->statement());
}

// Treats SQL NULL and a bad index alike, so callers cannot tell a missing column from an empty
// one.
bool FMResultSet::isNullOrOutside(int columnIdx) const {
  return !validIndex(columnIdx) || sqlite3_column_type(_statement->statement(), columnIdx) == SQLITE_NULL;
}

// SQLite converts the stored value, and NULL reads as 0. An integer wider than 32 bits keeps its
// low 32 bits: 4294967297 gives 1.
int FMResultSet::intForColumnIndex(int columnIdx) const {
  return validIndex(columnIdx) ? sqlite3_column_int(_statement->statement(), columnIdx) : 0;
}

long FMResultSet::longForColumnIndex(int columnIdx) const {
  return long(longLongIntForColumnIndex(columnIdx));
}

long long FMResultSet::longLongIntForColumnIndex(int columnIdx) const {
  return validIndex(columnIdx) ? sqlite3_column_int64(_statement->statement(), columnIdx) : 0;
}

// Keeps the 64 bits as they are, so a stored -1 comes back as 18446744073709551615.
unsigned long long FMResultSet::unsignedLongLongIntForColumnIndex(int columnIdx) const {
  return static_cast<unsigned long long>(longLongIntForColumnIndex(columnIdx));
}

// Goes through the int conversion, so a stored 0.5 is cut to 0 and reads as false.
bool FMResultSet::boolForColumnIndex(int columnIdx) const { return intForColumnIndex(columnIdx) != 0; }

double FMResultSet::doubleForColumnIndex(int columnIdx) const {
  return validIndex(columnIdx) ? sqlite3_column_double(_statement->statement(), columnIdx) : 0.0;
}

QByteArray FMResultSet::UTF8StringForColumnIndex(int columnIdx) const {
  if (isNullOrOutside(columnIdx)) return QByteArray();
  sqlite3_stmt* pStmt = _statement->statement();
  // The text is fetched before its size, because this call may convert the value to UTF-8 and
  // sqlite3_column_bytes must count the converted bytes.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(pStmt, columnIdx));
  const int size = sqlite3_column_bytes(pStmt, columnIdx);
  return text ? QByteArray(text, size) : QByteArray("");
}

QString FMResultSet::stringForColumnIndex(int columnIdx) const {
  if (isNullOrOutside(columnIdx)) return QString();
  const QString text = QString::fromUtf8(UTF8StringForColumnIndex(columnIdx));
  // An empty text is still a value, not NULL.
  return text.isNull() ? QStringLiteral("") : text;
}

QByteArray FMResultSet::dataForColumnIndex(int columnIdx) const {
  QByteArray data = dataNoCopyForColumnIndex(columnIdx);
  // Returning before detach() keeps NULL distinct from an empty blob.
  if (data.isNull()) return data;
  // Forces a deep copy, so the result outlives the next step.
  data.detach();
  return data;
}

QByteArray FMResultSet::dataNoCopyForColumnIndex(int columnIdx) const {
  if (isNullOrOutside(columnIdx)) return QByteArray();
  sqlite3_stmt* pStmt = _statement->statement();
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(pStmt, columnIdx));
  const int size = sqlite3_column_bytes(pStmt, columnIdx);
  // SQLite gives a null pointer for a zero-length blob; it becomes an empty array that is not
  // null.
  return bytes ? QByteArray::fromRawData(bytes, size) : QByteArray("");
}

QDateTime FMResultSet::dateForColumnIndex(int columnIdx) const {
  if (isNullOrOutside(columnIdx)) return QDateTime();
  if (_parentDB && _parentDB->hasDateFormatter())
    return _parentDB->dateFromString(stringForColumnIndex(columnIdx));
  // Without a date formatter the column is a number of seconds since 1970 in UTC, fractions
  // included: 1.5 becomes 1500 ms.
  return QDateTime::fromMSecsSinceEpoch(qint64(doubleForColumnIndex(columnIdx) * 1000.0), Qt::UTC);
}

QVariant FMResultSet::objectForColumnIndex(int columnIdx) const {
  if (isNullOrOutside(columnIdx)) return QVariant::fromValue(nullptr);
  // The type is that of the value in this row, so one column may give different variant types on
  // different rows. It is read before any getter runs, since a conversion leaves it undefined.
  switch (sqlite3_column_type(_statement->statement(), columnIdx)) {
    case SQLITE_INTEGER:
      return QVariant(qlonglong(longLongIntForColumnIndex(columnIdx)));
    case SQLITE_FLOAT:
      return QVariant(doubleForColumnIndex(columnIdx));
    case SQLITE_BLOB:
      return QVariant(dataForColumnIndex(columnIdx));
    default:
      return QVariant(stringForColumnIndex(columnIdx));
  }
}

bool FMResultSet::columnIndexIsNull(int columnIdx) const { return isNullOrOutside(columnIdx); }

int FMResultSet::intForColumn(const QString& columnName) {
  return intForColumnIndex(columnIndexForName(columnName));
}
long FMResultSet::longForColumn(const QString& columnName) {
  return longForColumnIndex(columnIndexForName(columnName));
}
long long FMResultSet::longLongIntForColumn(const QString& columnName) {
  return longLongIntForColumnIndex(columnIndexForName(columnName));
}
unsigned long long FMResultSet::unsignedLongLongIntForColumn(const QString& columnName) {
  return unsignedLongLongIntForColumnIndex(columnIndexForName(columnName));
}
bool FMResultSet::boolForColumn(const QString& columnName) {
  return boolForColumnIndex(columnIndexForName(columnName));
}
double FMResultSet::doubleForColumn(const QString& columnName) {
  return doubleForColumnIndex(columnIndexForName(columnName));
}
QString FMResultSet::stringForColumn(const QString& columnName) {
  return stringForColumnIndex(columnIndexForName(columnName));
}
QByteArray FMResultSet::UTF8StringForColumnName(const QString& columnName) {
  return UTF8StringForColumnIndex(columnIndexForName(columnName));
}
QByteArray FMResultSet::dataForColumn(const QString& columnName) {
  return dataForColumnIndex(columnIndexForName(columnName));
}
QByteArray FMResultSet::dataNoCopyForColumn(const QString& columnName) {
  return dataNoCopyForColumnIndex(columnIndexForName(columnName));
}
QDateTime FMResultSet::dateForColumn(const QString& columnName) {
  return dateForColumnIndex(columnIndexForName(columnName));
}
QVariant FMResultSet::objectForColumnName(const QString& columnName) {
  return objectForColumnIndex(columnIndexForName(columnName));
}
// An unknown name counts as null.
bool FMResultSet::columnIsNull(const QString& columnName) {
  return columnIndexIsNull(columnIndexForName(columnName));
}

bool FMResultSet::hasRowData() const {
  // The data count is 0 while no row is current, even though the statement has columns;
  // columnCount() could not show that.
  if (_statement && sqlite3_data_count(_statement->statement()) > 0) return true;
  KC_LOG("", "Warning: There seem to be no columns in this set.");
  return false;
}

std::optional<QVariantMap> FMResultSet::resultDictionary() const {
  if (!hasRowData()) return std::nullopt;
  QVariantMap row;
  const int columns = columnCount();
  // Keys keep their case, so columns id and ID give two entries here but one in resultDict().
  for (int i = 0; i < columns; ++i) row.insert(columnNameForIndex(i), objectForColumnIndex(i));
  return row;
}

std::optional<QVariantMap> FMResultSet::resultDict() {
  if (!hasRowData()) return std::nullopt;
  QVariantMap row;
  const auto& map = columnNameToIndexMap();
  for (auto it = map.cbegin(); it != map.cend(); ++it) row.insert(it.key(), objectForColumnIndex(it.value()));
  return row;
}

void FMResultSet::kvcMagic(QObject& object) const {
  const int columns = columnCount();
  for (int i = 0; i < columns; ++i) {
    const QString value = stringForColumnIndex(i);
    // Numbers are set as text too. A NULL column is skipped and leaves the property as it was.
    if (!value.isNull()) object.setProperty(columnNameForIndex(i).toUtf8().constData(), value);
  }
}

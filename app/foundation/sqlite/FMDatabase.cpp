/*
 * Wraps one SQLite connection: it opens and closes it, prepares and binds statements, and builds
 * queries, updates, transactions and save points on top. Queries and updates both pass through
 * prepareStatement, which raises _isExecutingStatement; the caller lowers it after success, and a
 * second execution is refused while it is up. A query returns a result set that shares ownership
 * of the database, while the database tracks it by raw pointer, so the object has to live in a
 * shared_ptr. When caching is on, prepared statements are kept by their SQL text and reused if
 * nobody else holds them.
 */
#include "sqlite/FMDatabase.h"

#include <sqlite3.h>

#include <QLocale>
#include <QTimeZone>
#include <atomic>

#include "AppLog.h"
#include "sqlite/FMBusyRetry.h"
#include "sqlite/FMResultSet.h"
#include "sqlite/FMStatement.h"

namespace {

const QString kErrorDomain = QStringLiteral("FMDatabase");

bool isBusy(int result) { return result == SQLITE_BUSY || result == SQLITE_LOCKED; }

QString pointerText(const void* pointer) { return QString::asprintf("%p", pointer); }

// Save-point names only need to be unique on their own connection.
std::atomic<long> savePointIdx{0};

}  // namespace

// Written in UTC and with a fixed locale, so the stored text does not depend on the time zone or
// language of the machine.
QString FMDateFormatter::stringFromDate(const QDateTime& date) const {
  return QLocale(QStringLiteral("en_US")).toString(date.toUTC(), _format);
}

QDateTime FMDateFormatter::dateFromString(const QString& text) const {
  QDateTime date = QLocale(QStringLiteral("en_US")).toDateTime(text, _format);
  // Parsed text without a zone comes out as local time. Setting the zone keeps the clock reading
  // and only relabels it, so "10:00" means 10:00 UTC, matching what stringFromDate wrote.
  if (date.isValid()) date.setTimeZone(QTimeZone::utc());
  return date;
}

// Shared ownership from the start is required: runQuery calls shared_from_this, which fails on an
// object that no shared_ptr owns.
std::shared_ptr<FMDatabase> FMDatabase::databaseWithPath(const QString& path) {
  return std::shared_ptr<FMDatabase>(new FMDatabase(path));
}

FMDatabase::FMDatabase(QString path) : _databasePath(std::move(path)) {
  if (!isSQLiteThreadSafe()) KC_LOG("", "The FMDatabase needs a thread-safe SQLite build.");
}

// No shared owner is left at this point, so the weak pointer that close tries to lock gives null
// and the object is not revived.
FMDatabase::~FMDatabase() { close(); }

QString FMDatabase::description() const { return QStringLiteral("<FMDatabase: %1>").arg(pointerText(this)); }

QString FMDatabase::sqliteLibVersion() { return QString::fromUtf8(sqlite3_libversion()); }

bool FMDatabase::isSQLiteThreadSafe() { return sqlite3_threadsafe() != 0; }

FMDateFormatter FMDatabase::storeableDateFormat(const QString& format) { return FMDateFormatter(format); }

// Without a date format the answer is an invalid date, and stringFromDate likewise gives a null
// string; bindObject then stores dates as numbers.
QDateTime FMDatabase::dateFromString(const QString& text) const {
  return _dateFormat ? _dateFormat->dateFromString(text) : QDateTime();
}

QString FMDatabase::stringFromDate(const QDateTime& date) const {
  return _dateFormat ? _dateFormat->stringFromDate(date) : QString();
}

// Opening an open database succeeds without doing anything. A null path selects a private
// in-memory database.
bool FMDatabase::open() {
  if (_db) return true;
  const QByteArray path = _databasePath.isNull() ? QByteArray(":memory:") : _databasePath.toUtf8();
  return openedConnection(sqlite3_open(path.constData(), &_db));
}

bool FMDatabase::openWithFlags(int flags) {
  // The flags have no effect on a connection that is already open.
  if (_db) return true;
  const QByteArray path = _databasePath.isNull() ? QByteArray(":memory:") : _databasePath.toUtf8();
  return openedConnection(sqlite3_open_v2(path.constData(), &_db, flags, nullptr));
}

bool FMDatabase::openedConnection(int result) {
  if (result == SQLITE_OK) return true;
  KC_LOG("", "error opening!: %d", result);
  // SQLite hands out a connection object even when the open fails; it must still be closed.
  sqlite3_close(_db);
  // Every other method takes a null handle to mean "not open", so resetting it also lets a later
  // open try again.
  _db = nullptr;
  return false;
}

void FMDatabase::clearCachedStatements() {
  if (!_cachedStatements) return;
  for (const auto& statement : std::as_const(*_cachedStatements)) statement->close();
  _cachedStatements->clear();
}

void FMDatabase::closeOpenResultSets() {
  // Each set removes itself from _openResultSets while it closes.
  const std::set<FMResultSet*> openSets = _openResultSets;
  _openResultSets.clear();
  for (FMResultSet* resultSet : openSets) resultSet->close();
}

// SQLite reports busy for as long as statements on the connection are unfinalized, so cached
// statements and result sets go first and the connection last. The result is false only when the
// retries run out, and the connection then stays open.
bool FMDatabase::close() {
  // Closing the result sets lets go of their hold on this object: keep it alive meanwhile.
  std::shared_ptr<FMDatabase> keepAlive = weak_from_this().lock();
  clearCachedStatements();
  closeOpenResultSets();
  if (!_db) return true;

  FMBusyRetry busy(_busyRetryTimeout, _databasePath);
  bool triedFinalizingOpenStatements = false;
  int result;
  for (;;) {
    result = sqlite3_close(_db);
    if (!isBusy(result)) break;
    if (!busy.retry("close", __LINE__)) {
      KC_LOG("", "Database busy, unable to close");
      return false;
    }
    // Statements that neither the cache nor a result set released are finalized once, after the
    // first busy answer. Later rounds only wait.
    if (!triedFinalizingOpenStatements) {
      triedFinalizingOpenStatements = true;
      // Asking for the statement after null gives the first one on the connection. Finalizing it
      // takes it off that list, so the loop ends when the list is empty.
      while (sqlite3_stmt* leaked = sqlite3_next_stmt(_db, nullptr)) {
        KC_LOG("", "Closing leaked statement");
        sqlite3_finalize(leaked);
      }
    }
  }
  if (result != SQLITE_OK) KC_LOG("", "error closing!: %d", result);
  _db = nullptr;
  // SQLite rolls back a pending transaction when the connection closes, so the flag must not
  // survive into the next open.
  _inTransaction = false;
  return true;
}

// Preparing the query is the test: SQLite has to read the schema for it, which fails on a file
// that is not a database. It also gives false while another statement is executing.
bool FMDatabase::goodConnection() {
  if (!_db) return false;
  std::unique_ptr<FMResultSet> rs =
      executeQuery(QStringLiteral("select name from sqlite_master where type='table'"));
  if (!rs) return false;
  rs->close();
  return true;
}

void FMDatabase::setShouldCacheStatements(bool value) {
  // Switching on a cache that is already on must stop here, because emplace would replace the
  // filled one with an empty one.
  if (value == shouldCacheStatements()) return;
  if (value) {
    _cachedStatements.emplace();
  } else {
    clearCachedStatements();
    _cachedStatements.reset();
  }
}

QHash<QString, std::shared_ptr<FMStatement>> FMDatabase::cachedStatements() const {
  // The copy shares its storage with the cache until one of them changes. After that it holds its
  // own references to the statements, and those raise the use_count that prepareStatement checks
  // before reusing one.
  return _cachedStatements.value_or(QHash<QString, std::shared_ptr<FMStatement>>());
}

QString FMDatabase::lastErrorMessage() const { return QString::fromUtf8(sqlite3_errmsg(_db)); }

int FMDatabase::lastErrorCode() const { return sqlite3_errcode(_db); }

bool FMDatabase::hadError() const {
  const int code = lastErrorCode();
  // SQLITE_ROW and the codes above it, such as SQLITE_DONE, are ordinary step results, so only the
  // codes between OK and ROW count as errors.
  return code > SQLITE_OK && code < SQLITE_ROW;
}

// The code is that of the latest SQLite call on the connection, so this has to run before another
// call replaces it.
kc::Error FMDatabase::errorWithMessage(const QString& message) const {
  return kc::Error{kErrorDomain, lastErrorCode(), message};
}

kc::Error FMDatabase::lastError() const { return errorWithMessage(lastErrorMessage()); }

void FMDatabase::warnInUse() const {
  KC_LOG("", "The FMDatabase %s is currently in use.", qUtf8Printable(description()));
}

bool FMDatabase::databaseExists() const {
  if (_db) return true;
  KC_LOG("", "The FMDatabase %s is not open.", qUtf8Printable(description()));
  return false;
}

int FMDatabase::changes() {
  // The counter belongs to the last finished statement. While one is running, for example when
  // asked from inside an SQL function during an update, the answer is 0 and a log line.
  if (_isExecutingStatement) {
    warnInUse();
    return 0;
  }
  return sqlite3_changes(_db);
}

qint64 FMDatabase::lastInsertRowId() {
  if (_isExecutingStatement) {
    warnInUse();
    return 0;
  }
  return sqlite3_last_insert_rowid(_db);
}

// Turns printf-style conversions into SQL placeholders so that values can be bound instead of
// pasted in: "a=%d and b=%lld" becomes "a=? and b=?", and "%%" becomes a single "%".
QString FMDatabase::placeholdersForFormat(const QString& format) {
  static const QString lengthModifiers = QStringLiteral("hlqLzjt");
  QString sql;
  sql.reserve(format.size());
  for (qsizetype i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no conversion after it and is copied like any other
    // character.
    if (format[i] != u'%' || i + 1 == format.size()) {
      sql += format[i];
      continue;
    }
    ++i;
    if (format[i] == u'%') {
      sql += u'%';
      continue;
    }
    while (i + 1 < format.size() && lengthModifiers.contains(format[i])) ++i;
    // The index now stands on the conversion character, which the loop then skips: for "%lld" both
    // "l" were passed over and "d" is dropped.
    sql += u'?';
  }
  return sql;
}

void FMDatabase::bindObject(const QVariant& object, int index, FMStatement& statement) {
  sqlite3_stmt* pStmt = statement.statement();
  if (object.isNull()) {
    sqlite3_bind_null(pStmt, index);
    return;
  }
  switch (object.typeId()) {
    case QMetaType::QByteArray: {
      // The buffer is a local, as the text buffers below are. SQLITE_TRANSIENT makes SQLite copy
      // it before the bind returns; without that the statement would later read freed memory.
      const QByteArray bytes = object.toByteArray();
      // A null pointer would bind NULL: an empty blob needs a real (empty) buffer.
      sqlite3_bind_blob(pStmt, index, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()),
                        SQLITE_TRANSIENT);
      return;
    }
    case QMetaType::QDateTime: {
      const QDateTime date = object.toDateTime();
      if (_dateFormat) {
        const QByteArray text = _dateFormat->stringFromDate(date).toUtf8();
        sqlite3_bind_text(pStmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      } else {
        // Without a format a date becomes seconds since 1970 with the milliseconds as a fraction:
        // 1500 ms is stored as 1.5.
        sqlite3_bind_double(pStmt, index, double(date.toMSecsSinceEpoch()) / 1000.0);
      }
      return;
    }
    case QMetaType::Bool:
      sqlite3_bind_int(pStmt, index, object.toBool() ? 1 : 0);
      return;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
      sqlite3_bind_int64(pStmt, index, object.toLongLong());
      return;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      // SQLite integers are signed 64-bit, so values above 9223372036854775807 wrap:
      // 18446744073709551615 is stored as -1.
      sqlite3_bind_int64(pStmt, index, sqlite3_int64(object.toULongLong()));
      return;
    case QMetaType::Float:
      sqlite3_bind_double(pStmt, index, double(object.toFloat()));
      return;
    case QMetaType::Double:
      sqlite3_bind_double(pStmt, index, object.toDouble());
      return;
    default: {
      // Strings arrive here, as does every type without a case of its own, in whatever text form
      // QVariant gives it.
      const QByteArray text = object.toString().toUtf8();
      sqlite3_bind_text(pStmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      return;
    }
  }
}

// Returns how many parameters received a value, which the caller compares with the number the SQL
// has. A dictionary takes precedence over an array.
int FMDatabase::bindArguments(FMStatement& statement, const QVariantList* array,
                              const QVariantMap* dictionary) {
  sqlite3_stmt* pStmt = statement.statement();
  const int queryCount = sqlite3_bind_parameter_count(pStmt);
  auto trace = [this](const QVariant& object) {
    if (!_traceExecution) return;
    if (object.typeId() == QMetaType::QByteArray)
      KC_LOG("", "data: %ld bytes", long(object.toByteArray().size()));
    else
      KC_LOG("", "obj: %s", qUtf8Printable(object.toString()));
  };
  int idx = 0;
  if (dictionary) {
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it) {
      // Keys are given without the colon: "id" fills the parameter written as :id.
      const QByteArray parameterName = (u':' + it.key()).toUtf8();
      const int namedIdx = sqlite3_bind_parameter_index(pStmt, parameterName.constData());
      trace(it.value());
      if (namedIdx > 0) {
        bindObject(it.value(), namedIdx, statement);
        // Only keys found in the SQL are counted. A surplus key is logged and leaves the count
        // right, while a parameter without a key leaves it short.
        ++idx;
      } else {
        KC_LOG("", "Could not find index for %s", qUtf8Printable(it.key()));
      }
    }
    return idx;
  }
  // Stops at the shorter side. Three values for two placeholders bind two and pass; one value
  // returns 1, which the caller refuses.
  while (idx < queryCount && array && idx < array->size()) {
    const QVariant& object = array->at(idx);
    trace(object);
    // SQLite numbers parameters from 1, so the index is raised between reading the value and
    // binding it.
    ++idx;
    bindObject(object, idx, statement);
  }
  return idx;
}

// Returns a bound statement ready to step, with _isExecutingStatement left set for the caller to
// clear. On failure it returns null and clears the flag itself. outErr is filled only when SQLite
// rejects the SQL.
std::shared_ptr<FMStatement> FMDatabase::prepareStatement(const QString& sql, Execution kind,
                                                          const QVariantList* array,
                                                          const QVariantMap* dictionary, kc::Error* outErr,
                                                          bool* fromCache) {
  *fromCache = false;
  if (!databaseExists()) return nullptr;
  // A refused nested call leaves the flag alone, because it belongs to the execution that is still
  // running.
  if (_isExecutingStatement) {
    warnInUse();
    return nullptr;
  }
  _isExecutingStatement = true;
  if (_traceExecution)
    KC_LOG("", "%s %s: %s", qUtf8Printable(description()),
           kind == Execution::Query ? "executeQuery" : "executeUpdate", qUtf8Printable(sql));

  std::shared_ptr<FMStatement> statement;
  if (_cachedStatements) {
    // A cached statement still stepped by an open result set is left to it.
    auto cached = _cachedStatements->constFind(sql);
    if (cached != _cachedStatements->cend() && cached.value().use_count() == 1) {
      statement = cached.value();
      // SQLite refuses new values for a statement that was stepped and not reset since.
      statement->reset();
      *fromCache = true;
    }
  }

  if (!statement) {
    const QByteArray sqlBytes = sql.toUtf8();
    sqlite3_stmt* pStmt = nullptr;
    // A fresh bound for each preparation; the retries of the later step are counted separately.
    FMBusyRetry busy(_busyRetryTimeout, _databasePath);
    for (;;) {
      const int rc = sqlite3_prepare_v2(_db, sqlBytes.constData(), -1, &pStmt, nullptr);
      if (rc == SQLITE_OK) break;
      sqlite3_finalize(pStmt);
      pStmt = nullptr;
      if (isBusy(rc) && busy.retry(kind == Execution::Query ? "executeQuery" : "executeUpdate", __LINE__))
        continue;
      if (_logsErrors) {
        KC_LOG("", "DB Error: %d \"%s\"", lastErrorCode(), qUtf8Printable(lastErrorMessage()));
        KC_LOG("", "DB Query: %s", qUtf8Printable(sql));
        KC_LOG("", "DB Path: %s", qUtf8Printable(_databasePath));
      }
      if (outErr) *outErr = errorWithMessage(lastErrorMessage());
      _isExecutingStatement = false;
      return nullptr;
    }
    statement = std::make_shared<FMStatement>(pStmt, sql);
  }

  const int bound = bindArguments(*statement, array, dictionary);
  const int expected = sqlite3_bind_parameter_count(statement->statement());
  // SQLite would treat an unbound parameter as NULL without complaint, so a mismatch is stopped
  // before anything runs.
  if (bound != expected) {
    if (kind == Execution::Query)
      KC_LOG("", "Error: the bind count is not correct for the # of variables (executeQuery)");
    else
      KC_LOG("",
             "Error: the bind count (%d) is not correct for the # of variables in the query (%d) (%s) "
             "(executeUpdate)",
             bound, expected, qUtf8Printable(sql));
    // A cached statement stays in the cache for the next call, so it is only reset. A new one has
    // no other owner yet and is closed.
    if (*fromCache)
      statement->reset();
    else
      statement->close();
    _isExecutingStatement = false;
    return nullptr;
  }
  return statement;
}

std::unique_ptr<FMResultSet> FMDatabase::runQuery(const QString& sql, const QVariantList* array,
                                                  const QVariantMap* dictionary) {
  bool fromCache = false;
  std::shared_ptr<FMStatement> statement =
      prepareStatement(sql, Execution::Query, array, dictionary, nullptr, &fromCache);
  if (!statement) return nullptr;
  // If the cached statement for this SQL was in use, the new one takes its place here; the old one
  // lives on with the result set that holds it.
  if (_cachedStatements && !fromCache) _cachedStatements->insert(sql, statement);

  statement->setUseCount(statement->useCount() + 1);
  std::unique_ptr<FMResultSet> rs = FMResultSet::resultSetWithStatement(statement, shared_from_this());
  rs->setQuery(sql);
  // The entry is a raw pointer, so it has to be removed before the result set is destroyed;
  // resultSetDidClose does that.
  _openResultSets.insert(rs.get());
  // The flag covers only the start of the query. Other statements may run while the result set is
  // still open.
  _isExecutingStatement = false;
  return rs;
}

std::unique_ptr<FMResultSet> FMDatabase::executeQuery(const QString& sql,
                                                      const QVariantList& withArgumentsInArray) {
  return runQuery(sql, &withArgumentsInArray, nullptr);
}

std::unique_ptr<FMResultSet> FMDatabase::executeQuery(const QString& sql,
                                                      const QVariantMap& withParameterDictionary) {
  return runQuery(sql, nullptr, &withParameterDictionary);
}

// Runs a statement to completion in one step. Only SQLITE_DONE counts as success, so SQL that
// yields a row returns false.
bool FMDatabase::runUpdate(const QString& sql, const QVariantList* array, const QVariantMap* dictionary,
                           kc::Error* outErr) {
  bool fromCache = false;
  std::shared_ptr<FMStatement> statement =
      prepareStatement(sql, Execution::Update, array, dictionary, outErr, &fromCache);
  if (!statement) return false;
  sqlite3_stmt* pStmt = statement->statement();

  const int rc = FMBusyRetry(_busyRetryTimeout, _databasePath).step(pStmt, "executeUpdate", "eu");
  if (rc == SQLITE_ROW) {
    // A statement that yields rows belongs in executeQuery: the update fails.
    KC_LOG("", "A executeUpdate is being called with a query string '%s'", qUtf8Printable(sql));
  } else if (rc != SQLITE_DONE && !isBusy(rc)) {
    // Busy and locked results do not reach this branch, since FMBusyRetry has already logged them.
    if (rc == SQLITE_ERROR)
      KC_LOG("", "Error calling sqlite3_step (%d: %s) SQLITE_ERROR", rc, sqlite3_errmsg(_db));
    else if (rc == SQLITE_MISUSE)
      KC_LOG("", "Error calling sqlite3_step (%d: %s) SQLITE_MISUSE", rc, sqlite3_errmsg(_db));
    else
      KC_LOG("", "Unknown error calling sqlite3_step (%d: %s) eu", rc, sqlite3_errmsg(_db));
    KC_LOG("", "DB Query: %s", qUtf8Printable(sql));
  }

  if (_cachedStatements && !fromCache) {
    _cachedStatements->insert(sql, statement);
    // From here on the flag means "owned by the cache", so the new statement is reset below
    // instead of closed. It enters the cache even if its step failed.
    fromCache = true;
  }
  int closeErrorCode;
  if (fromCache) {
    statement->setUseCount(statement->useCount() + 1);
    closeErrorCode = sqlite3_reset(pStmt);
  } else {
    closeErrorCode = statement->close();
  }
  // Resetting a statement whose step failed returns that same error again, so one failing update
  // can appear in the log twice.
  if (closeErrorCode != SQLITE_OK) {
    KC_LOG("", "Unknown error finalizing or resetting statement (%d: %s)", closeErrorCode,
           sqlite3_errmsg(_db));
    KC_LOG("", "DB Query: %s", qUtf8Printable(sql));
  }
  _isExecutingStatement = false;
  return rc == SQLITE_DONE;
}

bool FMDatabase::executeUpdate(const QString& sql, const QVariantList& withArgumentsInArray) {
  return runUpdate(sql, &withArgumentsInArray, nullptr, nullptr);
}

bool FMDatabase::executeUpdate(const QString& sql, const QVariantMap& withParameterDictionary) {
  return runUpdate(sql, nullptr, &withParameterDictionary, nullptr);
}

bool FMDatabase::update(const QString& sql, kc::Error* outErr, const QVariantList& withArgumentsInArray) {
  return runUpdate(sql, &withArgumentsInArray, nullptr, outErr);
}

// An exclusive transaction takes its locks immediately, while a deferred one waits for the first
// read or write. Both set _inTransaction only if the statement succeeded.
bool FMDatabase::beginTransaction() {
  const bool b = executeUpdate(QStringLiteral("begin exclusive transaction"));
  if (b) _inTransaction = true;
  return b;
}

bool FMDatabase::beginDeferredTransaction() {
  const bool b = executeUpdate(QStringLiteral("begin deferred transaction"));
  if (b) _inTransaction = true;
  return b;
}

bool FMDatabase::commit() {
  const bool b = executeUpdate(QStringLiteral("commit transaction"));
  // A commit that fails, for example on a busy database, leaves the transaction open, so the flag
  // stays set and a rollback is still possible.
  if (b) _inTransaction = false;
  return b;
}

bool FMDatabase::rollback() {
  const bool b = executeUpdate(QStringLiteral("rollback transaction"));
  if (b) _inTransaction = false;
  return b;
}

// Returns true only when the changes were committed. A rollback asked for by the block gives
// false, just like a failure to begin or commit.
bool FMDatabase::runTransaction(bool deferred, const RollbackBlock& block) {
  if (!(deferred ? beginDeferredTransaction() : beginTransaction())) return false;
  bool shouldRollback = false;
  block(&shouldRollback);
  if (shouldRollback) {
    rollback();
    return false;
  }
  if (commit()) return true;
  // The failed commit has left the transaction open; without this the next begin would fail.
  rollback();
  return false;
}

bool FMDatabase::runSavePointStatement(const QString& sql, kc::Error* outErr) {
  if (executeUpdate(sql)) return true;
  // executeUpdate hands out no error, so it is read from the connection before another statement
  // replaces it.
  if (outErr) *outErr = lastError();
  return false;
}

namespace {

bool validSavePointName(const QString& name, kc::Error* outErr) {
  if (!name.isNull()) return true;
  KC_LOG("", "Invalid parameter not satisfying: %s", "name");
  if (outErr)
    *outErr =
        kc::Error{kErrorDomain, SQLITE_MISUSE, QStringLiteral("Invalid parameter not satisfying: name")};
  return false;
}

}  // namespace

// A save point made outside a transaction begins one in SQLite, but _inTransaction is not changed
// by these functions.
bool FMDatabase::startSavePointWithName(const QString& name, kc::Error* outErr) {
  return validSavePointName(name, outErr) &&
         runSavePointStatement(QStringLiteral("savepoint '%1';").arg(name), outErr);
}

bool FMDatabase::releaseSavePointWithName(const QString& name, kc::Error* outErr) {
  return validSavePointName(name, outErr) &&
         runSavePointStatement(QStringLiteral("release savepoint '%1';").arg(name), outErr);
}

bool FMDatabase::rollbackToSavePointWithName(const QString& name, kc::Error* outErr) {
  return validSavePointName(name, outErr) &&
         runSavePointStatement(QStringLiteral("rollback transaction to savepoint '%1';").arg(name), outErr);
}

std::optional<kc::Error> FMDatabase::inSavePoint(const RollbackBlock& block) {
  // Each call gets a new number, so nested save points have different names and an inner release
  // cannot hit the outer one.
  return inSavePointNamed(QStringLiteral("dbSavePoint%1").arg(++savePointIdx), block);
}

// An empty result means success, and that includes a rollback the block asked for; runTransaction
// reports that case as false.
std::optional<kc::Error> FMDatabase::inSavePointNamed(const QString& name, const RollbackBlock& block) {
  kc::Error error;
  if (!startSavePointWithName(name, &error)) return error;
  bool shouldRollback = false;
  block(&shouldRollback);
  // Rolling back to a save point keeps it (and the transaction it may have begun) open:
  // release it in both cases.
  bool ok = !shouldRollback || rollbackToSavePointWithName(name, &error);
  // The release comes before "&& ok", so it runs even after a failed rollback. It then gets no
  // error pointer, which keeps the first error from being overwritten.
  ok = releaseSavePointWithName(name, ok ? &error : nullptr) && ok;
  if (!ok) return error;
  return std::nullopt;
}

void FMDatabase::makeFunctionNamed(const QString& name, int maximumArguments, SQLFunction block) {
  // SQLite keeps only the raw pointer to the callable. Holding each one in its own allocation
  // keeps that address valid when the vector grows.
  _openFunctions.push_back(std::make_unique<SQLFunction>(std::move(block)));
  const QByteArray functionName = name.toUtf8();
  // The function belongs to this connection, so the database must be open now and the function
  // must be registered again after a reopen.
  sqlite3_create_function(
      _db, functionName.constData(), maximumArguments, SQLITE_UTF8, _openFunctions.back().get(),
      [](sqlite3_context* context, int argc, sqlite3_value** argv) {
        (*static_cast<SQLFunction*>(sqlite3_user_data(context)))(context, argc, argv);
      },
      nullptr, nullptr);
}

bool FMDatabase::rekeyWithData(const QByteArray&) { return false; }
bool FMDatabase::setKeyWithData(const QByteArray&) { return false; }
bool FMDatabase::rekey(const QString& key) { return rekeyWithData(key.toUtf8()); }
bool FMDatabase::setKey(const QString& key) { return setKeyWithData(key.toUtf8()); }

// While closeOpenResultSets runs, the set has already been emptied, and erasing an absent pointer
// does nothing.
void FMDatabase::resultSetDidClose(FMResultSet* resultSet) { _openResultSets.erase(resultSet); }

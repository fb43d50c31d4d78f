// One SQLite connection: query and update execution with argument binding, busy retry,
// transactions, save points and error reporting.
//
// Arguments are QVariants, bound by their type: an invalid or nullptr variant as NULL, bool as
// 1 or 0, the integer types as 64-bit integers (unsigned ones keep their bits), float and double
// as doubles, QByteArray as a blob, QDateTime as text through the date format when one is set
// (else as seconds since 1970, a double), QString as UTF-8 text, anything else as its text.
//
// A connection is not re-entrant and not thread-safe: use it from one thread at a time, normally
// through FMDatabaseQueue. Create it with databaseWithPath(); result sets keep it alive.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>

#include "Error.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;
class FMResultSet;
class FMStatement;

// Dates stored as text: a fixed format, read and written in UTC with the en_US locale.
class FMDateFormatter {
 public:
  explicit FMDateFormatter(QString format) : _format(std::move(format)) {}
  QString stringFromDate(const QDateTime& date) const;
  // An invalid QDateTime when the text does not match the format.
  QDateTime dateFromString(const QString& text) const;
  const QString& format() const { return _format; }

 private:
  QString _format;
};

class FMDatabase : public std::enable_shared_from_this<FMDatabase> {
 public:
  using SQLFunction = std::function<void(sqlite3_context* context, int argc, sqlite3_value** argv)>;
  using RollbackBlock = std::function<void(bool* rollback)>;

  // A null path opens an in-memory database, an empty one a temporary database. No connection
  // is made until open().
  static std::shared_ptr<FMDatabase> databaseWithPath(const QString& path);
  ~FMDatabase();
  FMDatabase(const FMDatabase&) = delete;
  FMDatabase& operator=(const FMDatabase&) = delete;

  // Opens read-write, creating the file when missing. True when already open.
  bool open();
  // Opens with sqlite3_open_v2 flags (SQLITE_OPEN_READONLY, ...).
  bool openWithFlags(int flags);
  // Closes every open result set and cached statement, then the connection. False only when
  // the connection stayed busy beyond the retry bound (it is then kept open).
  bool close();
  bool goodConnection();

  static QString sqliteLibVersion();
  static bool isSQLiteThreadSafe();
  static FMDateFormatter storeableDateFormat(const QString& format);

  const QString& databasePath() const { return _databasePath; }
  sqlite3* sqliteHandle() const { return _db; }
  bool inTransaction() const { return _inTransaction; }

  bool traceExecution() const { return _traceExecution; }
  void setTraceExecution(bool value) { _traceExecution = value; }
  bool checkedOut() const { return _checkedOut; }
  void setCheckedOut(bool value) { _checkedOut = value; }
  bool logsErrors() const { return _logsErrors; }
  void setLogsErrors(bool value) { _logsErrors = value; }
  bool crashOnErrors() const { return _crashOnErrors; }
  void setCrashOnErrors(bool value) { _crashOnErrors = value; }
  // How many times a busy or locked database is retried (every 20 microseconds) before the
  // call fails. 0 means a bound of a few seconds in all.
  int busyRetryTimeout() const { return _busyRetryTimeout; }
  void setBusyRetryTimeout(int value) { _busyRetryTimeout = value; }

  bool shouldCacheStatements() const { return _cachedStatements.has_value(); }
  void setShouldCacheStatements(bool value);
  // Empty while caching is off.
  QHash<QString, std::shared_ptr<FMStatement>> cachedStatements() const;

  bool hasDateFormatter() const { return _dateFormat.has_value(); }
  void setDateFormat(std::optional<FMDateFormatter> format) { _dateFormat = std::move(format); }
  QDateTime dateFromString(const QString& text) const;
  QString stringFromDate(const QDateTime& date) const;

  QString lastErrorMessage() const;
  int lastErrorCode() const;
  // True for SQLite codes 1 to 99 (not OK, row or done).
  bool hadError() const;
  // Domain "FMDatabase", the last SQLite code and message.
  kc::Error lastError() const;
  kc::Error errorWithMessage(const QString& message) const;
  int changes();
  qint64 lastInsertRowId();

  // A result set positioned before its first row, or null on failure.
  std::unique_ptr<FMResultSet> executeQuery(const QString& sql,
                                            const QVariantList& withArgumentsInArray = {});
  std::unique_ptr<FMResultSet> executeQuery(const QString& sql, const QVariantMap& withParameterDictionary);
  template <typename... Args>
  requires(sizeof...(Args) > 0 && !(std::is_same_v<std::remove_cvref_t<Args>, QVariantList> || ...) &&
           !(std::is_same_v<std::remove_cvref_t<Args>, QVariantMap> ||
             ...)) std::unique_ptr<FMResultSet> executeQuery(const QString& sql, const Args&... args) {
    return executeQuery(sql, QVariantList{argument(args)...});
  }
  // Each printf-style %-specifier of the format becomes a "?" bound to the next argument.
  template <typename... Args>
  std::unique_ptr<FMResultSet> executeQueryWithFormat(const QString& format, const Args&... args) {
    return executeQuery(placeholdersForFormat(format), QVariantList{argument(args)...});
  }

  // Runs a statement that returns no rows; true when it ran to completion.
  bool executeUpdate(const QString& sql, const QVariantList& withArgumentsInArray = {});
  bool executeUpdate(const QString& sql, const QVariantMap& withParameterDictionary);
  template <typename... Args>
  requires(sizeof...(Args) > 0 && !(std::is_same_v<std::remove_cvref_t<Args>, QVariantList> || ...) &&
           !(std::is_same_v<std::remove_cvref_t<Args>, QVariantMap> ||
             ...)) bool executeUpdate(const QString& sql, const Args&... args) {
    return executeUpdate(sql, QVariantList{argument(args)...});
  }
  template <typename... Args>
  bool executeUpdateWithFormat(const QString& format, const Args&... args) {
    return executeUpdate(placeholdersForFormat(format), QVariantList{argument(args)...});
  }
  // As executeUpdate; a failed preparation also leaves its error in *outErr.
  bool update(const QString& sql, kc::Error* outErr, const QVariantList& withArgumentsInArray = {});

  // Begins a transaction (exclusive, or deferred), runs the block, then rolls back when the
  // block set *rollback, else commits (rolling back when the commit fails). The block runs only
  // when the transaction began, since its changes could not be undone otherwise. True when
  // committed.
  bool runTransaction(bool deferred, const RollbackBlock& block);
  bool beginTransaction();
  bool beginDeferredTransaction();
  bool commit();
  bool rollback();

  bool startSavePointWithName(const QString& name, kc::Error* outErr = nullptr);
  bool releaseSavePointWithName(const QString& name, kc::Error* outErr = nullptr);
  bool rollbackToSavePointWithName(const QString& name, kc::Error* outErr = nullptr);
  // Runs the block inside a fresh save point, rolled back when the block sets *rollback; the
  // save point is released either way. The error when it could not be made, rolled back or
  // released.
  std::optional<kc::Error> inSavePoint(const RollbackBlock& block);
  // The same under a given save-point name.
  std::optional<kc::Error> inSavePointNamed(const QString& name, const RollbackBlock& block);

  // Registers the block as a UTF-8 SQL function of that name and argument count.
  void makeFunctionNamed(const QString& name, int maximumArguments, SQLFunction block);

  // This build has no encryption codec: these all fail.
  bool rekey(const QString& key);
  bool setKey(const QString& key);
  bool rekeyWithData(const QByteArray& keyData);
  bool setKeyWithData(const QByteArray& keyData);

  QString description() const;

  // Called by a result set of this connection when it closes.
  void resultSetDidClose(FMResultSet* resultSet);
  bool hasOpenResultSets() const { return !_openResultSets.empty(); }

  // Replaces each printf-style %-specifier by "?" ("%%" stays a literal "%").
  static QString placeholdersForFormat(const QString& format);

  // The variant one argument of the variadic forms binds as.
  template <typename T>
  static QVariant argument(const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t>)
      return QVariant::fromValue(nullptr);
    else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>)
      return QVariant(static_cast<qlonglong>(value));
    else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
      return QVariant(static_cast<qulonglong>(value));
    else if constexpr (std::is_constructible_v<QVariant, const T&>)
      return QVariant(value);
    else
      return QVariant::fromValue(value);
  }

 private:
  explicit FMDatabase(QString path);

  enum class Execution { Query, Update };
  // Steps 1 to 6 shared by queries and updates: checks, preparation (or the statement cache),
  // binding. Leaves _isExecutingStatement set on success.
  std::shared_ptr<FMStatement> prepareStatement(const QString& sql, Execution kind, const QVariantList* array,
                                                const QVariantMap* dictionary, kc::Error* outErr,
                                                bool* fromCache);
  int bindArguments(FMStatement& statement, const QVariantList* array, const QVariantMap* dictionary);
  void bindObject(const QVariant& object, int index, FMStatement& statement);
  bool runUpdate(const QString& sql, const QVariantList* array, const QVariantMap* dictionary,
                 kc::Error* outErr);
  std::unique_ptr<FMResultSet> runQuery(const QString& sql, const QVariantList* array,
                                        const QVariantMap* dictionary);
  bool openedConnection(int result);
  bool databaseExists() const;
  void warnInUse() const;
  void clearCachedStatements();
  void closeOpenResultSets();
  bool runSavePointStatement(const QString& sql, kc::Error* outErr);

  sqlite3* _db = nullptr;
  QString _databasePath;
  bool _logsErrors = false;
  bool _crashOnErrors = false;
  bool _traceExecution = false;
  bool _checkedOut = false;
  bool _isExecutingStatement = false;
  bool _inTransaction = false;
  int _busyRetryTimeout = 0;
  std::optional<QHash<QString, std::shared_ptr<FMStatement>>> _cachedStatements;
  std::set<FMResultSet*> _openResultSets;
  std::vector<std::unique_ptr<SQLFunction>> _openFunctions;
  std::optional<FMDateFormatter> _dateFormat;
};

/*
 * Lends database connections to blocks and takes them back, keeping idle and lent connections in
 * two vectors under one mutex. Block calls go through perform, which takes a connection from db(),
 * runs the block and returns the connection with pushDatabaseBackInPool. The mutex is held while
 * the lists are read or changed and while a connection is opened, but not while a block runs, so a
 * block may use the pool again and then needs a second connection. FMDatabase carries out
 * transactions and save points; the pool passes their result on.
 */
#include "sqlite/FMDatabasePool.h"

#include <algorithm>
#include <atomic>

#include "AppLog.h"
#include "sqlite/FMDatabase.h"

namespace {

// Shared by all pools in the process, so threads draw different numbers; the first name is
// savePoint1.
std::atomic<long> savePointIdx{0};

template <typename List>
bool holds(const List& list, const std::shared_ptr<FMDatabase>& db) {
  return std::find(list.begin(), list.end(), db) != list.end();
}

}  // namespace

FMDatabasePoolException::FMDatabasePoolException(const QString& name, const QString& reason)
    : std::logic_error((name + QStringLiteral(": ") + reason).toStdString()), _name(name), _reason(reason) {}

std::shared_ptr<FMDatabasePool> FMDatabasePool::databasePoolWithPath(const QString& path) {
  return std::make_shared<FMDatabasePool>(path);
}

FMDatabasePool::FMDatabasePool(const QString& path) : _path(path) {}

FMDatabasePool::~FMDatabasePool() = default;

std::shared_ptr<FMDatabase> FMDatabasePool::db() {
  std::lock_guard lock(_lockQueue);
  std::shared_ptr<FMDatabase> db;
  if (!_databaseInPool.empty()) {
    // The connection returned last is lent first.
    db = _databaseInPool.back();
    _databaseInPool.pop_back();
    _databaseOutPool.push_back(db);
  } else {
    if (_maximumNumberOfDatabasesToCreate) {
      // The idle list is empty on this branch, so the count equals the number lent: with a limit
      // of 1 and one connection out, 1 >= 1 refuses the request.
      const long currentCount = long(_databaseInPool.size() + _databaseOutPool.size());
      if (currentCount >= _maximumNumberOfDatabasesToCreate) {
        KC_LOG("", "Maximum number of databases (%ld) has already been reached!", currentCount);
        return nullptr;
      }
    }
    db = FMDatabase::databaseWithPath(_path);
  }

  // Idle connections pass through here too and are already in the lent list, hence the erase on
  // failure; for a new connection it finds nothing.
  if (!db->open()) {
    KC_LOG("", "Could not open up the database at path %s", qUtf8Printable(_path));
    std::erase(_databaseOutPool, db);
    return nullptr;
  }
  // Asked at each lend, also for an idle connection, and with the mutex held, so a delegate must
  // not call pool methods that lock it.
  if (_delegate && !_delegate->databasePool(*this, *db)) {
    db->close();
    std::erase(_databaseOutPool, db);
    return nullptr;
  }
  if (!holds(_databaseOutPool, db)) _databaseOutPool.push_back(db);
  db->setCheckedOut(true);
  return db;
}

void FMDatabasePool::pushDatabaseBackInPool(const std::shared_ptr<FMDatabase>& db) {
  if (!db) return;
  std::lock_guard lock(_lockQueue);
  // Only the idle list is checked, so a connection that this pool did not lend, or has forgotten
  // in releaseAllDatabases, joins it here.
  if (holds(_databaseInPool, db))
    throw FMDatabasePoolException(
        QStringLiteral("Database already in pool"),
        QStringLiteral("The FMDatabase being put back into the pool is already present in the pool"));
  db->setCheckedOut(false);
  _databaseInPool.push_back(db);
  std::erase(_databaseOutPool, db);
}

size_t FMDatabasePool::countOfCheckedInDatabases() {
  std::lock_guard lock(_lockQueue);
  return _databaseInPool.size();
}

size_t FMDatabasePool::countOfCheckedOutDatabases() {
  std::lock_guard lock(_lockQueue);
  return _databaseOutPool.size();
}

size_t FMDatabasePool::countOfOpenDatabases() {
  std::lock_guard lock(_lockQueue);
  return _databaseInPool.size() + _databaseOutPool.size();
}

void FMDatabasePool::releaseAllDatabases() {
  std::lock_guard lock(_lockQueue);
  _databaseInPool.clear();
  _databaseOutPool.clear();
}

bool FMDatabasePool::perform(const DatabaseBlock& body) {
  // This shared pointer keeps the connection alive during the block even if releaseAllDatabases
  // clears the lists meanwhile.
  std::shared_ptr<FMDatabase> db = this->db();
  if (!db) return false;
  body(*db);
  pushDatabaseBackInPool(db);
  return true;
}

bool FMDatabasePool::inDatabase(const DatabaseBlock& block) { return perform(block); }

bool FMDatabasePool::inTransaction(const TransactionBlock& block) {
  // Stays false when no connection was to be had, which the caller cannot tell from a rollback.
  bool committed = false;
  perform([&](FMDatabase& db) {
    committed = db.runTransaction(false, [&](bool* rollback) { block(db, rollback); });
  });
  return committed;
}

bool FMDatabasePool::inDeferredTransaction(const TransactionBlock& block) {
  bool committed = false;
  perform([&](FMDatabase& db) {
    committed = db.runTransaction(true, [&](bool* rollback) { block(db, rollback); });
  });
  return committed;
}

std::optional<kc::Error> FMDatabasePool::inSavePoint(const TransactionBlock& block) {
  std::optional<kc::Error> error;
  const bool ran = perform([&](FMDatabase& db) {
    const QString name = QStringLiteral("savePoint%1").arg(++savePointIdx);
    error = db.inSavePointNamed(name, [&](bool* rollback) { block(db, rollback); });
  });
  // An empty optional means success, so a block that never ran needs an error of its own.
  if (!ran)
    error =
        kc::Error{QStringLiteral("FMDatabase"), 0, QStringLiteral("No database connection could be had.")};
  return error;
}

/*
 * Runs blocks one at a time on a single database connection, opened by the constructor and again
 * on demand. Calls that touch the database funnel into perform, which refuses a thread already
 * running a block, takes the mutex, gets the connection from database() and runs the body.
 * Transactions and save points are handed to FMDatabase, and their result comes back through a
 * captured local.
 */
#include "sqlite/FMDatabaseQueue.h"

#include <atomic>

#include "AppLog.h"
#include "sqlite/FMDatabase.h"

namespace {

std::atomic<long> savePointIdx{0};

}  // namespace

std::shared_ptr<FMDatabaseQueue> FMDatabaseQueue::databaseQueueWithPath(const QString& path) {
  return std::make_shared<FMDatabaseQueue>(path);
}

FMDatabaseQueue::FMDatabaseQueue(const QString& path) : _path(path) {
  std::shared_ptr<FMDatabase> db = FMDatabase::databaseWithPath(path);
  // _db is set only after a successful open, so a null _db tells database() to try again.
  if (db->open())
    _db = std::move(db);
  else
    KC_LOG("", "Could not create database queue for path %s", qUtf8Printable(path));
}

FMDatabaseQueue::~FMDatabaseQueue() = default;

QString FMDatabaseQueue::description() const {
  return QStringLiteral("<FMDatabaseQueue: %1>").arg(QString::asprintf("%p", static_cast<const void*>(this)));
}

QString FMDatabaseQueue::label() const { return QStringLiteral("fmdb.%1").arg(description()); }

// Call with _queue held, as this reads and replaces _db.
FMDatabase* FMDatabaseQueue::database() {
  if (!_db) {
    std::shared_ptr<FMDatabase> db = FMDatabase::databaseWithPath(_path);
    if (!db->open()) {
      KC_LOG("", "FMDatabaseQueue could not reopen database for path %s", qUtf8Printable(_path));
      return nullptr;
    }
    _db = std::move(db);
  }
  return _db.get();
}

bool FMDatabaseQueue::perform(const std::function<void(FMDatabase& db)>& body) {
  // The mutex is not recursive, so a nested call would wait for itself; comparing owners before
  // locking turns that into a refusal. Another thread does not find its own id here and simply
  // waits.
  if (_owner.load() == std::this_thread::get_id()) {
    KC_LOG("", "FMDatabaseQueue %s was called from inside one of its own blocks",
           qUtf8Printable(description()));
    return false;
  }
  std::lock_guard lock(_queue);
  _owner = std::this_thread::get_id();
  FMDatabase* db = database();
  if (db) body(*db);
  // Cleared before the lock is released, so this thread's next call is not taken for a nested one.
  _owner = std::thread::id();
  return db != nullptr;
}

void FMDatabaseQueue::close() {
  // Going through perform makes closing wait for a running block of another thread.
  perform([this](FMDatabase& db) {
    db.close();
    _db.reset();
  });
}

bool FMDatabaseQueue::inDatabase(const DatabaseBlock& block) {
  return perform([&block](FMDatabase& db) {
    block(db);
    if (db.hasOpenResultSets())
      KC_LOG("",
             "Warning: there is at least one open result set around after performing "
             "[FMDatabaseQueue inDatabase:]");
  });
}

bool FMDatabaseQueue::runTransaction(const TransactionBlock& block, bool deferred) {
  // Stays false when perform does not run the body.
  bool committed = false;
  perform([&](FMDatabase& db) {
    committed = db.runTransaction(deferred, [&](bool* rollback) { block(db, rollback); });
  });
  return committed;
}

bool FMDatabaseQueue::inTransaction(const TransactionBlock& block) { return runTransaction(block, false); }

bool FMDatabaseQueue::inDeferredTransaction(const TransactionBlock& block) {
  return runTransaction(block, true);
}

std::optional<kc::Error> FMDatabaseQueue::inSavePoint(const TransactionBlock& block) {
  std::optional<kc::Error> error;
  const bool ran = perform([&](FMDatabase& db) {
    const QString name = QStringLiteral("savePoint%1").arg(++savePointIdx);
    error = db.inSavePointNamed(name, [&](bool* rollback) { block(db, rollback); });
  });
  if (!ran)
    error = kc::Error{QStringLiteral("FMDatabase"), 0, QStringLiteral("The database could not be opened.")};
  return error;
}

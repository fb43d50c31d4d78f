// One database behind a mutex: every block runs synchronously while the caller holds the
// queue, so threads may share one queue and each database's work is serial.
//
// A queue whose database cannot be opened stays usable: it tries to open the database again
// on each use and, while that fails, runs no block, so readers see no rows and transactions
// report failure. A block must not call its own queue again; such a call is refused.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "Error.h"

class FMDatabase;

class FMDatabaseQueue {
 public:
  using DatabaseBlock = std::function<void(FMDatabase& db)>;
  using TransactionBlock = std::function<void(FMDatabase& db, bool* rollback)>;

  static std::shared_ptr<FMDatabaseQueue> databaseQueueWithPath(const QString& path);
  // Opens the database at once (read-write, created when missing).
  explicit FMDatabaseQueue(const QString& path);
  ~FMDatabaseQueue();
  FMDatabaseQueue(const FMDatabaseQueue&) = delete;
  FMDatabaseQueue& operator=(const FMDatabaseQueue&) = delete;

  const QString& path() const { return _path; }
  // "fmdb." followed by the queue's description.
  QString label() const;
  QString description() const;

  // Closes the database; the next use opens it again.
  void close();
  // False when the block did not run.
  bool inDatabase(const DatabaseBlock& block);
  // "begin exclusive transaction", the block, then a rollback when the block set *rollback,
  // else a commit. The block runs only inside a transaction that began. True when committed.
  bool inTransaction(const TransactionBlock& block);
  // The same with "begin deferred transaction".
  bool inDeferredTransaction(const TransactionBlock& block);
  // The block inside a fresh save point; the error when the save point could not be made,
  // rolled back or released.
  std::optional<kc::Error> inSavePoint(const TransactionBlock& block);

 private:
  // Runs the body with the database while holding the queue; false when it could not.
  bool perform(const std::function<void(FMDatabase& db)>& body);
  bool runTransaction(const TransactionBlock& block, bool deferred);
  FMDatabase* database();

  QString _path;
  std::mutex _queue;
  std::atomic<std::thread::id> _owner{};
  std::shared_ptr<FMDatabase> _db;
};

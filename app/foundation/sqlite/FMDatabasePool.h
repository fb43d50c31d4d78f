// A pool of connections to one database file. Each block runs on a connection taken from the
// pool (an idle one, else a newly opened one) and given back afterwards; the pool's own lists
// are guarded by a mutex, so threads may share it. Blocks of different threads run at once on
// different connections.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Error.h"

class FMDatabase;

// Raised for a connection handed back to the pool while it is already idle there.
class FMDatabasePoolException : public std::logic_error {
 public:
  FMDatabasePoolException(const QString& name, const QString& reason);
  const QString& name() const { return _name; }
  const QString& reason() const { return _reason; }

 private:
  QString _name;
  QString _reason;
};

class FMDatabasePool {
 public:
  using DatabaseBlock = std::function<void(FMDatabase& db)>;
  using TransactionBlock = std::function<void(FMDatabase& db, bool* rollback)>;

  class Delegate {
   public:
    virtual ~Delegate() = default;
    // Whether a newly opened connection may join the pool; refused connections are closed.
    virtual bool databasePool(FMDatabasePool& pool, FMDatabase& shouldAddDatabaseToPool) = 0;
  };

  static std::shared_ptr<FMDatabasePool> databasePoolWithPath(const QString& path);
  explicit FMDatabasePool(const QString& path);
  ~FMDatabasePool();
  FMDatabasePool(const FMDatabasePool&) = delete;
  FMDatabasePool& operator=(const FMDatabasePool&) = delete;

  const QString& path() const { return _path; }
  Delegate* delegate() const { return _delegate; }
  void setDelegate(Delegate* delegate) { _delegate = delegate; }
  // 0 means no limit.
  long maximumNumberOfDatabasesToCreate() const { return _maximumNumberOfDatabasesToCreate; }
  void setMaximumNumberOfDatabasesToCreate(long value) { _maximumNumberOfDatabasesToCreate = value; }

  size_t countOfCheckedInDatabases();
  size_t countOfCheckedOutDatabases();
  size_t countOfOpenDatabases();
  // Forgets every connection, idle or lent; each closes once nothing uses it any more.
  void releaseAllDatabases();

  // Each returns false (or an error) without running the block when no connection is to be had.
  bool inDatabase(const DatabaseBlock& block);
  bool inTransaction(const TransactionBlock& block);
  bool inDeferredTransaction(const TransactionBlock& block);
  std::optional<kc::Error> inSavePoint(const TransactionBlock& block);

  // Gives a lent connection back. Throws FMDatabasePoolException when it is already idle here.
  void pushDatabaseBackInPool(const std::shared_ptr<FMDatabase>& db);

 private:
  std::shared_ptr<FMDatabase> db();
  bool perform(const DatabaseBlock& body);

  QString _path;
  std::mutex _lockQueue;
  std::vector<std::shared_ptr<FMDatabase>> _databaseInPool;
  std::vector<std::shared_ptr<FMDatabase>> _databaseOutPool;
  Delegate* _delegate = nullptr;
  long _maximumNumberOfDatabasesToCreate = 0;
};

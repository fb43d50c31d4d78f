/*
 * Exercises FMDatabaseQueue against a real SQLite file in a temporary directory. SetUp gives each
 * test a fresh queue and an empty table t; the tests then work through the queue's block calls and
 * check the effect with rowCount(), return values or captured log lines. A second connection or
 * several threads are brought in where locking matters.
 */
#include "sqlite/FMDatabaseQueue.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>
#include <vector>

#include "AppLog.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMDatabaseAdditions.h"
#include "sqlite/FMResultSet.h"

namespace {

class FMDatabaseQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    queue = FMDatabaseQueue::databaseQueueWithPath(path);
    // The inner assertion returns from the lambda only, so the outer one checks that the block ran
    // at all.
    ASSERT_TRUE(
        queue->inDatabase([](FMDatabase& db) { ASSERT_TRUE(db.executeUpdate("create table t (a)")); }));
  }

  int rowCount() {
    // A block that did not run leaves -1, which cannot pass for an empty table.
    int count = -1;
    queue->inDatabase(
        [&](FMDatabase& db) { count = FMDatabaseAdditions::intForQuery(db, "select count(*) from t"); });
    return count;
  }

  // The order of the members matters: path is built from dir, and queue, declared last, is
  // released before dir is destroyed.
  kc::testing::TempDir dir;
  QString path = QString::fromStdString((dir / "queue.db").string());
  std::shared_ptr<FMDatabaseQueue> queue;
};

TEST_F(FMDatabaseQueueTest, ExclusiveTransactionRolledBackThenCommitted) {
  EXPECT_FALSE(queue->inTransaction([](FMDatabase& db, bool* rollback) {
    EXPECT_TRUE(db.inTransaction());
    EXPECT_TRUE(db.executeUpdate("insert into t values (?)", 1));
    *rollback = true;
  }));
  EXPECT_EQ(rowCount(), 0);

  EXPECT_TRUE(queue->inTransaction([](FMDatabase& db, bool*) {
    EXPECT_TRUE(db.executeUpdate("insert into t values (?)", 1));
    EXPECT_TRUE(db.executeUpdate("insert into t values (?)", 2));
  }));
  EXPECT_EQ(rowCount(), 2);
  EXPECT_TRUE(queue->inDeferredTransaction([](FMDatabase& db, bool*) { db.executeUpdate("delete from t"); }));
  EXPECT_EQ(rowCount(), 0);
}

TEST_F(FMDatabaseQueueTest, TransactionThatCannotBeginRunsNothing) {
  // This connection is outside the queue and keeps its transaction open, so the queue's exclusive
  // begin cannot get its lock.
  auto holder = FMDatabase::databaseWithPath(path);
  ASSERT_TRUE(holder->open());
  ASSERT_TRUE(holder->beginTransaction());

  // Bounds the retries on a busy database before the begin that is expected to fail.
  queue->inDatabase([](FMDatabase& db) { db.setBusyRetryTimeout(5); });
  bool ran = false;
  EXPECT_FALSE(queue->inTransaction([&](FMDatabase& db, bool*) {
    ran = true;
    db.executeUpdate("insert into t values (1)");
  }));
  EXPECT_FALSE(ran);
  ASSERT_TRUE(holder->commit());
  EXPECT_EQ(rowCount(), 0);
}

TEST_F(FMDatabaseQueueTest, WarnsAboutResultSetsLeftOpen) {
  queue->inDatabase([](FMDatabase& db) { db.executeUpdate("insert into t values (1)"); });
  const QString warning = "Warning: there is at least one open result set around after performing";
  // Owned by the test, so the result set is still alive when the queue looks for open sets after
  // the block.
  std::unique_ptr<FMResultSet> leftOpen;
  {
    kc::AppLog::Capture log;
    queue->inDatabase([](FMDatabase& db) {
      auto rs = db.executeQuery("select a from t");
      while (rs->next()) {
      }
    });
    EXPECT_FALSE(log.contains(warning)) << "a set that ran out of rows is closed";
  }
  kc::AppLog::Capture log;
  queue->inDatabase([&](FMDatabase& db) {
    leftOpen = db.executeQuery("select a from t");
    leftOpen->next();
  });
  EXPECT_TRUE(log.contains(warning));
}

TEST_F(FMDatabaseQueueTest, QueueOnAnUnopenableDatabaseIsSafeToCall) {
  kc::AppLog::Capture log;
  // SQLite creates a missing file but not missing directories, so each attempt to open this path
  // fails.
  auto failed =
      FMDatabaseQueue::databaseQueueWithPath(QString::fromStdString((dir / "no/such/dir/x.db").string()));
  EXPECT_TRUE(log.contains("Could not create database queue for path"));
  bool ran = false;
  EXPECT_FALSE(failed->inDatabase([&](FMDatabase&) { ran = true; }));
  EXPECT_FALSE(failed->inTransaction([&](FMDatabase&, bool*) { ran = true; }));
  // inSavePoint returns an error, not a success flag, so true means failure here, the opposite of
  // the two calls above.
  EXPECT_TRUE(failed->inSavePoint([&](FMDatabase&, bool*) { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(log.contains("FMDatabaseQueue could not reopen database for path"));
}

TEST_F(FMDatabaseQueueTest, ReopensAfterCloseAndRefusesReentry) {
  queue->close();
  EXPECT_TRUE(
      queue->inDatabase([](FMDatabase& db) { EXPECT_TRUE(db.executeUpdate("insert into t values (1)")); }));
  EXPECT_EQ(rowCount(), 1);
  EXPECT_TRUE(queue->label().startsWith("fmdb.<FMDatabaseQueue: "));

  kc::AppLog::Capture log;
  bool innerRan = false;
  // The inner call comes from the thread that holds the queue; it has to return false at once, as
  // waiting for the mutex would hang the test.
  queue->inDatabase(
      [&](FMDatabase&) { EXPECT_FALSE(queue->inDatabase([&](FMDatabase&) { innerRan = true; })); });
  EXPECT_FALSE(innerRan);
  EXPECT_TRUE(log.contains("was called from inside one of its own blocks"));
}

TEST_F(FMDatabaseQueueTest, SavePointRollsBackOnlyItsOwnWork) {
  // False is the empty optional, so neither the kept insert nor the requested rollback below
  // counts as an error.
  EXPECT_FALSE(
      queue->inSavePoint([](FMDatabase& db, bool*) { db.executeUpdate("insert into t values (1)"); }));
  EXPECT_FALSE(queue->inSavePoint([](FMDatabase& db, bool* rollback) {
    db.executeUpdate("insert into t values (2)");
    *rollback = true;
  }));
  EXPECT_EQ(rowCount(), 1);
  // sqlite3_get_autocommit is nonzero outside a transaction, so the rolled back save point left
  // none open.
  queue->inDatabase([](FMDatabase& db) { EXPECT_NE(sqlite3_get_autocommit(db.sqliteHandle()), 0); });
}

TEST_F(FMDatabaseQueueTest, ThreadsSharingAQueueRunOneAtATime) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      // Four threads insert 25 rows each, 100 in all. The values do not overlap: thread 2 writes
      // 200 to 224.
      for (int i = 0; i < 25; ++i)
        queue->inTransaction(
            [&](FMDatabase& db, bool*) { db.executeUpdate("insert into t values (?)", t * 100 + i); });
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(rowCount(), 100);
}

}  // namespace

#include "adapters/DatabaseSnapshot.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "TestEnvironment.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMResultSet.h"

namespace kc {
namespace {

// How many visits hold the text of the given letter (each holds 3000 of one letter).
int visitsOf(FMDatabase& db, const char* letter) {
  const std::unique_ptr<FMResultSet> rows = executeSnapshotQuery(
      db, QString("SELECT count(*) FROM visits WHERE data = replace(hex(zeroblob(1500)), '0', '%1')")
              .arg(letter));
  return rows->next() ? rows->intForColumnIndex(0) : -1;
}

// A program in the middle of a commit with a rollback journal (Chromium's History and Cookies):
// pages of the transaction are already in the database file, the pages they replace only in the
// hot "-journal". The snapshot reads the last committed state, as SQLite reads the original.
TEST(DatabaseSnapshot, AHotRollbackJournalIsReadAsSQLiteReadsTheDatabase) {
  testing::TempDir dir;
  const QString path = QString::fromStdString((dir / "History").string());
  const std::shared_ptr<FMDatabase> program = FMDatabase::databaseWithPath(path);
  ASSERT_TRUE(program->open());
  ASSERT_TRUE(program->executeQuery("PRAGMA journal_mode=DELETE")->next());
  ASSERT_TRUE(program->executeUpdate("CREATE TABLE visits(id INTEGER PRIMARY KEY, data TEXT)"));
  ASSERT_TRUE(program->beginTransaction());
  for (int row = 0; row < 200; ++row)
    ASSERT_TRUE(
        program->executeUpdate("INSERT INTO visits(data) VALUES (replace(hex(zeroblob(1500)), '0', 'b'))"));
  ASSERT_TRUE(program->commit());
  QFile committed(path);
  ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
  const QByteArray before = committed.readAll();
  committed.close();

  // A page cache far smaller than the transaction spills its pages into the database file.
  program->executeQuery("PRAGMA cache_size=10");
  ASSERT_TRUE(program->beginTransaction());
  ASSERT_TRUE(program->executeUpdate("UPDATE visits SET data = replace(hex(zeroblob(1500)), '0', 'a')"));
  ASSERT_GT(QFileInfo(path + "-journal").size(), 0);
  ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
  ASSERT_NE(committed.readAll(), before) << "the transaction's pages are in the database file";
  committed.close();

  int oldVisits = -1;
  int newVisits = -1;
  EXPECT_TRUE(readDatabaseSnapshot(path, [&](FMDatabase& db) {
    oldVisits = visitsOf(db, "b");
    newVisits = visitsOf(db, "a");
  }));
  EXPECT_EQ(oldVisits, 200);
  EXPECT_EQ(newVisits, 0);

  ASSERT_TRUE(program->rollback());
  program->close();
}

}  // namespace
}  // namespace kc

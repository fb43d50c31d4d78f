/*
 * Checks the SQLite wrapper on real database files, from binding and reading values through error
 * reporting, statement caching and save points to busy handling and the connection pool. Each test
 * starts from a new, empty database opened in SetUp and shares no data with the others.
 * Expectations are read from return values, the last error and log lines collected by a
 * kc::AppLog::Capture created before the calls it should observe. Tests on locking and pooling
 * open further connections to the same file.
 */
#include "sqlite/FMDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFileInfo>
#include <QObject>
#include <QTimeZone>
#include <limits>

#include "AppLog.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "sqlite/FMDatabaseAdditions.h"
#include "sqlite/FMDatabasePool.h"
#include "sqlite/FMResultSet.h"
#include "sqlite/FMStatement.h"

namespace {

class FMDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = FMDatabase::databaseWithPath(path());
    ASSERT_TRUE(db->open());
  }

  QString path(const char* name = "test.db") const { return QString::fromStdString((dir / name).string()); }

  // Declared before db, so the test's hold on the connection is dropped before the directory
  // object is destroyed.
  kc::testing::TempDir dir;
  std::shared_ptr<FMDatabase> db;
};

TEST_F(FMDatabaseTest, BindsEachArgumentKindAsItsSQLiteType) {
  // The column has no declared type, so SQLite converts nothing and typeof(v) reports the type
  // that was bound.
  ASSERT_TRUE(db->executeUpdate("create table t (v)"));
  const QDateTime date = QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6), Qt::UTC);
  // The argument is bound, type is the expected typeof() result and text is the value read back as
  // a string. The largest quint64 has all 64 bits set, which SQLite's signed integer shows as -1.
  // The blob with a zero byte in the middle must keep all three bytes. A date without a format is
  // stored as epoch seconds in a real, hence the .0 in its text.
  struct Case {
    const char* what;
    QVariant argument;
    const char* type;
    QString text;
  } cases[] = {
      {"invalid variant", QVariant(), "null", QString()},
      {"nullptr", QVariant::fromValue(nullptr), "null", QString()},
      {"bool", QVariant(true), "integer", "1"},
      {"int", QVariant(-7), "integer", "-7"},
      {"unsigned 64-bit keeps its bits", QVariant(std::numeric_limits<quint64>::max()), "integer", "-1"},
      {"float", QVariant(1.5f), "real", "1.5"},
      {"double", QVariant(2.25), "real", "2.25"},
      {"text", QVariant(QStringLiteral("héllo")), "text", "héllo"},
      {"empty blob is not NULL", QVariant(QByteArray()), "blob", ""},
      {"blob", QVariant(QByteArray("a\0b", 3)), "blob", QString::fromLatin1("a\0b", 3)},
      {"date without a format", QVariant(date), "real", QString::number(date.toSecsSinceEpoch()) + ".0"},
  };
  for (const Case& c : cases) {
    // The cases share the same assertions, so a failure needs the case's name to be traced.
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db->executeUpdate("delete from t"));
    ASSERT_TRUE(db->executeUpdate("insert into t values (?)", QVariantList{c.argument}));
    auto rs = db->executeQuery("select typeof(v) as type, v from t");
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->stringForColumn("type"), c.type);
    EXPECT_EQ(rs->stringForColumn("v"), c.text);
  }

  // With a format set, the same date is stored as text and parsed back. Equality holds because the
  // date has no milliseconds for the format to lose.
  db->setDateFormat(FMDatabase::storeableDateFormat("yyyy-MM-dd HH:mm:ss"));
  ASSERT_TRUE(db->executeUpdate("delete from t"));
  ASSERT_TRUE(db->executeUpdate("insert into t values (?)", date));
  auto rs = db->executeQuery("select v from t");
  ASSERT_TRUE(rs && rs->next());
  EXPECT_EQ(rs->stringForColumnIndex(0), "2020-02-03 04:05:06");
  EXPECT_EQ(rs->dateForColumnIndex(0), date);
}

TEST_F(FMDatabaseTest, ReadsColumnsByIndexAndByNameOfAnyCase) {
  ASSERT_TRUE(db->executeUpdate("create table t (id integer, name text, data blob, big integer)"));
  // The last value is 2^32 + 2. The 64-bit read returns it whole, while its low 32 bits alone are
  // 2.
  ASSERT_TRUE(
      db->executeUpdate("insert into t values (?, ?, ?, ?)", 1, "one", QByteArray("xyz"), 0x100000002LL));
  ASSERT_TRUE(db->executeUpdate("insert into t values (2, NULL, NULL, NULL)"));
  auto rs = db->executeQuery("select * from t order by id");
  ASSERT_TRUE(rs && rs->next());
  EXPECT_EQ(rs->intForColumn("ID"), 1);
  EXPECT_EQ(rs->stringForColumn("Name"), "one");
  EXPECT_EQ(rs->dataForColumn("DATA"), QByteArray("xyz"));
  EXPECT_EQ(rs->longLongIntForColumn("big"), 0x100000002LL);
  EXPECT_EQ(rs->intForColumn("big"), 2) << "the 32-bit accessor keeps the low bits";
  EXPECT_EQ(rs->objectForColumnIndex(1), QVariant(QStringLiteral("one")));
  EXPECT_EQ(rs->objectForColumnIndex(0), QVariant(qlonglong(1)));
  // Valid indexes run from 0 to 3, so 9 and -1 miss the row on either side; both reads give an
  // empty value instead of failing.
  EXPECT_EQ(rs->intForColumnIndex(9), 0) << "an index outside the row";
  EXPECT_TRUE(rs->stringForColumnIndex(-1).isNull());

  ASSERT_TRUE(rs->next());
  // NULL reads as a null string, a null byte array or 0, depending on the accessor. A 0 does not
  // tell NULL from a stored zero; columnIsNull does, and so does objectForColumnIndex, which gives
  // a QVariant holding nullptr.
  EXPECT_TRUE(rs->stringForColumn("name").isNull());
  EXPECT_TRUE(rs->dataForColumn("data").isNull());
  EXPECT_TRUE(rs->columnIsNull("name"));
  EXPECT_EQ(rs->intForColumn("big"), 0);
  EXPECT_EQ(rs->objectForColumnIndex(1), QVariant::fromValue(nullptr));

  {
    kc::AppLog::Capture log;
    // An unknown name reads like a NULL column, so the log line is what tells the two apart.
    EXPECT_EQ(rs->intForColumn("missing"), 0);
    EXPECT_TRUE(rs->stringForColumn("missing").isNull());
    EXPECT_TRUE(log.contains("Warning: I could not find the column named 'missing'."));
  }
  EXPECT_FALSE(rs->next());
  EXPECT_FALSE(rs->next()) << "a closed set stays at its end";
}

TEST_F(FMDatabaseTest, ResultDictionaryKeepsColumnNamesAsReported) {
  ASSERT_TRUE(db->executeUpdate("create table b (id, parent, title, type, fk)"));
  ASSERT_TRUE(db->executeUpdate("create table p (id, url)"));
  ASSERT_TRUE(db->executeUpdate("insert into b values (1, 0, 'Home', 1, 7)"));
  ASSERT_TRUE(db->executeUpdate("insert into p values (7, NULL)"));
  // The fk value 7 matches the p row with id 7, so the join yields exactly one row.
  auto rs = db->executeQuery("select b.id, b.parent, b.title, b.type, p.url from b join p on b.fk = p.id");
  ASSERT_TRUE(rs);

  kc::AppLog::Capture log;
  // executeQuery does not step to the first row, so there is nothing to build a dictionary from
  // before next().
  EXPECT_FALSE(rs->resultDictionary()) << "no row yet";
  EXPECT_TRUE(log.contains("Warning: There seem to be no columns in this set."));

  ASSERT_TRUE(rs->next());
  const QVariantMap row = rs->resultDictionary().value();
  // QVariantMap sorts its keys, so the expected list is alphabetical; here that is also the order
  // of the select.
  EXPECT_EQ(row.keys(), (QStringList{"id", "parent", "title", "type", "url"}));
  EXPECT_EQ(row["title"], QVariant(QStringLiteral("Home")));
  EXPECT_EQ(row["url"], QVariant::fromValue(nullptr));
}

TEST_F(FMDatabaseTest, ArgumentCountMustCoverEveryParameter) {
  ASSERT_TRUE(db->executeUpdate("create table t (a, b)"));
  ASSERT_TRUE(db->executeUpdate("insert into t values (?, ?)", QVariantList{1, 2, 3}))
      << "surplus is ignored";

  kc::AppLog::Capture log;
  EXPECT_FALSE(db->executeUpdate("insert into t values (?, ?)", QVariantList{1}));
  EXPECT_TRUE(
      log.contains("Error: the bind count (1) is not correct for the # of variables in the query (2) "
                   "(insert into t values (?, ?)) (executeUpdate)"));
  EXPECT_FALSE(db->executeQuery("select * from t where a = ? and b = ?", 1));
  EXPECT_TRUE(log.contains("Error: the bind count is not correct for the # of variables (executeQuery)"));

  EXPECT_TRUE(db->executeUpdate("insert into t values (:a, :b)", QVariantMap{{"a", 5}, {"b", 6}}));
  // The number of entries is right, but c names no parameter, and that alone fails the call.
  EXPECT_FALSE(db->executeUpdate("insert into t values (:a, :b)", QVariantMap{{"a", 5}, {"c", 6}}));
  EXPECT_TRUE(log.contains("Could not find index for c"));

  // The percent sign in the argument is data and must reach the table unchanged.
  EXPECT_TRUE(db->executeUpdateWithFormat("insert into t values (%d, %@)", 8, "100%"));
  EXPECT_EQ(FMDatabaseAdditions::stringForQuery(*db, "select b from t where a = 8"), "100%");
  // Each specifier becomes a question mark and a doubled percent sign becomes a single one, so the
  // like pattern keeps its wildcard.
  EXPECT_EQ(FMDatabase::placeholdersForFormat("a = %lld and b like '%%x' and c = %s"),
            "a = ? and b like '%x' and c = ?");
  // The three rows come from the insert with a surplus argument, the one with named parameters and
  // the formatted one; the rejected inserts added none.
  EXPECT_EQ(FMDatabaseAdditions::intForQuery(*db, "select count(*) from t"), 3);
}

TEST_F(FMDatabaseTest, FailuresAreReportedByResultAndLastError) {
  kc::AppLog::Capture log;
  EXPECT_FALSE(db->executeQuery("select * from missing"));
  EXPECT_TRUE(log.lines().isEmpty()) << "preparation errors are silent by default";
  EXPECT_TRUE(db->hadError());
  EXPECT_EQ(db->lastError(), (kc::Error{"FMDatabase", SQLITE_ERROR, "no such table: missing"}));

  kc::Error error;
  EXPECT_FALSE(db->update("insert into missing values (1)", &error));
  EXPECT_EQ(error.code, SQLITE_ERROR);

  ASSERT_TRUE(db->executeUpdate("create table t (a)"));
  // The statement is valid SQL, so what fails the call is the row it yields.
  EXPECT_FALSE(db->executeUpdate("select 1")) << "an update that yields rows";
  EXPECT_TRUE(log.contains("A executeUpdate is being called with a query string 'select 1'"));
  // The misspelling is deliberate and causes a syntax error; the valid select below must pass the
  // same check.
  EXPECT_FALSE(FMDatabaseAdditions::validateSQL(*db, "selec 1", &error));
  EXPECT_EQ(error.code, SQLITE_ERROR);
  EXPECT_TRUE(FMDatabaseAdditions::validateSQL(*db, "select a from t", &error));

  db->close();
  EXPECT_FALSE(db->executeQuery("select 1"));
  EXPECT_TRUE(log.contains("is not open."));
}

// Opening a missing file succeeds and creates it, so a missing table is noticed only when the
// query is prepared. A missing directory fails at open instead.
TEST_F(FMDatabaseTest, QueryOnMissingFileCreatesItAndFailsAtPreparation) {
  auto fresh = FMDatabase::databaseWithPath(path("new.db"));
  ASSERT_TRUE(fresh->open());
  EXPECT_FALSE(fresh->executeQuery("select * from moz_places"));
  EXPECT_TRUE(QFileInfo::exists(path("new.db")));
  EXPECT_FALSE(FMDatabase::databaseWithPath(path("no/such/dir/x.db"))->open());
}

TEST_F(FMDatabaseTest, ClosingTheDatabaseClosesItsResultSets) {
  ASSERT_TRUE(db->executeUpdate("create table t (a)"));
  ASSERT_TRUE(db->executeUpdate("insert into t values (1), (2)"));
  auto rs = db->executeQuery("select a from t");
  ASSERT_TRUE(rs && rs->next());
  EXPECT_TRUE(db->hasOpenResultSets());
  EXPECT_TRUE(db->close());
  EXPECT_FALSE(db->hasOpenResultSets());
  // The result set object outlives the connection it read from, so next() has to return false even
  // though a second row was waiting.
  EXPECT_FALSE(rs->next());
  EXPECT_EQ(db->sqliteHandle(), nullptr);
}

TEST_F(FMDatabaseTest, CachedStatementsAreReusedButNeverSharedByTwoOpenSets) {
  db->setShouldCacheStatements(true);
  ASSERT_TRUE(db->executeUpdate("create table t (a)"));
  ASSERT_TRUE(db->executeUpdate("insert into t values (1), (2)"));
  const QString sql = "select a from t order by a";
  {
    auto first = db->executeQuery(sql);
    ASSERT_TRUE(first && first->next());
    // The first set is still open and using its statement, so the same SQL must get another one.
    // With a shared statement the second query would rewind the first set, which would then read 1
    // again and not 2.
    auto second = db->executeQuery(sql);
    ASSERT_TRUE(second && second->next());
    EXPECT_NE(first->statement(), second->statement());
    EXPECT_TRUE(first->next());
    EXPECT_EQ(first->intForColumnIndex(0), 2) << "the second set did not rewind the first";
  }
  // Both sets went out of scope above, so the cached statement is free to be taken again.
  auto again = db->executeQuery(sql);
  ASSERT_TRUE(again && again->next());
  EXPECT_EQ(again->statement(), db->cachedStatements().value(sql));
  // At least one earlier query and this one have used the statement.
  EXPECT_GE(again->statement()->useCount(), 2);
}

TEST_F(FMDatabaseTest, SavePointRollbackLeavesNoTransactionOpen) {
  ASSERT_TRUE(db->executeUpdate("create table t (a)"));
  auto error = db->inSavePoint([&](bool* rollback) {
    EXPECT_TRUE(db->executeUpdate("insert into t values (1)"));
    *rollback = true;
  });
  // A rollback asked for by the block counts as success, so no error is returned.
  EXPECT_FALSE(error);
  // In SQLite, rolling back to a save point leaves it on the stack, and an outermost one keeps its
  // transaction open until released. Nonzero autocommit shows that the release took place as well.
  EXPECT_NE(sqlite3_get_autocommit(db->sqliteHandle()), 0);
  EXPECT_FALSE(db->inSavePoint([&](bool*) { EXPECT_TRUE(db->executeUpdate("insert into t values (2)")); }));
  EXPECT_EQ(FMDatabaseAdditions::stringForQuery(*db, "select group_concat(a) from t"), "2");

  kc::Error nameError;
  // A null name and a name without a save point behind it must both fail, the latter with the
  // error filled in.
  EXPECT_FALSE(db->startSavePointWithName(QString(), &nameError));
  EXPECT_FALSE(db->releaseSavePointWithName("never-made", &nameError));
  EXPECT_EQ(nameError.domain, "FMDatabase");
}

TEST_F(FMDatabaseTest, SchemaLookupsAndFunctions) {
  // The mixed case here, against lower and upper case in the lookups, shows that table and column
  // names match regardless of case.
  ASSERT_TRUE(db->executeUpdate("create table Bookmarks (Title text)"));
  EXPECT_TRUE(FMDatabaseAdditions::tableExists(*db, "bookmarks"));
  EXPECT_FALSE(FMDatabaseAdditions::tableExists(*db, "history"));
  EXPECT_TRUE(FMDatabaseAdditions::columnExists(*db, "title", "BOOKMARKS"));
  EXPECT_FALSE(FMDatabaseAdditions::columnExists(*db, "url", "bookmarks"));
  auto schema = FMDatabaseAdditions::getSchema(*db);
  ASSERT_TRUE(schema && schema->next());
  // The schema reports the name as it was written in create table, not as it was looked up.
  EXPECT_EQ(schema->stringForColumn("name"), "Bookmarks");

  // Registers an SQL function of one argument, which hands its result back through the context: 21
  // gives 42.
  db->makeFunctionNamed("twice", 1, [](sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3_result_int(context, 2 * sqlite3_value_int(argv[0]));
  });
  EXPECT_EQ(FMDatabaseAdditions::intForQuery(*db, "select twice(?)", {21}), 42);
  EXPECT_TRUE(db->goodConnection());
  EXPECT_FALSE(db->setKeyWithData("k"));
}

TEST_F(FMDatabaseTest, KvcMagicSetsTextColumnsAsProperties) {
  // objectName is a property every QObject has, so the text column of that name sets it. The NULL
  // in other must not create a dynamic property.
  ASSERT_TRUE(db->executeUpdate("create table t (objectName, other)"));
  ASSERT_TRUE(db->executeUpdate("insert into t values ('named', NULL)"));
  auto rs = db->executeQuery("select * from t");
  ASSERT_TRUE(rs && rs->next());
  QObject object;
  rs->kvcMagic(object);
  EXPECT_EQ(object.objectName(), "named");
  EXPECT_FALSE(object.property("other").isValid());
}

TEST_F(FMDatabaseTest, BusyDatabaseFailsAfterTheRetryBound) {
  ASSERT_TRUE(db->executeUpdate("create table t (a)"));
  // The second connection keeps a transaction open, so writes through db find the database locked.
  auto holder = FMDatabase::databaseWithPath(path());
  ASSERT_TRUE(holder->open());
  ASSERT_TRUE(holder->beginTransaction());

  kc::AppLog::Capture log;
  db->setBusyRetryTimeout(5);
  EXPECT_FALSE(db->executeUpdate("insert into t values (1)"));
  EXPECT_EQ(db->lastErrorCode(), SQLITE_BUSY);
  EXPECT_TRUE(log.contains("Database busy"));

  db->setBusyRetryTimeout(0);  // the default: bounded by time, so the call returns
  EXPECT_FALSE(db->executeUpdate("insert into t values (2)"));
  EXPECT_EQ(db->lastErrorCode(), SQLITE_BUSY);

  // Ends the competing transaction; the insert that follows shows that the busy failures left db
  // usable.
  ASSERT_TRUE(holder->rollback());
  EXPECT_TRUE(db->executeUpdate("insert into t values (3)"));
}

TEST_F(FMDatabaseTest, PoolLendsConnectionsAndRefusesADoubleReturn) {
  auto pool = FMDatabasePool::databasePoolWithPath(path());
  pool->setMaximumNumberOfDatabasesToCreate(1);
  EXPECT_TRUE(pool->inDatabase([&](FMDatabase& lent) {
    EXPECT_TRUE(lent.checkedOut());
    EXPECT_EQ(pool->countOfCheckedOutDatabases(), 1u);
    kc::AppLog::Capture log;
    // The pool's only permitted connection is lent to the outer block, so the nested call is
    // refused at once and does not wait for it.
    EXPECT_FALSE(pool->inDatabase([](FMDatabase&) { ADD_FAILURE() << "over the limit"; }));
    EXPECT_TRUE(log.contains("Maximum number of databases (1) has already been reached!"));
    EXPECT_TRUE(lent.executeUpdate("create table t (a)"));
  }));
  EXPECT_EQ(pool->countOfCheckedInDatabases(), 1u);
  // Takes the idle connection from the first call, so the limit of 1 does not stand in the way.
  EXPECT_TRUE(
      pool->inTransaction([](FMDatabase& lent, bool*) { lent.executeUpdate("insert into t values (1)"); }));
  EXPECT_FALSE(pool->inTransaction([](FMDatabase& lent, bool* rollback) {
    lent.executeUpdate("insert into t values (2)");
    *rollback = true;
  }));
  // Opened outside the pool, this connection sees just what was committed to the file: the first
  // insert, not the rolled back second.
  std::shared_ptr<FMDatabase> reader = FMDatabase::databaseWithPath(path());
  ASSERT_TRUE(reader->open());
  EXPECT_EQ(FMDatabaseAdditions::intForQuery(*reader, "select count(*) from t"), 1);

  pool->releaseAllDatabases();
  EXPECT_EQ(pool->countOfOpenDatabases(), 0u);
  // The pool did not lend this connection but accepts it as idle, so returning it once more is the
  // double return that throws.
  pool->pushDatabaseBackInPool(reader);
  // Caught by hand because the exception's name and reason are checked, not just its type.
  try {
    pool->pushDatabaseBackInPool(reader);
    ADD_FAILURE() << "no exception";
  } catch (const FMDatabasePoolException& e) {
    EXPECT_EQ(e.name(), "Database already in pool");
    EXPECT_EQ(e.reason(), "The FMDatabase being put back into the pool is already present in the pool");
  }
}

}  // namespace

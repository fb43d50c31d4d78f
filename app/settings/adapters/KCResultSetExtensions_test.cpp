#include "adapters/KCResultSetExtensions.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMDatabaseQueue.h"
#include "sqlite/FMResultSet.h"

namespace kc::KCExtensions {
namespace {

TEST(KCResultSetExtensions, NullColumnsReadAsEmptyText) {
  kc::testing::TempDir dir;
  FMDatabaseQueue queue(QString::fromStdString((dir / "rows.sqlite").string()));
  QStringList texts, blobs;
  ASSERT_TRUE(queue.inDatabase([&](FMDatabase& db) {
    db.executeUpdate("create table t (name text, icon blob)");
    db.executeUpdate("insert into t values (?, ?)", QVariantList{"Kestrum", QByteArray("\x00\xff", 2)});
    db.executeUpdate("insert into t values (NULL, NULL)");
    auto rows = db.executeQuery("select name, icon from t order by rowid");
    while (rows && rows->next()) {
      texts << stringForColumn_(*rows, "name");
      blobs << dataStringForColumn(*rows, "icon");
    }
  }));
  EXPECT_EQ(texts, (QStringList{"Kestrum", ""}));
  EXPECT_EQ(blobs, (QStringList{"AP8=", ""}));
}

}  // namespace
}  // namespace kc::KCExtensions

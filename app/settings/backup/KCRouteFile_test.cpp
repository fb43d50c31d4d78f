// Reading a run's route.json: only known folder keys and names of one path component come back.
#include "backup/KCRouteFile.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"
#include "core/KCError.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

// Every rule of read() has one entry here that breaks it, next to a single name that passes.
TEST(KCRouteFileTest, ReadingKeepsOnlyKnownKeysAndNamesOfOnePathComponent) {
  testing::SettingsTestHome home;
  // The raw string leaves the backslashes to JSON, so "..\\x" is read as a name with one
  // backslash.
  const QString path = home.writeFile("route.json", R"({
    "browser": ["20260101090000_a_0011_Safari_17", "..", ".", "", "a/b", "..\\x", 7, null],
    "mail": [],
    "import": ["20260101090000_a_0011_Mail_1"],
    "desktop": "20260101090000_a_1100__"
  })");
  const Result<KCRouteFile::Route> route = KCRouteFile::read(path);
  ASSERT_TRUE(route) << route.error()->description.toStdString();
  // "import" is no folder key and the value of "desktop" is no array, so both members go, while
  // "mail" stays with its empty list.
  EXPECT_EQ(*route, KCRouteFile::Route({{"browser", {"20260101090000_a_0011_Safari_17"}}, {"mail", {}}}));
}

TEST(KCRouteFileTest, AMissingOrMalformedFileIsAnError) {
  testing::SettingsTestHome home;
  // The empty content still makes a file that opens, so it counts as malformed and not as missing.
  for (const QByteArray& content : {QByteArray("[1, 2]"), QByteArray("{not json"), QByteArray()}) {
    const Result<KCRouteFile::Route> route = KCRouteFile::read(home.writeFile("route.json", content));
    ASSERT_FALSE(route) << content.toStdString();
    EXPECT_EQ(route.error()->code, KCErrorFormat);
  }
  EXPECT_EQ(KCRouteFile::read(home.path("missing.json")).error()->code, KCErrorFileNotFound);
}

TEST(KCRouteFileTest, ItemsAreListedUnderTheFolderTheyLieIn) {
  // A base path that itself contains a folder named like a key lists nothing extra there.
  const QStringList items{"/home/mail/lib/DEV1/import/browser/run_0011_Safari_17",
                          "/home/mail/lib/DEV1/import/browser_bookmark/run_1100_Safari_17"};
  // Neither path has "mail" as its direct parent, so that type gets an empty list. The route is a
  // sorted map, so the order of the types does not affect the comparison.
  const auto route = KCRouteFile::routeWithItemPaths({2}, {1, 5}, items);
  ASSERT_TRUE(route);
  EXPECT_EQ(*route, KCRouteFile::Route({{"browser", {"run_0011_Safari_17"}},
                                        {"browser_bookmark", {"run_1100_Safari_17"}},
                                        {"mail", {}}}));
  // A type without a folder key gives no route at all.
  EXPECT_FALSE(KCRouteFile::routeWithItemPaths({15}, {}, items));
}

}  // namespace
}  // namespace kc

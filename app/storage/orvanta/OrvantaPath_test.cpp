/*
 * Checks the path functions on fixed texts, without the engine or the fake service. The edge cases
 * are the empty path, the bare root, doubled and trailing slashes, and dots at either end of a
 * name.
 */
#include "OrvantaPath.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc {
namespace {

// In "/a//b/" the doubled slash vanishes while the first and last ones stay as components.
TEST(OrvantaPathTest, ComponentsKeepTheRootAndATrailingSeparator) {
  const struct {
    QString path;
    QStringList components;
  } cases[] = {
      {"", {}},
      {"/", {"/"}},
      {"a", {"a"}},
      {"/a/b", {"/", "a", "b"}},
      {"a/b", {"a", "b"}},
      {"/a//b/", {"/", "a", "b", "/"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OrvantaPath::pathComponents(c.path), c.components) << c.path.toStdString();
}

// Only the last dot counts, so "photo.tar.jpg" gives "jpg".
TEST(OrvantaPathTest, ParentLastNameJoinAndExtension) {
  EXPECT_EQ(OrvantaPath::parentPath("/a/b"), "/a");
  EXPECT_EQ(OrvantaPath::parentPath("/a/b/"), "/a");
  EXPECT_EQ(OrvantaPath::parentPath("/a"), "/");
  EXPECT_EQ(OrvantaPath::parentPath("a"), "");
  EXPECT_EQ(OrvantaPath::lastName("/a/b/"), "b");
  EXPECT_EQ(OrvantaPath::lastName("/"), "/");
  EXPECT_EQ(OrvantaPath::join("/", "a"), "/a");
  EXPECT_EQ(OrvantaPath::join("/a", "b"), "/a/b");
  EXPECT_EQ(OrvantaPath::extension("photo.tar.jpg"), "jpg");
  EXPECT_EQ(OrvantaPath::extension("README"), "");
  EXPECT_EQ(OrvantaPath::extension(".profile"), "");
  EXPECT_EQ(OrvantaPath::extension("dots."), "");
}

}  // namespace
}  // namespace kc

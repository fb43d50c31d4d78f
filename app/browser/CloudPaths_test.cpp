// The cloud path arithmetic as tables: components, not string prefixes, and a trailing slash
// counted as none on either side.
#include <gtest/gtest.h>

#include "CloudPaths.h"
#include "QtTestPrinters.h"

namespace kc {
namespace {

// "/a/bc" under "/a/b" shares a string prefix and must still fail. The empty ancestor needs its
// own row: joined with an empty name it becomes "/", which "/a" starts with, so only the early
// return makes it false.
TEST(CloudPathsTest, SameOrBelowComparesWholeComponents) {
  const struct {
    const char* path;
    const char* ancestor;
    bool expected;
  } cases[] = {
      {"/a/b", "/a/b", true}, {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false}, {"/a/b", "/a/bc", false},
      {"/a", "/a/b", false},  {"/a", "/", true},        {"/", "/", true},         {"/", "/a", false},
      {"/a/", "/a", true},    {"/a", "/a/", true},      {"/a/b/", "/a/", true},   {"/ab/", "/a/", false},
      {"/a", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isCloudPathSameOrBelow(c.path, c.ancestor), c.expected) << c.path << " in " << c.ancestor;
  }
}

// "/a/b/c" in "/a" fails because the folder joined with the last component gives "/a/c", not the
// path itself.
TEST(CloudPathsTest, DirectlyInIsTheFolderOfTheLastComponent) {
  const struct {
    const char* path;
    const char* folder;
    bool expected;
  } cases[] = {
      {"/a/b", "/a", true}, {"/a/b", "/a/", true},   {"/a/b/", "/a", true},
      {"/a", "/", true},    {"/a/b/c", "/a", false}, {"/a/bc", "/a/b", false},
      {"/ab", "/a", false}, {"/a", "/a", false},     {"/", "/", false},
  };
  for (const auto& c : cases) {
    // EXPECT lets the loop go on after a failure, so the streamed pair tells which row failed.
    EXPECT_EQ(isCloudPathDirectlyIn(c.path, c.folder), c.expected) << c.path << " in " << c.folder;
  }
}

TEST(CloudPathsTest, JoiningAndTheLastComponent) {
  EXPECT_EQ(cloudPathJoining("/", "a"), "/a");
  EXPECT_EQ(cloudPathJoining("/a", "b"), "/a/b");
  EXPECT_EQ(cloudPathLastComponent("/a/b"), "b");
  EXPECT_EQ(cloudPathLastComponent("name"), "name");
}

}  // namespace
}  // namespace kc

// The merge walk over real listings' shapes: local entries below a local folder, cloud entries
// below a cloud folder, each list in its listing's own order.
#include "TreeMerge.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc {
namespace {

constexpr auto kLocalRoot = "/home/u/Downloads/photos";
constexpr auto kCloudRoot = "/Sync/photos";

// "a/" is a folder, "a" a file; paths relative to the root, in listing order.
QList<ListingEntry> localListing(const QStringList& relative) {
  QList<ListingEntry> listing;
  for (const QString& r : relative) {
    ListingEntry e;
    e.isDirectory = r.endsWith(u'/');
    e.path = QString(kLocalRoot) + u'/' + (e.isDirectory ? r.chopped(1) : r);
    listing.append(e);
  }
  return listing;
}

QList<CloudEntry> cloudListing(const QStringList& relative) {
  QList<CloudEntry> listing;
  for (const QString& r : relative) {
    CloudEntry e;
    e.isDirectory = r.endsWith(u'/');
    e.path = QString(kCloudRoot) + u'/' + (e.isDirectory ? r.chopped(1) : r);
    listing.append(e);
  }
  return listing;
}

TreeMergeResult walk(const QStringList& local, const QStringList& cloud) {
  QList<TreeEntry> l = localTreeEntries(localListing(local), kLocalRoot);
  QList<TreeEntry> c = cloudTreeEntries(cloudListing(cloud), kCloudRoot);
  sortTreeEntries(l);
  sortTreeEntries(c);
  return mergeWalk(l, c);
}

struct WalkCase {
  const char* name;
  QStringList local, cloud;
  bool overwrite;
  QString clashSubPath;  // empty: no clash
};

class MergeWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(MergeWalkTest, FindsReplacedFilesAndTheFirstKindClash) {
  const WalkCase& c = GetParam();
  const TreeMergeResult result = walk(c.local, c.cloud);
  EXPECT_EQ(result.overwrite, c.overwrite);
  if (c.clashSubPath.isEmpty()) {
    EXPECT_FALSE(result.clashLocal);
    EXPECT_FALSE(result.clashCloud);
    return;
  }
  ASSERT_TRUE(result.clashLocal && result.clashCloud);
  EXPECT_EQ(result.clashLocal->path, QString(kLocalRoot) + c.clashSubPath);
  EXPECT_EQ(result.clashCloud->path, QString(kCloudRoot) + c.clashSubPath);
  EXPECT_NE(result.clashLocal->isDirectory, result.clashCloud->isDirectory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeWalkTest,
    testing::Values(
        WalkCase{"BothEmpty", {}, {}, false, {}},
        WalkCase{"OneSideOnly", {"x/", "x/1.jpg", "z.jpg"}, {"y/", "y/2.jpg", "a.jpg"}, false, {}},
        WalkCase{"SameFoldersDisjointFiles", {"a/", "a/1.jpg"}, {"a/", "a/2.jpg"}, false, {}},
        WalkCase{"FileOnBothSides", {"a/", "a/1.jpg", "b.jpg"}, {"a/", "a/1.jpg", "c.jpg"}, true, {}},
        WalkCase{"ManyOverlapsStillOneFlag", {"1", "2", "3"}, {"1", "2", "3"}, true, {}},
        // A cloud file at a/b where the local tree holds a folder, with the folder's contents.
        WalkCase{"CloudFileOverLocalFolder", {"a/", "a/b/", "a/b/c"}, {"a/", "a/b"}, false, "/a/b"},
        WalkCase{"LocalFileUnderCloudFolder", {"a/", "a/b"}, {"a/", "a/b/", "a/b/c"}, false, "/a/b"},
        // The walk stops at the clash; what it saw before it still counts.
        WalkCase{"OverlapThenClash", {"a", "b/"}, {"a", "b"}, true, "/b"},
        // Letter case makes different entries, so neither a clash nor a replaced file.
        WalkCase{"CaseDiffers", {"A", "b/"}, {"a", "B"}, false, {}},
        // "a/x" lists before "a b" but sorts after it: walked in listing order, the file "a b" on
        // both sides would be passed by and missed.
        WalkCase{"ListingOrderIsNotSortedOrder", {"a/", "a/x", "a b"}, {"a b", "a/"}, true, {}},
        WalkCase{"ClashFoundAfterSorting", {"a/", "a/x/", "a.txt"}, {"a.txt", "a/", "a/x"}, true, "/a/x"}),
    [](const testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

TEST(TreeEntriesTest, PathsBelowTheRootStartWithASlash) {
  ListingEntry file;
  file.path = "/tmp/d/x";
  ListingEntry folder;
  folder.path = "/tmp/d/sub";
  folder.isDirectory = true;
  ListingEntry outside;  // beside the root, sharing its prefix
  outside.path = "/tmp/dx";
  EXPECT_EQ(localTreeEntries({file, folder, outside}, "/tmp/d"),
            (QList<TreeEntry>{{"/tmp/d/x", "/x", false}, {"/tmp/d/sub", "/sub", true}}));
  EXPECT_EQ(localTreeEntries({file}, "/tmp/d/"), (QList<TreeEntry>{{"/tmp/d/x", "/x", false}}));

  CloudEntry top;
  top.path = "/Sync";
  top.isDirectory = true;
  EXPECT_EQ(cloudTreeEntries({top}, "/"), (QList<TreeEntry>{{"/Sync", "/Sync", true}}));
}

TEST(TreeEntriesTest, SortIsLiteralAndCaseSensitive) {
  QList<TreeEntry> entries;
  for (const char* sub : {"/a/b", "/a.txt", "/a", "/B", "/a b"}) entries.append({sub, sub, false});
  sortTreeEntries(entries);
  QStringList order;
  for (const TreeEntry& e : entries) order.append(e.subPath);
  EXPECT_EQ(order, (QStringList{"/B", "/a", "/a b", "/a.txt", "/a/b"}));
}

}  // namespace
}  // namespace kc

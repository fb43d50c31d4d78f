// The user folder rules as a table: which key refuses a folder beside the listed ones, and the
// path the list keeps.
#include "UserFolderRules.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(UserFolderRulesTest, TheFirstRuleThatHoldsRefusesTheFolder) {
  // The fixed roots' folders: the home folder's Sync and CameraUpload, a standard folder there and
  // one the desktop put elsewhere.
  const QStringList synced{"/home/u/Sync", "/home/u/CameraUpload", "/home/u/Documents", "/media/u/Bilder",
                           "/home/u/Music"};
  const QStringList listed{"/Users/a/Foo", "/Users/c/Bar"};
  // Music's switch is off: it is not synchronised, but no user folder may overlap it either.
  const QStringList switchedOff{"/home/u/Music"};
  const struct {
    const char* path;
    QStringList listed;
    std::optional<QString> refusal;
  } cases[] = {
      {"/", {}, "userFolderRootErrorMessage"},
      {"/", listed, "userFolderRootErrorMessage"},
      {"//", {}, "userFolderRootErrorMessage"},
      {"/Users/a/Foo", listed, "userFolderDuplicateErrorMessage"},
      {"/Users/a/Foo/", listed, "userFolderDuplicateErrorMessage"},
      {"/Users/a/Foo/Sub", listed, "userFolderParentErrorMessage"},
      {"/Users/a/Foo/../Foo/Sub", listed, "userFolderParentErrorMessage"},
      // A folder that holds a listed one would sync its files into two cloud folders.
      {"/Users/a", listed, "userFolderParentErrorMessage"},
      {"/Users", listed, "userFolderParentErrorMessage"},
      {"/Users/b/Foo", listed, "userFolderDuplicateNameErrorMessage"},
      // The rules run entry by entry: the first entry's name clash comes before the second's overlap.
      {"/Users/c/Bar/Foo", listed, "userFolderDuplicateNameErrorMessage"},
      // Components, not text: a sibling whose name begins with the listed name is no parent.
      {"/Users/a/FooBar", listed, std::nullopt},
      {"/Users/a/Fo", listed, std::nullopt},
      {"/Users/b/Baz", listed, std::nullopt},
      // Names and paths are compared in normal form C.
      {"/Users/b/Cafe\u0301", {"/Users/a/Caf\u00e9"}, "userFolderDuplicateNameErrorMessage"},
      {"/Users/a/Cafe\u0301", {"/Users/a/Caf\u00e9"}, "userFolderDuplicateErrorMessage"},
      {"/Users/a/Cafe\u0301/x", {"/Users/a/Caf\u00e9"}, "userFolderParentErrorMessage"},
      // A folder the sync synchronises anyway, one inside it or one holding it (the home folder
      // holds Sync) would overlap its root, whatever the list holds.
      {"/home/u/Documents", {}, "userFolderDuplicateErrorMessage"},
      {"/home/u/Sync/Sub", {}, "userFolderParentErrorMessage"},
      {"/home/u", {}, "userFolderParentErrorMessage"},
      {"/home/u/", listed, "userFolderParentErrorMessage"},
      {"/media", {}, "userFolderParentErrorMessage"},
      {"/media/u/Bilder/2024", {"/Users/x/2024"}, "userFolderParentErrorMessage"},
      {"/home/u/Music", {}, "userFolderStandardFolderErrorMessage"},
      {"/home/u/Music/Jazz/", listed, "userFolderStandardFolderErrorMessage"},
      {"/home/u/Musical", {}, std::nullopt},
      {"/home/u/Documents2", {}, std::nullopt},
      {"/home/u/Projects", listed, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(userFolderRefusal(QString::fromUtf8(c.path), synced, switchedOff, c.listed), c.refusal);
  }
}

TEST(UserFolderRulesTest, TheListKeepsTheCleanPathInNormalFormC) {
  EXPECT_EQ(userFolderListedPath(QString::fromUtf8("/Users/a/Cafe\u0301/")),
            QString::fromUtf8("/Users/a/Caf\u00e9"));
  EXPECT_EQ(userFolderListedPath("/Users/a/./b/../Foo"), "/Users/a/Foo");
}

}  // namespace
}  // namespace kc

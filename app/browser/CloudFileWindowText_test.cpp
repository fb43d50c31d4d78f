// The cloud file window's texts: the usage line, the "%@" texts and a new folder's name.
#include <gtest/gtest.h>

#include "NewFolderName.h"
#include "ObjectFormat.h"
#include "QtTestPrinters.h"
#include "StorageUsageLine.h"

namespace kc {
namespace {

// Checks three free functions that turn window data into text, each against literal results. The
// usage table gives the capacity as text counted in units of 2^30 bytes: 1.5 of 50 is 3 percent,
// and 60 of 50 stays 120 instead of being cut to 100. A capacity that is zero, negative,
// unreadable or too large counts as 0 bytes, with 0 percent.
TEST(StorageUsageLineTest, TheBarIsTheUsedShareOfTheCapacityAndNeverDividesByNothing) {
  constexpr quint64 kGiB = quint64(1) << 30;
  const struct {
    quint64 used;
    const char* capacity;
    double percent;
    const char* text;
  } cases[] = {
      {kGiB * 3 / 2, "50", 3, "1.5 GB / 50.0 GB"},
      {0, "50", 0, "0 Bytes / 50.0 GB"},
      {kGiB * 60, "50", 120, "60.0 GB / 50.0 GB"},
      {100, "0", 0, "100 Bytes / 0 Bytes"},
      {100, "-2", 0, "100 Bytes / 0 Bytes"},
      {100, "", 0, "100 Bytes / 0 Bytes"},
      {100, "many", 0, "100 Bytes / 0 Bytes"},
      {100, "99999999999", 0, "100 Bytes / 0 Bytes"},  // more bytes than a signed count holds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    const StorageUsageLine line = storageUsageLine(c.used, c.capacity);
    EXPECT_DOUBLE_EQ(line.percent, c.percent);
    EXPECT_EQ(line.text, c.text);
  }
}

TEST(ObjectFormatTest, PlaceholdersAreFilledInOrder) {
  EXPECT_EQ(formatObjects("kestrum cloud - %@", {"Search:/Documents"}), "kestrum cloud - Search:/Documents");
  // Filled-in text is not scanned again: the second value goes to the format's own second
  // placeholder, where a rescan would give "1 2 / %@".
  EXPECT_EQ(formatObjects("%@ / %@", {"1 %@", "2"}), "1 %@ / 2") << "a value's own %@ stays";
  // Too few values leave the remaining placeholders standing; in the next check a value without a
  // placeholder is dropped.
  EXPECT_EQ(formatObjects("%@ / %@", {"1"}), "1 / %@");
  EXPECT_EQ(formatObjects("no placeholder", {"1"}), "no placeholder");
}

TEST(NewFolderNameTest, TheNameItselfOrTheFirstFreeNumberFromTwoWhateverTheLetterCase) {
  const struct {
    QStringList existing;
    const char* name;
  } cases[] = {
      {{}, "New Folder"},
      {{"Other", "New Folder (2)"}, "New Folder"},
      {{"new folder"}, "New Folder (2)"},
      // Each candidate is looked for in the whole list again.
      {{"New Folder (3)", "New Folder (2)", "NEW FOLDER"}, "New Folder (4)"},
      {{"New Folder", "New Folder (3)"}, "New Folder (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing.join(", ").toStdString());
    EXPECT_EQ(newFolderName(c.existing, "New Folder"), c.name);
  }
}

}  // namespace
}  // namespace kc

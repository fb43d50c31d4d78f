// What a properties window shows of items listed from the fake service through the scripted HTTP
// backend.
#include "PropertyFields.h"

#include <gtest/gtest.h>

#include "DateText.h"
#include "FileItem.h"
#include "QtTestPrinters.h"
#include "testsupport/BrowserTestCloud.h"

namespace kc {
namespace {

TEST(PropertyFieldsTest, AFileAndAFolderAsListed) {
  testing::BrowserTestCloud cloud(2);
  const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000);
  // The 1536 bytes are 1.5 times 1024, which gives the "1.5 KB" expected below. The name has two
  // dots, so a name cut at its first dot would show up.
  cloud.putFile("/Documents/reports/report.final.pdf", QByteArray(1536, 'r'), date);
  cloud.putFolder("/Documents/reports/Photos");
  const FileItem::Ptr reports = FileItem::make("/Documents/reports", "reports", true, nullptr);
  ASSERT_TRUE(cloud.list(reports));
  // Stops the test here if the listing is short, since the next step reads entries 0 and 1.
  ASSERT_EQ(reports->children().size(), 2);

  // No order is assumed: of the two children, the one that is not a folder is taken.
  const FileItem::Ptr file =
      reports->children()[1]->isDirectory() ? reports->children()[0] : reports->children()[1];
  const PropertyFields fileFields = PropertyFields::of(*file);
  EXPECT_EQ(fileFields.icon, "icon_106_128");
  EXPECT_EQ(fileFields.name, "report.final.pdf");
  EXPECT_EQ(fileFields.kind, file->kind());
  EXPECT_EQ(fileFields.place, "/Documents/reports");
  EXPECT_EQ(fileFields.size, "1.5 KB");
  EXPECT_EQ(fileFields.modDate, Util::humanReadable(date));

  // An empty list gives a null pointer here, which the next check catches.
  const FileItem::Ptr folder = reports->childrenOfDir().value(0);
  ASSERT_TRUE(folder);
  const PropertyFields folderFields = PropertyFields::of(*folder);
  EXPECT_EQ(folderFields.icon, "icon_27_128");
  EXPECT_EQ(folderFields.name, "Photos");
  EXPECT_EQ(folderFields.place, "/Documents/reports");
  EXPECT_EQ(folderFields.size, "--");
}

}  // namespace
}  // namespace kc

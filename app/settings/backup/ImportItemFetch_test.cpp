// Fetching an exported item for its importer, against the fake service through the real scripted
// HTTP backend: only the files the importer reads come down, and an item whose files are too large
// or do not fit in the free space is refused before any download.
#include "backup/ImportItemFetch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "QtTestPrinters.h"
#include "backup/KCDesktopImporter.h"
#include "backup/KCNetworkWiFiImporter.h"
#include "morvane/testsupport/MorvaneTestAccount.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

const QString kItem = QStringLiteral("/Settings/DVOFFICEPC0001/import/desktop/20261128201500_a_1100_App_1.0");
const QByteArray kExportJson = R"({"desktop": {}, "version": "1.0"})";
const QByteArray kArchive(3000, 'z');

class ImportItemFetchTest : public ::testing::Test {
 protected:
  ImportItemFetchTest() {
    // The item as another device leaves it, with more in it than an importer reads.
    home_.writeFile("item/export.json", kExportJson);
    home_.writeFile("item/backup.zip", kArchive);
    home_.writeFile("item/display.html", "<html></html>");
    home_.writeFile("item/filler", QByteArray(200000, 'f'));
    const auto storage = Storage::storage();
    QString folder;
    for (const QString& name : kItem.section(u'/', 1, -2).split(u'/')) {
      folder += u'/' + name;
      storage->mkdir(folder, {});
    }
    storage->uploadFromLocalPath(home_.path("item"), kItem, {}, true, "overwrite", {});
    EXPECT_FALSE(storage->error()) << storage->error().value_or(Error{}).description.toStdString();
    morvane_.ClearLog();
  }

  // The names of the files downloaded since the log was cleared.
  QStringList downloads() {
    QStringList names;
    for (const fakecloud::MorvaneRequest& request : morvane_.Requests())
      if (request.operation == "download/begin")
        names << QString::fromStdString(request.params.at("path")).section(u'/', -1);
    return names;
  }
  QStringList localNames() const {
    return QDir(local_).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  }

  testing::MorvaneTestAccount cloud_;
  fakecloud::MorvaneServer& morvane_ = cloud_.morvane;
  testing::SettingsTestHome home_;
  const QString local_ = home_.path("fetched");
};

// The report page and the filler stay in the cloud; each importer's files come down whole.
TEST_F(ImportItemFetchTest, OnlyTheFilesTheImporterReadsAreFetched) {
  struct Case {
    const char* name;
    QList<KCImporterFile> files;
    QStringList fetched;
  };
  const Case cases[] = {
      {"Wi-Fi", KCNetworkWiFiImporter().itemFiles(), {"export.json"}},
      {"desktop", KCDesktopImporter().itemFiles(), {"backup.zip", "export.json"}},
      {"a file the item lacks", {{"missing.json", 100}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    morvane_.ClearLog();
    ASSERT_TRUE(QDir(local_).removeRecursively());

    const std::optional<Error> failed =
        ImportItemFetch::fetch(*Storage::storage(), kItem, local_, c.files, 1 << 20);
    EXPECT_FALSE(failed) << failed.value_or(Error{}).description.toStdString();

    QStringList sorted = downloads();
    sorted.sort();
    EXPECT_EQ(sorted, c.fetched);
    EXPECT_EQ(localNames(), c.fetched);
    EXPECT_EQ(QFileInfo(local_).permissions() & 0x0077, 0) << "the folder is the user's alone";
  }
}

// Refused before anything is downloaded or made: files that do not fit in the free space, and a
// file larger than the importer takes (or a folder under its name).
TEST_F(ImportItemFetchTest, AnItemThatCannotBeTakenIsRefusedBeforeAnyDownload) {
  // As the cloud lists them: their stored sizes, which the downloads fetch.
  quint64 needed = 0;
  for (const CloudEntry& entry : Storage::storage()->getList(kItem))
    if (entry.name == "export.json" || entry.name == "backup.zip") needed += entry.size;
  ASSERT_GE(needed, quint64(kExportJson.size() + kArchive.size()));
  struct Case {
    const char* name;
    QList<KCImporterFile> files;
    quint64 available;
    int code;
  };
  const Case cases[] = {
      {"no room for both", KCDesktopImporter().itemFiles(), needed - 1, ImportItemFetch::kImportItemNoSpace},
      {"no room at all", KCDesktopImporter().itemFiles(), 0, ImportItemFetch::kImportItemNoSpace},
      {"larger than its cap",
       {{"export.json", 10}, {"backup.zip", 1 << 20}},
       1 << 20,
       ImportItemFetch::kImportItemTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    morvane_.ClearLog();

    const std::optional<Error> refused =
        ImportItemFetch::fetch(*Storage::storage(), kItem, local_, c.files, c.available);

    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->domain, ImportItemFetch::kErrorDomain);
    EXPECT_EQ(refused->code, c.code);
    EXPECT_EQ(downloads(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(local_));
  }
  // Just enough room is enough.
  EXPECT_FALSE(
      ImportItemFetch::fetch(*Storage::storage(), kItem, local_, KCDesktopImporter().itemFiles(), needed));
  EXPECT_EQ(localNames(), QStringList({"backup.zip", "export.json"}));
}

// The free space is that of the file system the folder will be made on.
TEST_F(ImportItemFetchTest, TheFreeSpaceIsReadWhereTheFolderWillBe) {
  const QStorageInfo volume(home_.path(""));
  const quint64 available = ImportItemFetch::availableBytes(home_.path("not/made/yet"));
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, quint64(volume.bytesTotal()));
}

}  // namespace
}  // namespace kc

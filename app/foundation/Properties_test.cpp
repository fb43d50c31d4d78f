/*
 * Checks which configuration getters answer for the shipped bundle resource, for a bundle or
 * dictionary without the keys, and for a hand-made map holding values of other types. answers()
 * turns a Properties into pairs of key and flag, so the first two tests can sweep the getters and
 * name the key that fails. Those tests choose the bundle folder through an environment variable
 * and reset the main bundle and the shared Properties, both process-wide, before the first read
 * and again afterwards.
 */
#include "Properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "Bundle.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

// Whether each of the 27 getters answers, by key.
std::vector<std::pair<const char*, bool>> answers(const Properties& p) {
  // The keys are written out beside their getters, so a getter added to Properties is swept only
  // once it has a row here. The pairs hold string literals and flags, nothing that points into p,
  // so the result may outlive a temporary Properties.
  return {
      {"imagePreviewMaxMBSize", p.imagePreviewMaxMBSize().has_value()},
      {"moviePreviewMaxMBSize", p.moviePreviewMaxMBSize().has_value()},
      {"textPreviewMaxMBSize", p.textPreviewMaxMBSize().has_value()},
      {"musicPreviewMaxMBSize", p.musicPreviewMaxMBSize().has_value()},
      {"imagePreviewExt", p.imagePreviewExt().has_value()},
      {"moviePreviewExt", p.moviePreviewExt().has_value()},
      {"textPreviewExt", p.textPreviewExt().has_value()},
      {"musicPreviewExt", p.musicPreviewExt().has_value()},
      {"imageThumbnailExt", p.imageThumbnailExt().has_value()},
      {"movieThumbnailExt", p.movieThumbnailExt().has_value()},
      {"previewMinWidth", p.previewMinWidth().has_value()},
      {"icons", p.icons().has_value()},
      {"syncFolderDisplayName", p.syncFolderDisplayName().has_value()},
      {"desktopFolderDisplayName", p.desktopFolderDisplayName().has_value()},
      {"documentsFolderDisplayName", p.documentsFolderDisplayName().has_value()},
      {"photosFolderDisplayName", p.photosFolderDisplayName().has_value()},
      {"cameraUploadFolderDisplayName", p.cameraUploadFolderDisplayName().has_value()},
      {"musicFolderDisplayName", p.musicFolderDisplayName().has_value()},
      {"moviesFolderDisplayName", p.moviesFolderDisplayName().has_value()},
      {"quillboxFolderDisplayName", p.quillboxFolderDisplayName().has_value()},
      {"userFolderDisplayName", p.userFolderDisplayName().has_value()},
      {"trashFolderDisplayName", p.trashFolderDisplayName().has_value()},
      {"backupList", p.backupList().has_value()},
      {"macImportList", p.macImportList().has_value()},
      {"iOSImportList", p.iOSImportList().has_value()},
      {"winImportList", p.winImportList().has_value()},
      {"andoridImportList", p.andoridImportList().has_value()},
  };
}

TEST(PropertiesTest, TheShippedResourceAnswersEveryKey) {
  // The folder must be set before the resets, and both resets must precede sharedInstance(); an
  // instance made earlier in the process would otherwise be tested in place of this folder's.
  testing::ScopedEnv bundle("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR);
  Bundle::resetMainBundle();
  Properties::resetSharedInstance();
  const Properties& properties = Properties::sharedInstance();
  for (const auto& [key, answered] : answers(properties)) EXPECT_TRUE(answered) << key;

  EXPECT_TRUE(properties.imageThumbnailExt()->contains("jpg"));
  const QStringList iconExtensions = properties.icons()->keys();
  for (const QString& extension : iconExtensions) EXPECT_EQ(extension, extension.toLower());
  const QStringList importKinds = {"browserBookmark", "WiFi", "addressBook", "desktop"};
  const std::vector<std::optional<QList<Properties::Item>>> importLists = {
      properties.macImportList(), properties.iOSImportList(), properties.winImportList(),
      properties.andoridImportList()};
  for (const auto& list : importLists) {
    // Stops the test on an empty list, for which the loop below would pass without checking a
    // single item.
    ASSERT_FALSE(list->isEmpty());
    for (const Properties::Item& item : *list) {
      EXPECT_TRUE(importKinds.contains(item.key)) << item.key.toStdString();
      EXPECT_FALSE(item.name.isEmpty());
    }
  }
  // Compared as one ordered list because the order is the display order: a swapped, missing or
  // extra key fails.
  QStringList backupKeys;
  const QList<Properties::Item> backupList = properties.backupList().value();
  for (const Properties::Item& item : backupList) backupKeys.append(item.key);
  EXPECT_EQ(backupKeys, (QStringList{"backupBasic", "backupBrowser", "backupMail", "backupNetwork",
                                     "backupAddressbook", "backupApplication", "backupiTunes"}));
  // Drops what was read from this folder so that a later test in the process reads its own; treat
  // properties as gone from here on.
  Properties::resetSharedInstance();
  Bundle::resetMainBundle();
}

TEST(PropertiesTest, WithoutTheResourceEveryGetterAnswersNothing) {
  // An empty folder stands in for the bundle, so each getter has to answer std::nullopt and not a
  // default such as 0 or an empty text.
  testing::TempDir emptyBundle;
  testing::ScopedEnv bundle("KESTRUM_BUNDLE_DIR", emptyBundle.str());
  Bundle::resetMainBundle();
  Properties::resetSharedInstance();
  for (const auto& [key, answered] : answers(Properties::sharedInstance())) EXPECT_FALSE(answered) << key;
  Properties::resetSharedInstance();
  Bundle::resetMainBundle();

  for (const auto& [key, answered] : answers(Properties::fromFile(KC_RESOURCES_DIR "/Info.plist"))) {
    // A dictionary without these keys.
    EXPECT_FALSE(answered) << key;
  }
}

TEST(PropertiesTest, ValuesOfAnotherTypeReadAsMissing) {
  const Properties properties(QVariantMap{
      {"imagePreviewMaxMBSize", QString("20")},
      {"moviePreviewMaxMBSize", 2.5},
      {"previewMinWidth", qlonglong(240)},
      {"syncFolderDisplayName", 7},
      {"textPreviewExt", QVariantList{"txt", 3, "md"}},
      {"musicPreviewExt", QString("mp3")},
      {"icons", QVariantMap{{"pdf", "icon_pdf"}, {"bad", 1}}},
      {"backupList", QVariantList{QVariantMap{{"key", "backupMail"}, {"name", "Mail"}}, "stray"}},
      {"macImportList", QVariantMap{}},
  });
  // The text "20" is not converted: a number has to be stored as a number.
  EXPECT_FALSE(properties.imagePreviewMaxMBSize());
  EXPECT_EQ(properties.moviePreviewMaxMBSize(), 2.5);
  // An integer does count as a number, so 240 reads as 240.0.
  EXPECT_EQ(properties.previewMinWidth(), 240.0);
  EXPECT_FALSE(properties.syncFolderDisplayName());
  // Within a list or map the type rule applies to each element: the 3 is dropped, "txt" and "md"
  // keep their order, and the getter still answers. The "bad" icon and the "stray" backup row are
  // dropped likewise.
  EXPECT_EQ(properties.textPreviewExt(), (QStringList{"txt", "md"}));
  // A lone text is not taken for a list of one.
  EXPECT_FALSE(properties.musicPreviewExt());
  EXPECT_EQ(properties.icons(), (QMap<QString, QString>{{"pdf", "icon_pdf"}}));
  EXPECT_EQ(properties.backupList(), (QList<Properties::Item>{{"backupMail", "Mail"}}));
  // An empty map is still no list, so this reads as missing and not as an empty list.
  EXPECT_FALSE(properties.macImportList());
}

}  // namespace
}  // namespace kc

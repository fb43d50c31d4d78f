// The application's read-only configuration: the bundle resource "Properties.plist", read once.
// Its values tune the browser's previews and thumbnails, name the category folders and list the
// items of the backup preferences and of the imports from other devices.
//
// A key that is missing, or holds a value of another type, reads as std::nullopt; without the
// resource every getter answers so. Immutable once made, so safe from any thread.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace kc {

class Properties {
 public:
  // A row of the backup and import lists: a user-defaults key or kind identifier, and the name
  // shown for it.
  struct Item {
    QString key;
    QString name;
    bool operator==(const Item&) const = default;
  };

  // Made on first use from the main bundle's resource.
  static const Properties& sharedInstance();
  // Forgets the shared instance; the next sharedInstance() reads the resource again (tests).
  static void resetSharedInstance();

  // The values of a property-list file whose top level is a dictionary; no values when the file
  // is missing or holds something else.
  static Properties fromFile(const QString& path);
  explicit Properties(const QVariantMap& values = {});

  // Size limits of the previews, in MiB.
  std::optional<double> imagePreviewMaxMBSize() const { return number("imagePreviewMaxMBSize"); }
  std::optional<double> moviePreviewMaxMBSize() const { return number("moviePreviewMaxMBSize"); }
  std::optional<double> textPreviewMaxMBSize() const { return number("textPreviewMaxMBSize"); }
  std::optional<double> musicPreviewMaxMBSize() const { return number("musicPreviewMaxMBSize"); }
  // File extensions, lower case, without the dot.
  std::optional<QStringList> imagePreviewExt() const { return texts("imagePreviewExt"); }
  std::optional<QStringList> moviePreviewExt() const { return texts("moviePreviewExt"); }
  std::optional<QStringList> textPreviewExt() const { return texts("textPreviewExt"); }
  std::optional<QStringList> musicPreviewExt() const { return texts("musicPreviewExt"); }
  std::optional<QStringList> imageThumbnailExt() const { return texts("imageThumbnailExt"); }
  std::optional<QStringList> movieThumbnailExt() const { return texts("movieThumbnailExt"); }
  // The narrowest width of the browser's preview pane, in points.
  std::optional<double> previewMinWidth() const { return number("previewMinWidth"); }
  // Lower-case extension -> name of the image shown as the file's icon.
  std::optional<QMap<QString, QString>> icons() const;

  std::optional<QString> syncFolderDisplayName() const { return text("syncFolderDisplayName"); }
  std::optional<QString> desktopFolderDisplayName() const { return text("desktopFolderDisplayName"); }
  std::optional<QString> documentsFolderDisplayName() const { return text("documentsFolderDisplayName"); }
  std::optional<QString> photosFolderDisplayName() const { return text("photosFolderDisplayName"); }
  std::optional<QString> cameraUploadFolderDisplayName() const {
    return text("cameraUploadFolderDisplayName");
  }
  std::optional<QString> musicFolderDisplayName() const { return text("musicFolderDisplayName"); }
  std::optional<QString> moviesFolderDisplayName() const { return text("moviesFolderDisplayName"); }
  std::optional<QString> quillboxFolderDisplayName() const { return text("quillboxFolderDisplayName"); }
  std::optional<QString> userFolderDisplayName() const { return text("userFolderDisplayName"); }
  std::optional<QString> trashFolderDisplayName() const { return text("trashFolderDisplayName"); }

  // The settings items of the backup preferences, in display order ("key" a user-defaults key).
  std::optional<QList<Item>> backupList() const { return items("backupList"); }
  // The kinds importable from each kind of device ("key" a kind identifier such as "WiFi").
  std::optional<QList<Item>> macImportList() const { return items("macImportList"); }
  std::optional<QList<Item>> iOSImportList() const { return items("iOSImportList"); }
  std::optional<QList<Item>> winImportList() const { return items("winImportList"); }
  std::optional<QList<Item>> andoridImportList() const { return items("andoridImportList"); }

 private:
  std::optional<double> number(const char* key) const;
  std::optional<QString> text(const char* key) const;
  std::optional<QStringList> texts(const char* key) const;
  std::optional<QList<Item>> items(const char* key) const;

  QVariantMap values_;
};

}  // namespace kc

/*
 * Builds the desktop item in two phases that share state through the members. JSONObject() reads
 * both records from KCDesktop, has checkedCopy() place each usable picture in a fresh copy folder,
 * and sets archiveTarget_ and leftOut_. backup() and resultNote() only read those two, so they
 * mean something only after JSONObject() has run, which is the order KCExporter::writeItem()
 * keeps.
 */
#include "backup/KCDesktopExporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "AppLog.h"
#include "Paths.h"
#include "adapters/KCDesktop.h"
#include "adapters/PictureFile.h"
#include "core/KCError.h"

namespace kc {

KCDesktopExporter::KCDesktopExporter() { setItem(KCSettingTypeDesktop, CreateKCAttributes(1, 1, 0, 0)); }

std::optional<QVariantMap> KCDesktopExporter::JSONObject() {
  KC_LOG("", "%s", "desktop export");
  // Both members are cleared first, so a second run of the same exporter cannot pack or report
  // what the first one found.
  leftOut_.clear();
  archiveTarget_.clear();
  KCDesktop desktop;
  QVariantMap wallpaper = desktop.wallpaperObject();
  const QString temporary = Paths::privateTemporaryDirectory();
  // Assigning here destroys the folder of an earlier run together with its copies. With no private
  // temporary directory the pointer stays null, and checkedCopy() then answers an internal error,
  // so a successful copy implies a usable copyFolder_.
  copyFolder_ =
      temporary.isEmpty()
          ? nullptr
          : std::make_unique<QTemporaryDir>(QDir(temporary).filePath(QStringLiteral("desktop-XXXXXX")));
  const QString wallpaperPath = wallpaper.value(QStringLiteral("path")).toString();
  const Result<QString> copy = wallpaperPath.isEmpty()
                                   ? Result<QString>(KCExtensions::errorWithKCErrorCode(
                                         KCErrorFileNotFound, QString::fromUtf8(kKCDesktopNoPictureText)))
                                   : checkedCopy(wallpaperPath, QFileInfo(wallpaperPath).fileName());
  if (copy) {
    archiveTarget_ = copyFolder_->path();
  } else {
    // The settings are backed up all the same; the item says the picture is not in it.
    leftOut_ = copy.error()->description;
    // The mark has to be set before desktopObject is built below, because that map takes its own
    // copy of the record.
    wallpaper.insert(QString::fromUtf8(kKCDesktopPictureLeftOutKey), true);
    KC_LOG("", "The desktop picture is left out: %s", qUtf8Printable(leftOut_));
  }
  const QVariantMap screensaver = desktop.screensaverObject();
  const QString screensaverPicture = screensaver.value(QStringLiteral("path")).toString();
  // A screen saver module (a folder) or the wallpaper itself needs no copy of its own.
  if (screensaverPicture != wallpaperPath && QFileInfo(screensaverPicture).isFile() &&
      checkedCopy(screensaverPicture, KCDesktop::screensaverPictureEntry(screensaverPicture)))
    archiveTarget_ = copyFolder_->path();
  const QVariantMap desktopObject{{QStringLiteral("wallpaper"), wallpaper},
                                  {QStringLiteral("screensaver"), screensaver}};
  KC_LOG("", "%s", QJsonDocument::fromVariant(desktopObject).toJson(QJsonDocument::Compact).constData());
  return JSONObjectWithPayload("desktop", desktopObject);
}

Result<QString> KCDesktopExporter::checkedCopy(const QString& picture, const QString& entry) {
  const QFileInfo original(picture);
  if (!original.exists()) {
    KC_LOG("", "No picture %s", qUtf8Printable(picture));
    return KCExtensions::errorWithKCErrorCode(KCErrorFileNotFound,
                                              QString::fromUtf8(kKCDesktopMissingPictureText));
  }
  // Only a regular file is read: a device or a pipe would never end.
  if (!original.isFile()) {
    KC_LOG("", "Refused the picture %s: not a file", qUtf8Printable(picture));
    return PictureFile::notAPictureError();
  }
  // A picture of exactly kMaxPictureBytes still passes; one byte more is refused before anything
  // is copied.
  if (uint64_t(original.size()) > PictureFile::kMaxPictureBytes) {
    KC_LOG("", "Refused the picture %s: too large", qUtf8Printable(picture));
    return PictureFile::tooLargeError();
  }
  if (!copyFolder_ || !copyFolder_->isValid() || entry.isEmpty())
    return KCExtensions::errorWithKCErrorCode(KCErrorInternal);
  const QString copy = copyFolder_->filePath(entry);
  QFile in(picture);
  // The entry may name subfolders, hence mkpath() first. QFile::copy() never overwrites, so an
  // entry name already present in the folder counts as a failure.
  if (!QDir().mkpath(QFileInfo(copy).path()) || !in.copy(copy)) {
    KC_LOG("", "Failed:copy[%s, path=%s]", qUtf8Printable(in.errorString()), qUtf8Printable(picture));
    return KCExtensions::errorWithKCErrorCode(KCErrorInternal);
  }
  if (!PictureFile::isPicture(copy)) {
    KC_LOG("", "Refused the picture %s: not a picture", qUtf8Printable(picture));
    // The folder is packed as a whole, so a refused file left here would travel along with the
    // other picture.
    QFile::remove(copy);
    return PictureFile::notAPictureError();
  }
  // The copy is ours alone, and its archive entry carries the picture's own time.
  QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QFile stamped(copy);
  // ReadWrite opens without truncating, which WriteOnly alone would do. If the open fails, the
  // copy is still used, only with its own time.
  if (stamped.open(QIODevice::ReadWrite))
    stamped.setFileTime(original.lastModified(), QFileDevice::FileModificationTime);
  return copy;
}

bool KCDesktopExporter::backup() { return !archiveTarget_.isEmpty() && archiveWithPath(archiveTarget_); }

QString KCDesktopExporter::failureText() const { return QString::fromUtf8(kKCDesktopExporterErrorText); }

QString KCDesktopExporter::resultNote() const {
  return leftOut_.isEmpty() ? QString() : QString::fromUtf8(kKCDesktopPictureLeftOutText).arg(leftOut_);
}

}  // namespace kc

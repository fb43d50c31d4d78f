#include "adapters/KCDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>

#include "AppLog.h"
#include "Bundle.h"
#include "Paths.h"
#include "Plist.h"
#include "adapters/KCException.h"
#include "adapters/PictureFile.h"
#include "core/KCConstants.h"
#include "core/KCError.h"
#include "core/KCManager.h"
#include "zip/ZipArchive.h"

namespace kc {
namespace {

QString debugText(const QVariantMap& map) {
  QStringList parts;
  for (auto it = map.cbegin(); it != map.cend(); ++it)
    parts << QStringLiteral("%1 = %2").arg(it.key(), it->toString());
  return "{" + parts.join("; ") + "}";
}

QString requiredString(const QVariantMap& map, const char* key, const char* what) {
  const QVariant value = map.value(QLatin1String(key));
  if (value.typeId() != QMetaType::QString)
    throw KCException("NSInvalidArgumentException", QStringLiteral("%1 has no %2").arg(what, key));
  return value.toString();
}

// {"path", "module_name"} from "moduleDict" of the screen saver preferences file.
QVariantMap preferencesScreensaverObject(const QString& file) {
  const QVariant preferences = Plist::readFile(file);
  if (preferences.typeId() != QMetaType::QVariantMap)
    throw KCException("NSInvalidArgumentException", "no screen saver preferences");
  const QVariant module = preferences.toMap().value("moduleDict");
  if (module.typeId() != QMetaType::QVariantMap)
    throw KCException("NSInvalidArgumentException", "screen saver preferences have no moduleDict");
  const QVariantMap moduleDict = module.toMap();
  return {{"path", requiredString(moduleDict, "path", "moduleDict")},
          {"module_name", requiredString(moduleDict, "moduleName", "moduleDict")}};
}

QString screensaverFile() { return KCManager::preferencePaths().value(kKCScreenSaverPath).toString(); }

// The entry name of a recorded picture path: its last component; empty for none or "." and "..".
QString pictureName(const QString& recordedPath) {
  const QString name = QFileInfo(recordedPath).fileName();
  return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

}  // namespace

QString KCDesktop::restoredPicturesPath() {
  return QDir(Paths::libraryDirectory()).filePath(Bundle::bundleIdentifier() + "/Desktop Pictures");
}

QString KCDesktop::screensaverPictureEntry(const QString& picturePath) {
  const QString name = pictureName(picturePath);
  return name.isEmpty() ? QString() : QStringLiteral("screensaver/") + name;
}

QVariantMap KCDesktop::wallpaperObject() {
  KC_LOG(nullptr, "[GETTING WALLPAPEROBJECT START]");
  const QStringList screens = desktop_->screens();
  if (screens.isEmpty()) throw KCException("NSInvalidArgumentException", "no desktop background service");
  QVariantMap record;
  // A desktop without a picture (a plain colour) still has its placement and screen saver to keep.
  if (const std::optional<QString> path = desktop_->desktopImagePath(screens.first()))
    record.insert("path", *path);
  const QVariantMap options = desktop_->desktopImageOptions(screens.first());
  if (!options.isEmpty()) record.insert("options", options);
  KC_LOG(nullptr, "[WALLPAPEROBJECT DICTIONARY]%s", qUtf8Printable(debugText(record)));
  return record;
}

QVariantMap KCDesktop::screensaverObject() {
  KC_LOG(nullptr, "[GETTING SCREENSAVER START]");
  const QString file = screensaverFile();
  const QVariantMap record = file.isEmpty() ? desktopScreensaverObject() : preferencesScreensaverObject(file);
  KC_LOG(nullptr, "[SCREENSAVER DICTIONARY]%s", qUtf8Printable(debugText(record)));
  return record;
}

QVariantMap KCDesktop::desktopScreensaverObject() {
  const std::optional<ScreenSaverSettings> settings = screenSaver_->settings();
  if (!settings) return {};
  return {{"path", settings->picturePath},
          {"module_name", settings->module},
          {"idle_delay", settings->idleDelay},
          {"lock_enabled", settings->lockEnabled}};
}

std::optional<Error> KCDesktop::loadWallpaperObject(const QVariantMap& wallpaper, const QString& backupPath) {
  const QString recorded = wallpaper.value("path").toString();
  if (recorded.isEmpty()) {
    KC_LOG("", "No wallpaper path");
    return KCExtensions::errorWithKCErrorCode(KCErrorFormat);
  }
  const QStringList screens = desktop_->screens();
  if (screens.isEmpty()) {
    KC_LOG("", "No desktop background service to set the picture on");
    return KCExtensions::errorWithKCErrorCode(KCErrorInternal, QString::fromUtf8(kNoDesktopPictureText));
  }
  const Result<QString> picture = unpackPicture(pictureName(recorded), backupPath);
  if (!picture) return picture.error();
  // Only options this desktop has are taken from the record: another desktop's mean nothing here.
  QVariantMap options = desktop_->desktopImageOptions(screens.first());
  const QVariantMap recordedOptions = wallpaper.value("options").toMap();
  for (auto it = options.begin(); it != options.end(); ++it) {
    const QVariant value = recordedOptions.value(it.key());
    if (value.typeId() == QMetaType::QString) *it = value;
  }
  // Every screen is asked, also after one refused; the first refusal is the reason.
  std::optional<Error> firstRefusal;
  for (const QString& screen : screens) {
    std::optional<Error> error;
    if (!desktop_->setDesktopImage(*picture, screen, options, error)) {
      KC_LOG("", "%s", qUtf8Printable(error ? error->description : QStringLiteral("setDesktopImage failed")));
      if (!firstRefusal) firstRefusal = error.value_or(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
    }
  }
  return firstRefusal;
}

Result<QString> KCDesktop::unpackPicture(const QString& entry, const QString& backupPath) {
  const auto notFound = [&] {
    KC_LOG("", "No picture %s in %s", qUtf8Printable(entry), qUtf8Printable(backupPath));
    return KCExtensions::errorWithKCErrorCode(KCErrorFileNotFound);
  };
  if (entry.isEmpty()) return notFound();
  const QString folder = restoredPicturesPath();
  if (!Paths::ensurePrivateDirectories(QDir(Paths::libraryDirectory()).filePath(Bundle::bundleIdentifier()),
                                       folder))
    return notFound();
  ZipArchive zip;
  if (!zip.UnzipOpenFile(backupPath)) return notFound();
  // The entry is unpacked aside, so that nothing but the checked picture reaches the folder.
  QTemporaryDir staging(QDir(folder).filePath(".unpacking-XXXXXX"));
  if (!staging.isValid()) return notFound();
  const QString unpackedPicture = staging.filePath(QStringLiteral("picture"));
  switch (zip.UnzipEntryTo(entry, unpackedPicture, PictureFile::kMaxPictureBytes)) {
    case ZipArchive::EntryExtraction::Extracted:
      break;
    case ZipArchive::EntryExtraction::TooLarge:
      KC_LOG("", "Refused %s of %s: too large", qUtf8Printable(entry), qUtf8Printable(backupPath));
      return PictureFile::tooLargeError();
    case ZipArchive::EntryExtraction::Missing:
    case ZipArchive::EntryExtraction::Failed:
      return notFound();
  }
  if (!PictureFile::isPicture(unpackedPicture)) {
    KC_LOG("", "Refused %s of %s: not a picture", qUtf8Printable(entry), qUtf8Printable(backupPath));
    return PictureFile::notAPictureError();
  }
  const QString picture = QDir(folder).filePath(entry);
  std::error_code error;
  if (!Paths::ensurePrivateDirectories(folder, QFileInfo(picture).path()))
    return KCExtensions::errorWithKCErrorCode(KCErrorInternal);
  std::filesystem::rename(QFile::encodeName(unpackedPicture).constData(),
                          QFile::encodeName(picture).constData(), error);
  if (error) {
    KC_LOG("", "Failed:rename[%s, path=%s]", error.message().c_str(), qUtf8Printable(picture));
    return KCExtensions::errorWithKCErrorCode(KCErrorInternal);
  }
  return picture;
}

std::optional<Error> KCDesktop::loadScreensaverObject(const QVariantMap& screensaver,
                                                      const QString& backupPath, QStringList* kept) {
  if (kept) kept->clear();
  if (screensaver.isEmpty()) return std::nullopt;
  const QString file = screensaverFile();
  if (file.isEmpty()) return loadDesktopScreensaverObject(screensaver, backupPath, kept);
  const auto fail = [] { return KCExtensions::errorWithKCErrorCode(KCErrorInternal); };
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return fail();
  const QByteArray bytes = in.readAll();
  const QVariant preferences = Plist::fromData(bytes);
  if (preferences.typeId() != QMetaType::QVariantMap) return fail();
  QVariantMap dictionary = preferences.toMap();
  KC_LOG("", "%s", qUtf8Printable(debugText(dictionary)));
  const QVariant module = dictionary.value("moduleDict");
  if (module.typeId() != QMetaType::QVariantMap)
    throw KCException("NSInvalidArgumentException", "screen saver preferences have no moduleDict");
  QVariantMap moduleDict = module.toMap();
  moduleDict.insert("path", requiredString(screensaver, "path", "screen saver record"));
  moduleDict.insert("moduleName", requiredString(screensaver, "module_name", "screen saver record"));
  dictionary.insert("moduleDict", moduleDict);
  KC_LOG("", "%s", qUtf8Printable(debugText(dictionary)));
  const Plist::Format format = bytes.startsWith("bplist") ? Plist::Format::Binary : Plist::Format::Xml;
  if (!Plist::writeFile(file, dictionary, format)) return fail();
  return std::nullopt;
}

std::optional<Error> KCDesktop::loadDesktopScreensaverObject(const QVariantMap& screensaver,
                                                             const QString& backupPath, QStringList* kept) {
  std::optional<ScreenSaverSettings> settings = screenSaver_->settings();
  const QString module = screensaver.value("module_name").toString();
  if (!settings || settings->module != module) {
    KC_LOG("", "The screen saver record of %s is not this desktop's", qUtf8Printable(module));
    return std::nullopt;
  }
  // A picture the archive does not give is left as it is (an empty path keeps the current one).
  const QString recorded = screensaver.value("path").toString();
  Result<QString> picture = QString();
  if (!recorded.isEmpty()) {
    picture = unpackPicture(screensaverPictureEntry(recorded), backupPath);
    if (!picture) picture = unpackPicture(pictureName(recorded), backupPath);
  }
  settings->picturePath = picture ? *picture : QString();
  // A record comes from another device or an older state: it never leaves this computer less
  // guarded than it is (KCDesktop.h).
  QStringList keptTexts;
  if (screensaver.contains("idle_delay")) {
    const uint delay = screensaver.value("idle_delay").toUInt();
    const uint current = settings->idleDelay;
    const bool weaker =
        current != 0 && (delay == 0 || (delay > current && delay > kLongestRestoredIdleDelay));
    if (weaker)
      keptTexts << QString::fromUtf8(kKeptIdleDelayText);
    else
      settings->idleDelay = delay;
  }
  if (screensaver.contains("lock_enabled")) {
    if (settings->lockEnabled && !screensaver.value("lock_enabled").toBool())
      keptTexts << QString::fromUtf8(kKeptLockText);
    else
      settings->lockEnabled = screensaver.value("lock_enabled").toBool();
  }
  if (!keptTexts.isEmpty())
    KC_LOG("", "Kept this computer's screen lock: %s", qUtf8Printable(keptTexts.join(' ')));
  if (kept) *kept = keptTexts;
  std::optional<Error> error;
  if (screenSaver_->setSettings(*settings, error)) return std::nullopt;
  KC_LOG("", "%s", qUtf8Printable(error ? error->description : QStringLiteral("setSettings failed")));
  return error.value_or(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
}

}  // namespace kc

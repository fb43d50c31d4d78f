#include "adapters/KCDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AppLog.h"
#include "Bundle.h"
#include "Paths.h"
#include "Plist.h"
#include "adapters/KCException.h"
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

}  // namespace

QString KCDesktop::restoredPicturesPath() {
  return QDir(Paths::libraryDirectory()).filePath(Bundle::bundleIdentifier() + "/Desktop Pictures");
}

QVariantMap KCDesktop::wallpaperObject() {
  KC_LOG(nullptr, "[GETTING WALLPAPEROBJECT START]");
  const QStringList screens = desktop_->screens();
  if (screens.isEmpty()) throw KCException("NSInvalidArgumentException", "no desktop background service");
  const std::optional<QString> path = desktop_->desktopImagePath(screens.first());
  if (!path) throw KCException("NSInvalidArgumentException", "no desktop picture");
  const QVariantMap record{{"path", *path}};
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
  QString picture = wallpaper.value("path").toString();
  if (picture.isEmpty()) {
    KC_LOG("", "No wallpaper path");
    return KCExtensions::errorWithKCErrorCode(KCErrorFormat);
  }
  const QStringList screens = desktop_->screens();
  if (screens.isEmpty())
    throw KCException("NSInvalidArgumentException", "no desktop background service to set the picture on");
  if (!QFileInfo(picture).isFile()) {
    picture = unpackPicture(QFileInfo(picture).fileName(), backupPath);
    if (picture.isNull()) return KCExtensions::errorWithKCErrorCode(KCErrorFileNotFound);
  }
  // Every screen is asked, also after one refused; the first refusal is the reason.
  const QVariantMap options = desktop_->desktopImageOptions(screens.first());
  std::optional<Error> firstRefusal;
  for (const QString& screen : screens) {
    std::optional<Error> error;
    if (!desktop_->setDesktopImage(picture, screen, options, error)) {
      KC_LOG("", "%s", qUtf8Printable(error ? error->description : QStringLiteral("setDesktopImage failed")));
      if (!firstRefusal) firstRefusal = error.value_or(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
    }
  }
  return firstRefusal;
}

QString KCDesktop::unpackPicture(const QString& fileName, const QString& backupPath) {
  if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")) return {};
  const QString folder = restoredPicturesPath();
  if (!QDir().mkpath(folder)) return {};
  ZipArchive zip;
  const bool unpacked = zip.UnzipOpenFile(backupPath) && zip.UnzipFileTo(folder, true);
  zip.UnzipCloseFile();
  if (!unpacked) {
    KC_LOG("", "Failed to unpack the wallpaper from %s", qUtf8Printable(backupPath));
    return {};
  }
  const QString picture = QDir(folder).filePath(fileName);
  return QFileInfo(picture).isFile() ? picture : QString();
}

std::optional<Error> KCDesktop::loadScreensaverObject(const QVariantMap& screensaver) {
  if (screensaver.isEmpty()) return std::nullopt;
  const QString file = screensaverFile();
  if (file.isEmpty()) return loadDesktopScreensaverObject(screensaver);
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

std::optional<Error> KCDesktop::loadDesktopScreensaverObject(const QVariantMap& screensaver) {
  std::optional<ScreenSaverSettings> settings = screenSaver_->settings();
  const QString module = screensaver.value("module_name").toString();
  if (!settings || settings->module != module) {
    KC_LOG("", "The screen saver record of %s is not this desktop's", qUtf8Printable(module));
    return std::nullopt;
  }
  // A picture that is not here is left as it is: the desktop would show nothing.
  const QString picture = screensaver.value("path").toString();
  settings->picturePath = QFileInfo(picture).isFile() ? picture : QString();
  if (!picture.isEmpty() && settings->picturePath.isEmpty())
    KC_LOG("", "Screen saver picture %s is not here", qUtf8Printable(picture));
  if (screensaver.contains("idle_delay")) settings->idleDelay = screensaver.value("idle_delay").toUInt();
  if (screensaver.contains("lock_enabled"))
    settings->lockEnabled = screensaver.value("lock_enabled").toBool();
  std::optional<Error> error;
  if (screenSaver_->setSettings(*settings, error)) return std::nullopt;
  KC_LOG("", "%s", qUtf8Printable(error ? error->description : QStringLiteral("setSettings failed")));
  return error.value_or(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
}

}  // namespace kc

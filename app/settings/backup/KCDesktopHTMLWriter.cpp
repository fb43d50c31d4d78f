/*
 * Fills the desktop page from the "desktop" payload, passing each recorded value through escaped()
 * before it replaces a placeholder. Without that payload it answers false and changes nothing.
 */
#include "backup/KCDesktopHTMLWriter.h"

#include <QFileInfo>

#include "adapters/KCDictionaryExtensions.h"

namespace kc {

using KCExtensions::stringForKey;

bool KCDesktopHTMLWriter::buildHTML() {
  if (!containsPayloadKey(QStringLiteral("desktop"))) return false;
  const QVariantMap desktop = object().value(QStringLiteral("desktop")).toMap();
  const QVariantMap wallpaper = desktop.value(QStringLiteral("wallpaper")).toMap();
  const QVariantMap screensaver = desktop.value(QStringLiteral("screensaver")).toMap();
  // The body piece goes in first because it holds the placeholders that the later calls replace.
  replaceStringWithTemplateName(QStringLiteral("{$body}"), QStringLiteral("desktop-body"));
  setPageHeading("KCSettingTypeDesktop");
  // Only the last path part is shown: /a/b/sea.jpg gives sea.jpg, and a missing path gives an
  // empty text.
  replaceString(escaped(QFileInfo(stringForKey(wallpaper, QStringLiteral("path")).toString()).fileName()),
                QStringLiteral("{$wallpaper_file}"));
  replaceString(escaped(stringForKey(screensaver, QStringLiteral("module_name"))),
                QStringLiteral("{$module_name}"));
  replaceString(escaped(stringForKey(screensaver, QStringLiteral("path"))),
                QStringLiteral("{$screensaver_path}"));
  return true;
}

}  // namespace kc

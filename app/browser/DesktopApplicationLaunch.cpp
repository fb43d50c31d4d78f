/*
 * Loads a desktop entry as a GIO application object and launches it with a list of one file,
 * logging whichever step fails. Smart pointers hold both GObjects, so each return path drops its
 * references.
 */
#include "DesktopApplicationLaunch.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QFile>
#include <memory>

#include "AppLog.h"

namespace kc {
namespace {

struct GObjectRelease {
  // unique_ptr calls this only for a non-null pointer, so an entry that failed to load is never
  // unreferenced.
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectRelease>;

}  // namespace

bool launchDesktopEntry(const QString& desktopEntryPath, const QString& filePath) {
  const GObjectPtr<GDesktopAppInfo> application(
      g_desktop_app_info_new_from_filename(QFile::encodeName(desktopEntryPath).constData()));
  if (!application) {
    KC_LOG("", "Failed:g_desktop_app_info_new_from_filename[%s]", qUtf8Printable(desktopEntryPath));
    return false;
  }
  const GObjectPtr<GFile> file(g_file_new_for_path(QFile::encodeName(filePath).constData()));
  // A list node on the stack that borrows the file: it needs no g_list_free(), and `file` must
  // outlive the launch.
  GList files{file.get(), nullptr, nullptr};
  GError* error = nullptr;
  if (g_app_info_launch(G_APP_INFO(application.get()), &files, nullptr, &error)) return true;
  KC_LOG("", "Failed:g_app_info_launch[%s][%s]", qUtf8Printable(desktopEntryPath),
         error ? error->message : "");
  g_clear_error(&error);
  return false;
}

}  // namespace kc

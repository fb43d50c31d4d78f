// The applications installed on this system as the desktop lists them: the XDG desktop entries
// ("*.desktop" of type Application) in $XDG_DATA_HOME/applications, then in the "applications"
// folder of each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share). An entry's desktop-file
// id is its path below the applications folder with each "/" made a "-"; the first folder that
// has an id wins, as on the desktop, and an entry marked Hidden=true removes the id.
//
// Only the [Desktop Entry] group is read, and only its unlocalised keys; string values lose their
// escapes ("\s", "\n", "\t", "\r", "\\") and lists split at each ";" that is not escaped.
//
//   applications        one entry per application, in folder order then path order
//   applicationRecords  the same as records:
//                       {"path": the desktop entry, "name": its unlocalised Name,
//                        "version": the version of the package holding the entry, or ""}
//   read                one entry file as it stands, whatever its type; nothing when it cannot
//                       be read
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace kc::DesktopEntries {

struct DesktopEntry {
  QString path;
  QString id;
  QString name;
  QString icon;
  QStringList mimeTypes;
  // The command line as the file writes it (escapes, quoting and field codes left as they are).
  QString exec;
  bool noDisplay = false;
  // Terminal=true: the program runs in a terminal, which the desktop opens for it.
  bool terminal = false;
};

QList<DesktopEntry> applications();
QVariantList applicationRecords();
std::optional<DesktopEntry> read(const QString& path);

}  // namespace kc::DesktopEntries

// The applications installed on this system as the desktop lists them: the XDG desktop entries
// ("*.desktop" of type Application) in $XDG_DATA_HOME/applications, then in the "applications"
// folder of each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share). An entry's id is its
// path below the applications folder; the first folder that has an id wins, as on the desktop,
// and an entry marked Hidden=true removes the id.
//
//   applicationRecords  one record per application, in folder order then name order:
//                       {"path": the desktop entry, "name": its unlocalised Name,
//                        "version": the version of the package holding the entry, or ""}
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QVariantList>

namespace kc::DesktopEntries {

QVariantList applicationRecords();

}  // namespace kc::DesktopEntries

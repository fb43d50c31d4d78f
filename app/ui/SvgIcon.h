// The bundle's icons: resources/icons/<name>.svg drawn through QtSvg at the sizes desktops ask of
// tray and window icons, so that each size is drawn sharp rather than scaled from another.
//
// Thread safety: main thread only (it makes pixmaps).
#pragma once

#include <QIcon>
#include <QString>

namespace kc {

// The icon of that name; a null icon (logged) when the bundle has no such drawing or it does not
// parse.
QIcon bundleSvgIcon(const QString& name);

}  // namespace kc

// The item data roles that the browser's models give beyond Qt's own, so that one cell delegate
// draws the sidebar and the list alike.
#pragma once

#include <Qt>

namespace kc::BrowserRoles {

// The image name of the item's icon (a QString).
constexpr int IconNameRole = Qt::UserRole + 1;
// The image name of the badge drawn over the icon, or an empty QString for none.
constexpr int OverlayNameRole = Qt::UserRole + 2;

}  // namespace kc::BrowserRoles

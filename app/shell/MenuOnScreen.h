// Keeps an open menu whole after one of its lines changed: a popup menu keeps the size and place
// it opened with, so a line that grew is cut at the menu's edge, or the grown menu at the screen's.
//
// Thread safety: main thread only.
#pragma once

class QMenu;

namespace kc {

// An open menu takes the size its lines ask for and, where that would leave its screen's
// available area, moves back inside it. A closed menu is left alone: it is sized as it opens.
void fitMenuOnScreen(QMenu& menu);

}  // namespace kc

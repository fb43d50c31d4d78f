// What a cloud file window's widget view shows besides the two models (CloudFileWinController's
// display()): a plain value the controller and its parts fill in and the view reads after each
// change it is told of.
//
// Thread safety: a plain value; the controller's lives on the main thread.
#pragma once

#include <QtCore/qnamespace.h>
#include <QString>
#include <optional>

#include "FileItemSort.h"

namespace kc {

// What the view shows besides the two models.
struct CloudFileWindowDisplay {
  QString title;
  QString addressText;
  // The shown search's text; empty outside a search, so that the field empties on leaving one.
  QString searchText;
  bool searchEnabled = false;
  QString searchPlaceholder;
  // The localized "online" or "offline"; the button that tests the connection again shows only
  // while offline.
  QString onlineText;
  bool onlineStatusButtonVisible = false;
  // False while the button's own test of the connection runs.
  bool onlineStatusButtonEnabled = true;
  QString syncSpinnerImage;
  bool syncSpinnerAnimating = false;
  QString backupSpinnerImage;
  bool backupSpinnerAnimating = false;
  QString backupStatusLabel;
  QString syncButtonImage;
  QString syncButtonLabel;
  // The storage usage: "used / capacity" and the bar from 0 to 100; empty and 0 until known.
  QString usedAmountText;
  double usedAmountValue = 0;
  // The place column shows, and names cannot be edited, in the trash and in search results; names
  // are not edited at the top of the cloud either.
  bool placeColumnVisible = false;
  bool nameColumnEditable = true;
  bool sizeColumnHidden = false;
  bool kindColumnHidden = false;
  bool modDateColumnHidden = false;
  // The order the list was last sorted in by a header click or a sort command; none at first.
  std::optional<SortKey> sortKey;
  Qt::SortOrder sortOrder = Qt::AscendingOrder;
  // "listViewTab" or "iconViewTab".
  QString fileTab;
  bool toolbarShown = true;
  bool addressbarShown = true;
  // The preview pane beside the file views.
  bool previewShown = false;
  bool visible = false;
  // Grows by one at each showWindow(), so the view raises the window once per request.
  quint64 raiseCount = 0;
  // Grows by one at each request to the list view's name editing: start editing the name of
  // nameEditRow with its text selected, or, for -1, end any editing without renaming.
  quint64 nameEditRequestCount = 0;
  int nameEditRow = -1;

  bool operator==(const CloudFileWindowDisplay&) const = default;
};

}  // namespace kc

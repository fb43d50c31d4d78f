// The properties window's widgets: the item's icon and name, and its kind, place, size and
// modification date, as PropertyWinController holds them. Escape closes it. The window deletes
// itself when it closes, after telling its controller, which then leaves WinManager's list.
//
// Thread safety: main thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "PropertyWinController.h"

class QLabel;

namespace kc {

class PropertyWindowView : public QWidget {
 public:
  // Opens a properties window for the fields: its controller, appended to WinManager's list, and
  // this view, cascaded and brought to the front as the key window.
  static std::shared_ptr<PropertyWinController> open(const PropertyFields& fields);

  explicit PropertyWindowView(const PropertyFields& fields, QWidget* parent = nullptr);

  // The texts, for tests.
  QLabel* iconImage() const { return icon_; }
  QLabel* nameText() const { return name_; }
  QLabel* kindText() const { return kind_; }
  QLabel* placeText() const { return place_; }
  QLabel* sizeText() const { return size_; }
  QLabel* modDateText() const { return modDate_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::shared_ptr<PropertyWinController> controller_;
  QLabel* icon_;
  QLabel* name_;
  QLabel* kind_;
  QLabel* place_;
  QLabel* size_;
  QLabel* modDate_;
};

}  // namespace kc

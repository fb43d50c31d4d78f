// The notification window's widgets: a small frameless window at the top right of the screen,
// above the others, with the message's title, its text and a close button. It only shows
// DesktopPostMessageWinController's state, read again each time the controller says it changed;
// the close button goes to the controller.
//
// Thread safety: main thread only.
#pragma once

#include <QFrame>

#include "DesktopPostMessageWinController.h"

class QLabel;
class QToolButton;

namespace kc {

class DesktopPostMessageWindowView : public QFrame {
 public:
  explicit DesktopPostMessageWindowView(DesktopPostMessageWinController& controller,
                                        QWidget* parent = nullptr);
  ~DesktopPostMessageWindowView() override;

  // The controls, for tests.
  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* infoLabel() const { return infoLabel_; }
  QToolButton* closeButton() const { return closeButton_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

 private:
  void placeAtTopRight();

  DesktopPostMessageWinController& controller_;
  quint64 raisedAt_ = 0;
  QLabel* titleLabel_;
  QLabel* infoLabel_;
  QToolButton* closeButton_;
};

}  // namespace kc

/*
 * Keeps the window's state and calls the optional update handler after each change; prepare() does
 * not make the window visible.
 */
#include "ImportProgressWinController.h"

namespace kc {

void ImportProgressWinController::prepare(const QString& title, const QString& text) {
  view_.title = title;
  view_.text = text;
  view_.animating = true;
  changed();
}

void ImportProgressWinController::setProgressText(const QString& text) {
  view_.text = text;
  changed();
}

void ImportProgressWinController::showModalRun(std::function<void()>) {
  view_.visible = true;
  changed();
}

void ImportProgressWinController::hideModalRun() {
  // Title and text stay as they were until the next prepare() replaces them.
  view_.animating = false;
  view_.visible = false;
  changed();
}

void ImportProgressWinController::changed() {
  if (update_) update_();
}

}  // namespace kc

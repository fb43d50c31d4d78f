/*
 * Supplies a status item whose calls all do nothing, so callers holding the result of none() need
 * no null test; each call makes a new object.
 */
#include "StatusDisplay.h"

namespace kc {
namespace {

class NoStatusDisplay : public StatusDisplay {
 public:
  void updateMenuItem() override {}
  void updateMenuTooltip() override {}
  void updateMenuIcon() override {}
  void setMenuToolTip(const QString&) override {}
  void setMenuIconImage(const QString&) override {}
  void menuItemNeedsDisplay() override {}
  void showDeskTopMessage(const QString&, const QString&, double) override {}
};

}  // namespace

std::shared_ptr<StatusDisplay> StatusDisplay::none() { return std::make_shared<NoStatusDisplay>(); }

}  // namespace kc

/*
 * A display that drops each message it is given, so a caller without a window needs no null check.
 */
#include "DesktopMessageDisplay.h"

namespace kc {
namespace {

class NoDesktopMessageDisplay : public DesktopMessageDisplay {
 public:
  void showDesktopMessage(const QJsonObject&) override {}
};

}  // namespace

std::shared_ptr<DesktopMessageDisplay> DesktopMessageDisplay::none() {
  return std::make_shared<NoDesktopMessageDisplay>();
}

}  // namespace kc

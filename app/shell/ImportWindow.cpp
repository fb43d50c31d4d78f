/*
 * Supplies the placeholder window behind none(), whose three calls do nothing, so callers need no
 * null check.
 */
#include "ImportWindow.h"

namespace kc {
namespace {

class NoImportWindow : public ImportWindow {
 public:
  void showWindow() override {}
  void setViewCtrl(int) override {}
  void closeWindow() override {}
};

}  // namespace

std::shared_ptr<ImportWindow> ImportWindow::none() { return std::make_shared<NoImportWindow>(); }

}  // namespace kc

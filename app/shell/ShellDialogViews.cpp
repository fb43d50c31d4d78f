#include "ShellDialogViews.h"

#include "AppDelegate.h"

namespace kc {

struct ShellDialogViews::Views {};

ShellDialogViews::ShellDialogViews(AppDelegate&) : views_(std::make_unique<Views>()) {}

ShellDialogViews::~ShellDialogViews() = default;

}  // namespace kc

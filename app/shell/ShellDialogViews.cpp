/*
 * Builds the four dialogs on the delegate's controllers and holds them behind a pointer, so the
 * header names no dialog type.
 */
#include "ShellDialogViews.h"

#include "AgreementDialog.h"
#include "AppDelegate.h"
#include "InitImportGuideDialog.h"
#include "InitRestoreConfirmDialog.h"
#include "LoginDialog.h"

namespace kc {

struct ShellDialogViews::Views {
  explicit Views(AppDelegate& delegate)
      : agreement(delegate.agreementWinController()),
        login(delegate.loginWinController()),
        restoreOffer(delegate.initRestoreConfirmWinController()),
        importGuide(delegate.initImportGuideWinController()) {}

  // Destroyed in reverse order, the import guide first and the terms dialog last.
  AgreementDialog agreement;
  LoginDialog login;
  InitRestoreConfirmDialog restoreOffer;
  InitImportGuideDialog importGuide;
};

ShellDialogViews::ShellDialogViews(AppDelegate& delegate) : views_(std::make_unique<Views>(delegate)) {}

// Defined here because unique_ptr can delete Views only where the struct is complete.
ShellDialogViews::~ShellDialogViews() = default;

}  // namespace kc

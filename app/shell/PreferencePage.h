// A page of the preferences window that keeps its own controls: the file sync page and the backup
// page. The window owns the general, bandwidth and account pages itself and tells these pages what
// concerns them: its loading, each rebuild of the toolbar after a login, and the user's choice of
// the page. Each page reads the stored keys and the account's base settings itself.
//
// Thread safety: main thread only.
#pragma once

namespace kc {

class PreferencePage {
 public:
  virtual ~PreferencePage() = default;

  // The window was made (once): the controls take their first states from the stored keys.
  virtual void awakeFromNib() = 0;
  // The account's base settings arrived at a login: which controls show, and their states. The
  // window calls it for every page on every rebuild, also for a page whose toolbar item the base
  // settings leave out.
  virtual void updateToolbar() = 0;
  // The user chose the page in the toolbar.
  virtual void pageSelected() = 0;
};

}  // namespace kc

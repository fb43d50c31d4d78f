// A page of the preferences window that records what the window told it, by the names of the
// calls.
//
// Thread safety: main thread only, as the window.
#pragma once

#include <QStringList>

#include "PreferencePage.h"

namespace kc::testing {

class RecordingPreferencePage : public PreferencePage {
 public:
  void awakeFromNib() override { calls.append(QStringLiteral("awakeFromNib")); }
  void updateToolbar() override { calls.append(QStringLiteral("updateToolbar")); }
  void pageSelected() override { calls.append(QStringLiteral("pageSelected")); }

  QStringList calls;
};

}  // namespace kc::testing

// Quits the running browsers, mail programs and iTunes before a restore and starts the same
// ones again afterwards. It remembers only what it quit itself, so applications that were not
// running before the restore are not started after it. Quitting returns once the applications
// have exited, so their data may be replaced right after. Google Chrome and Chromium
// (ChromeInstallations.h) are each looked for, quit and started again on their own.
//
// Thread safety: none; one manager belongs to one restore run on one thread.
#pragma once

#include <QList>
#include <QStringList>

namespace kc {

class KCApplicationManager {
 public:
  // True when every running browser quit (also when none ran); each one asked is remembered.
  bool terminateBrowsers();
  bool terminateMailers();
  // Remembers whether iTunes ran, then quits it in any case.
  bool terminateiTunes();
  // All three, always in this order; true only when all three succeeded.
  bool terminateApplications();

  // Start what was quit, in the order it was quit, and forget it.
  void launchBrowsers();
  void launchMailers();
  void launchiTunes();
  void launchApplications();

  const QList<int>& browsers() const { return browsers_; }
  // The Chrome installations quit, by name, in the order they were quit.
  const QStringList& chromeInstallations() const { return chromeInstallations_; }
  const QList<int>& mailers() const { return mailers_; }
  bool itunesFlag() const { return itunesFlag_; }

 private:
  QList<int> browsers_;
  QStringList chromeInstallations_;
  QList<int> mailers_;
  bool itunesFlag_ = false;
};

}  // namespace kc

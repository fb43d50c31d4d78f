/*
 * Quits what runs before a restore and starts it again from three records: browser types, Chrome
 * installation names with mailer types, and the iTunes flag. The terminate functions fill these
 * records and the launch functions use and empty them, so a second launch starts nothing. Type 2
 * needs an inner loop because one type covers several installations.
 */
#include "adapters/KCApplicationManager.h"

#include "adapters/KCApplication.h"
#include "core/ChromeInstallations.h"

namespace kc {

bool KCApplicationManager::terminateBrowsers() {
  bool allQuit = true;
  for (int type : KCApplication::supportedBrowserTypes()) {
    if (type != 2) {
      if (!KCApplication::isRunningBrowser(type)) continue;
      // The quit stands left of && so that an earlier failure cannot skip it.
      allQuit = KCApplication::terminateBrowser(type) && allQuit;
      browsers_ << type;
      continue;
    }
    for (const ChromeInstallation& installation : ChromeInstallations::all()) {
      // Makes this installation current for the rest of the pass; the running check and the quit
      // both act on the current one.
      const ChromeInstallations::Selection selection(installation);
      if (!KCApplication::isRunningBrowser(type)) continue;
      allQuit = KCApplication::terminateBrowser(type) && allQuit;
      // Type 2 is kept once: launchBrowsers() walks the installations itself, so a second entry
      // would launch each of them twice.
      if (!browsers_.contains(type)) browsers_ << type;
      chromeInstallations_ << installation.name;
    }
  }
  return allQuit;
}

bool KCApplicationManager::terminateMailers() {
  bool allQuit = true;
  for (int type : KCApplication::supportedMailerTypes()) {
    if (!KCApplication::isRunningMailer(type)) continue;
    allQuit = KCApplication::terminateMailer(type) && allQuit;
    mailers_ << type;
  }
  return allQuit;
}

bool KCApplicationManager::terminateiTunes() {
  // Must be read before the quit, after which iTunes no longer runs.
  if (KCApplication::isRunningiTunes()) itunesFlag_ = true;
  return KCApplication::terminateiTunes();
}

bool KCApplicationManager::terminateApplications() {
  // Separate variables keep a failed group from short-circuiting the next ones.
  const bool browsers = terminateBrowsers();
  const bool mailers = terminateMailers();
  const bool itunes = terminateiTunes();
  return browsers && mailers && itunes;
}

void KCApplicationManager::launchBrowsers() {
  for (int type : browsers_) {
    if (type != 2) {
      KCApplication::launchBrowser(type);
      continue;
    }
    for (const ChromeInstallation& installation : ChromeInstallations::all()) {
      if (!chromeInstallations_.contains(installation.name)) continue;
      const ChromeInstallations::Selection selection(installation);
      KCApplication::launchBrowser(type);
    }
  }
  browsers_.clear();
  chromeInstallations_.clear();
}

void KCApplicationManager::launchMailers() {
  for (int type : mailers_) KCApplication::launchMailer(type);
  mailers_.clear();
}

void KCApplicationManager::launchiTunes() {
  if (itunesFlag_) KCApplication::launchiTunes();
  itunesFlag_ = false;
}

void KCApplicationManager::launchApplications() {
  launchBrowsers();
  launchMailers();
  launchiTunes();
}

}  // namespace kc

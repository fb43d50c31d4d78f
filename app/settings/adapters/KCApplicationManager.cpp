#include "adapters/KCApplicationManager.h"

#include "adapters/KCApplication.h"

namespace kc {

bool KCApplicationManager::terminateBrowsers() {
  bool allQuit = true;
  for (int type : KCApplication::supportedBrowserTypes()) {
    if (!KCApplication::isRunningBrowser(type)) continue;
    allQuit = KCApplication::terminateBrowser(type) && allQuit;
    browsers_ << type;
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
  if (KCApplication::isRunningiTunes()) itunesFlag_ = true;
  return KCApplication::terminateiTunes();
}

bool KCApplicationManager::terminateApplications() {
  const bool browsers = terminateBrowsers();
  const bool mailers = terminateMailers();
  const bool itunes = terminateiTunes();
  return browsers && mailers && itunes;
}

void KCApplicationManager::launchBrowsers() {
  for (int type : browsers_) KCApplication::launchBrowser(type);
  browsers_.clear();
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

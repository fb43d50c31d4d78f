#include "AppDelegate.h"

#include "ShellFeatures.h"

namespace kc {

struct AppDelegate::Dialogs {};

void AppDelegate::initialize() {}

AppDelegate::AppDelegate(std::shared_ptr<ShellFeatures> features, bool launchedAsLoginItem,
                         std::chrono::milliseconds quitWaitLimit)
    : features_(std::move(features)),
      launchedAsLoginItem_(launchedAsLoginItem),
      quitWaitLimit_(quitWaitLimit),
      dialogs_(std::make_unique<Dialogs>()) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {}
bool AppDelegate::terminate() { return true; }
void AppDelegate::quitWithoutQuestions() {}
void AppDelegate::reopen() { features_->reopen(); }
bool AppDelegate::applicationShouldTerminate() { return true; }
void AppDelegate::applicationWillTerminate() {}
void AppDelegate::logout() {}
void AppDelegate::alertFatalError() {}

}  // namespace kc

// The program kestrum-cloud: the status-bar application. It reads its command line, makes sure it
// is the user's only instance, installs the application's main queue and alerts, registers the
// defaults, makes the delegate with the shell's parts and its dialogs' windows and runs the start-up from the
// event loop's first turn. The files staged for drags out of the windows stay until the quit; an
// earlier run's left-overs go at start. Termination signals and the end of the event loop (the end of the
// desktop login among others) quit without questions; a second start brings this one forward.
#include <QTimer>
#include <cstdio>

#include "Alerts.h"
#include "AppDelegate.h"
#include "ApplicationFeatures.h"
#include "Dispatch.h"
#include "DragStagingFolders.h"
#include "LaunchArguments.h"
#include "QtAlerts.h"
#include "QuitRequests.h"
#include "ShellApplication.h"
#include "ShellDialogViews.h"
#include "SingleInstance.h"

namespace {

// Exit status for a command line that is refused.
constexpr int kUsageExitStatus = 2;

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  QString refusal;
  const std::optional<kc::LaunchArguments> launch = kc::parseLaunchArguments(arguments, &refusal);
  if (!launch) {
    std::fprintf(stderr, "kestrum-cloud: %s\n%s\n", qUtf8Printable(refusal),
                 qUtf8Printable(kc::launchUsage()));
    return kUsageExitStatus;
  }

  kc::ShellApplication app(argc, argv);

  kc::SingleInstance instance;
  if (instance.claim() == kc::SingleInstance::Role::HandedOver) return 0;

  kc::Dispatch::setMainQueue(std::make_shared<kc::QtMainQueue>());
  kc::Alerts::setCurrent(std::make_shared<kc::QtAlerts>());
  kc::AppDelegate::initialize();
  // The delegate and the parts that show its state share one.
  const auto state = std::make_shared<kc::DelegateState>();
  const auto features = std::make_shared<kc::ApplicationFeatures>(state);
  kc::AppDelegate delegate(features, launch->autostart, state);
  kc::ShellDialogViews views(delegate);

  kc::QuitRequests quitRequests([&delegate] { delegate.quitWithoutQuestions(); });
  quitRequests.watchSignals();
  quitRequests.watchApplication(app);
  instance.setReopenHandler([&delegate] { delegate.reopen(); });
  delegate.setQuitStartHandler([&instance] { instance.stopListening(); });

  kc::DragStagingFolders::sweepStale();
  QTimer::singleShot(0, &app, [&delegate] { delegate.applicationDidFinishLaunching(); });
  const int status = app.exec();
  // Where the end of the loop did not run the quit already (it does nothing then).
  delegate.quitWithoutQuestions();
  kc::DragStagingFolders::shared().empty();
  return status;
}

// The requests to quit that do not come through the application's own quit command: the signals
// SIGTERM, SIGINT and SIGHUP, and the end of the application's event loop (the end of the desktop
// login, or any other quit of the Qt application). The first of them calls `quit` on the main
// thread; later ones are ignored, since quitting is already under way.
//
// A signal handler may do almost nothing, so each handler only writes the signal's number into a
// pipe; a QSocketNotifier on the pipe's other end then runs the quit from the event loop. The
// session manager's request to commit data comes at the end of the login but also at save-points
// that end nothing, and the process must not end inside it: it only tells the session manager
// not to restart the program (the desktop's login item starts it again with the next session).
// The session manager then ends the event loop, and that runs the quit.
//
// Thread safety: main thread only. At most one QuitRequests watches the signals at a time.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QGuiApplication;
class QSocketNotifier;

namespace kc {

class QuitRequests : public QObject {
 public:
  explicit QuitRequests(std::function<void()> quit);
  // Gives the three signals back the handling they had before watchSignals.
  ~QuitRequests() override;

  // Starts watching the three signals; false (logged) when the pipe cannot be made.
  bool watchSignals();
  // Starts following the application's session manager and the end of its event loop
  // (QCoreApplication::aboutToQuit).
  void watchApplication(QGuiApplication& application);

 private:
  void readSignals();
  void requestQuit(const QString& reason);

  std::function<void()> quit_;
  bool quitting_ = false;
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct SavedHandlers;
  std::unique_ptr<SavedHandlers> saved_;
};

}  // namespace kc

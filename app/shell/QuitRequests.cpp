/*
 * Carries a signal out of its handler and into the event loop: onQuitSignal writes one byte to a
 * non-blocking pipe, the notifier wakes readSignals, and that empties the pipe and calls
 * requestQuit. The end of the event loop reaches requestQuit directly. Both paths share quitting_,
 * which lets quit_ run once per object.
 */
#include "QuitRequests.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "AppLog.h"

namespace kc {
namespace {

constexpr std::array<int, 3> kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, for the handler; -1 while no QuitRequests watches.
volatile std::sig_atomic_t signalPipe = -1;

void onQuitSignal(int signal) {
  // write may change errno, and the handler can interrupt code that has yet to check its own, so
  // the old value is put back.
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a request; nothing is lost by dropping this one.
  const ssize_t written = write(signalPipe, &number, 1);
  (void)written;
  errno = savedErrno;
}

}  // namespace

struct QuitRequests::SavedHandlers {
  std::array<struct sigaction, kQuitSignals.size()> actions{};
};

QuitRequests::QuitRequests(std::function<void()> quit) : quit_(std::move(quit)) {}

QuitRequests::~QuitRequests() {
  if (saved_) {
    // The earlier handlers return before the pipe goes; otherwise a signal arriving in between
    // would write to a closed descriptor.
    for (size_t i = 0; i < kQuitSignals.size(); ++i) sigaction(kQuitSignals[i], &saved_->actions[i], nullptr);
    signalPipe = -1;
  }
  notifier_.reset();
  for (int end : pipe_)
    if (end >= 0) close(end);
}

bool QuitRequests::watchSignals() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    KC_LOG("", "Failed:pipe2[%s]", std::strerror(errno));
    pipe_[0] = pipe_[1] = -1;
    return false;
  }
  // Pipe and notifier are ready before the first handler is installed, so even an immediate signal
  // is kept until the loop runs.
  signalPipe = pipe_[1];
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitRequests::readSignals);

  saved_ = std::make_unique<SavedHandlers>();
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kQuitSignals.size(); ++i) sigaction(kQuitSignals[i], &action, &saved_->actions[i]);
  return true;
}

void QuitRequests::watchApplication(QGuiApplication& application) {
  connect(&application, &QGuiApplication::commitDataRequest, this,
          [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
  connect(&application, &QCoreApplication::aboutToQuit, this,
          [this] { requestQuit(QStringLiteral("end of the event loop")); });
}

void QuitRequests::readSignals() {
  unsigned char numbers[16];
  ssize_t count = 0;
  // Signals read together make one request, named after the last: SIGTERM then SIGINT logs
  // SIGINT's number.
  int last = 0;
  while ((count = read(pipe_[0], numbers, sizeof numbers)) > 0) last = numbers[count - 1];
  if (last != 0) requestQuit(QStringLiteral("signal %1").arg(last));
}

void QuitRequests::requestQuit(const QString& reason) {
  if (quitting_) return;
  // Set before quit_ runs, so a request raised from within it is dropped.
  quitting_ = true;
  KC_LOG("", "quit[%s]", qUtf8Printable(reason));
  quit_();
}

}  // namespace kc

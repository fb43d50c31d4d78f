#include "AppLog.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kc::AppLog {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

Sink& currentSink() {
  static Sink sink;
  return sink;
}

// Without a log daemon's socket the C library tries to connect again for every line, which made
// logging a folder listing cost more than listing it; the system log is then left out.
bool systemLogListening() {
  static const bool listening = access(_PATH_LOG, W_OK) == 0;
  return listening;
}

void writeToSystem(const QString& line) {
  static std::once_flag opened;
  std::call_once(opened, [] { openlog("kestrum-cloud", LOG_PID, LOG_USER); });
  const QByteArray bytes = line.toUtf8();
  std::fprintf(stderr, "%s\n", bytes.constData());
  if (systemLogListening()) syslog(LOG_NOTICE, "%s", bytes.constData());
}

const char* lastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

void write(const char* file, int line, const char* messageId, const QString& text) {
  QString formatted =
      u'[' + QString::fromUtf8(lastComponent(file)) + u':' + QString::number(line) + QLatin1String("] ");
  if (messageId) formatted += u'[' + QString::fromUtf8(messageId) + u']';
  formatted += text;
  std::lock_guard lock(sinkMutex());
  if (currentSink())
    currentSink()(formatted);
  else
    writeToSystem(formatted);
}

void setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  currentSink() = std::move(sink);
}

Capture::Capture() {
  setSink([this](const QString& line) {
    std::lock_guard lock(mutex_);
    lines_.append(line);
  });
}

Capture::~Capture() { setSink({}); }

QStringList Capture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool Capture::contains(const QString& text) const {
  std::lock_guard lock(mutex_);
  for (const QString& line : lines_)
    if (line.contains(text)) return true;
  return false;
}

}  // namespace kc::AppLog

/*
 * Formats each log line and, under one mutex, passes it to the installed sink or else to the
 * system log and stderr. Batches hold back only the stderr part, in a buffer belonging to the
 * thread, while a nesting count decides when the remainder is written. A capture is a sink that
 * lives as long as its object.
 */
#include "AppLog.h"

#include <syslog.h>
#include <unistd.h>

#include <charconv>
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
  // Checked once per process, so a log daemon that starts later is not noticed.
  static const bool listening = access(_PATH_LOG, W_OK) == 0;
  return listening;
}

// The lines a Batch on this thread holds back from stderr.
struct PendingLines {
  int batches = 0;
  QByteArray bytes;
};
thread_local PendingLines pending;

void writeToStderr(const QByteArray& bytes) {
  if (!bytes.isEmpty()) std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// Called with sinkMutex() held.
void writeToSystem(const QByteArray& line) {
  static std::once_flag opened;
  std::call_once(opened, [] { openlog("kestrum-cloud", LOG_PID, LOG_USER); });
  // The line is passed as an argument, not as the format, because its text may contain percent
  // signs.
  if (systemLogListening()) syslog(LOG_NOTICE, "%s", line.constData());
  if (pending.batches == 0) {
    writeToStderr(line + '\n');
    return;
  }
  pending.bytes.append(line).append('\n');
  if (pending.bytes.size() >= Batch::kBatchBytes) {
    writeToStderr(pending.bytes);
    pending.bytes.clear();
  }
}

const char* lastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

void write(const char* file, int line, const char* messageId, const QString& text) {
  const char* name = lastComponent(file);
  const QByteArray utf8 = text.toUtf8();
  char number[16];
  // to_chars writes no terminating null, so the length is taken from the end pointer when the
  // number is appended.
  const std::to_chars_result end = std::to_chars(number, number + sizeof number, line);
  QByteArray formatted;
  formatted.reserve(
      qsizetype(std::strlen(name) + sizeof number + (messageId ? std::strlen(messageId) : 0) + 8) +
      utf8.size());
  formatted.append('[').append(name).append(':').append(number, end.ptr - number).append("] ");
  if (messageId) formatted.append('[').append(messageId).append(']');
  formatted.append(utf8);
  // The sink is called with this mutex held, and the mutex is not recursive: a sink that logs or
  // calls setSink() would deadlock.
  std::lock_guard lock(sinkMutex());
  if (currentSink())
    currentSink()(QString::fromUtf8(formatted));
  else
    writeToSystem(formatted);
}

Batch::Batch() {
  std::lock_guard lock(sinkMutex());
  // The extra 4096 bytes leave room for the line that crosses the limit, since the size is checked
  // only after appending.
  if (pending.batches++ == 0) pending.bytes.reserve(kBatchBytes + 4096);
}

Batch::~Batch() {
  std::lock_guard lock(sinkMutex());
  if (--pending.batches > 0) return;
  writeToStderr(pending.bytes);
  // Assigning a new array releases the reserved memory, which the thread would otherwise keep.
  pending.bytes = QByteArray();
}

void flush() {
  std::lock_guard lock(sinkMutex());
  writeToStderr(pending.bytes);
  pending.bytes.clear();
  std::fflush(stderr);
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

// Goes back to the default output, not to a sink installed earlier, so captures do not nest.
// Taking the sink mutex also waits for a line still being delivered to this object.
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

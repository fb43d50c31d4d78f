// The application log. Every line has the form "[file:line] [message id]text", where the message
// id is empty for trace lines and "M-00034" style for numbered failures; a few plain trace lines
// have no message id field at all ("[file:line] text"):
//
//   KC_LOG("", "Failed:malloc");
//   KC_LOG("M-00070", "Failed:Server::login[status=%d]", status);
//   KC_LOG(nullptr, "sharedInstance dispatch_once");
//
// The text is a printf format (QString::asprintf; pass QString arguments through
// qUtf8Printable). Lines go to stderr and the system log, or to a sink a test installs.
// Thread-safe.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

#define KC_LOG(messageId, ...) \
  ::kc::AppLog::write(__FILE__, __LINE__, messageId, QString::asprintf(__VA_ARGS__))
// The same with a text made already, for lines written per item of a large listing, where the
// printf formatting cost as much as the rest of the line's work.
#define KC_LOG_TEXT(messageId, text) ::kc::AppLog::write(__FILE__, __LINE__, messageId, text)

namespace kc::AppLog {

using Sink = std::function<void(const QString& line)>;

// Formats one line and hands it to the sink. `file` may be a full path: only its last
// component is written. A null `messageId` leaves out the message id field.
void write(const char* file, int line, const char* messageId, const QString& text);

// Where lines go from now on; an empty sink restores stderr and the system log.
void setSink(Sink sink);

// Writes to stderr the lines a Batch on this thread still holds, and flushes stderr: for the end
// of the process, where the Batch will not end.
void flush();

// While one exists on a thread, the lines that thread writes to stderr are gathered and written
// together, in writes of about kBatchBytes, the rest when the outermost batch on the thread ends:
// for bursts of trace lines such as a folder listing's, where a write per line cost as much as
// the listing. Lines of other threads are not held back, so they may come before those gathered.
// An installed sink and the system log still get each line as it is written.
class Batch {
 public:
  static constexpr qsizetype kBatchBytes = 64 * 1024;

  Batch();
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
};

// Collects the lines written while it exists, in place of the default sink.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  QStringList lines() const;
  // True when some captured line contains the text.
  bool contains(const QString& text) const;

 private:
  mutable std::mutex mutex_;
  QStringList lines_;
};

}  // namespace kc::AppLog

/*
 * Routes alerts to one process-wide implementation, guarded by a mutex and replaceable at run
 * time. The shorthand functions build a request and run it on the current implementation, which is
 * a logging one until another is installed. The scripted implementation records requests and takes
 * its answers from a queue.
 */
#include "Alerts.h"

#include "AppLog.h"

namespace kc {
namespace {

// Narrower than QChar::isDigit(), which also accepts the digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

class LoggingAlerts : public Alerts {
 public:
  int runModal(const AlertRequest& request) override {
    KC_LOG("", "alert:%s/%s", qUtf8Printable(request.titleKey), qUtf8Printable(request.messageKey));
    return kDefaultButton;
  }
};

std::mutex& alertsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold alertsMutex() while they use the returned reference.
std::shared_ptr<Alerts>& installed() {
  static std::shared_ptr<Alerts> alerts = std::make_shared<LoggingAlerts>();
  return alerts;
}

}  // namespace

// Returns a copy of the pointer, so the lock is not held while a modal alert runs, and an
// implementation replaced meanwhile lives until its call returns.
std::shared_ptr<Alerts> Alerts::current() {
  std::lock_guard lock(alertsMutex());
  return installed();
}

void Alerts::setCurrent(std::shared_ptr<Alerts> alerts) {
  std::lock_guard lock(alertsMutex());
  installed() = alerts ? std::move(alerts) : std::make_shared<LoggingAlerts>();
}

int Alerts::show(const QString& titleKey, const QString& messageKey, const QString& defaultButtonKey,
                 const QString& alternateButtonKey) {
  return current()->runModal({titleKey, messageKey, defaultButtonKey, alternateButtonKey, {}, {}});
}

int Alerts::showCritical(const QString& titleKey, const QString& messageKey, const QString& defaultButtonKey,
                         const QString& alternateButtonKey) {
  return current()->runModal(
      {titleKey, messageKey, defaultButtonKey, alternateButtonKey, {}, {}, AlertIcon::Critical});
}

int Alerts::showInformation(const QString& titleKey, const QString& messageKey,
                            const QString& defaultButtonKey) {
  return current()->runModal({titleKey, messageKey, defaultButtonKey, {}, {}, {}, AlertIcon::Information});
}

std::shared_ptr<ScriptedAlerts> ScriptedAlerts::install() {
  auto alerts = std::make_shared<ScriptedAlerts>();
  setCurrent(alerts);
  return alerts;
}

void ScriptedAlerts::uninstall() { setCurrent(nullptr); }

void ScriptedAlerts::answerNext(int button) {
  std::lock_guard lock(mutex_);
  answers_.push_back(button);
}

std::vector<AlertRequest> ScriptedAlerts::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

int ScriptedAlerts::runModal(const AlertRequest& request) {
  std::lock_guard lock(mutex_);
  shown_.push_back(request);
  if (answers_.empty()) return kDefaultButton;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

QString fillPlaceholders(const QString& text, const QStringList& arguments) {
  QString filled;
  filled.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'%' || i + 1 == text.size() || !isAsciiDigit(text[i + 1])) {
      filled += text[i];
      continue;
    }
    qsizetype end = i + 1;
    int number = 0;
    // Takes at most two digits: "%100" is read as placeholder 10 followed by a literal "0".
    while (end < text.size() && end < i + 3 && isAsciiDigit(text[end]))
      number = number * 10 + text[end++].digitValue();
    if (number >= 1 && number <= arguments.size()) {
      filled += arguments[number - 1];
      // Stops on the last digit, since the loop's own increment steps past it. The inserted
      // argument is not scanned again.
      i = end - 1;
    } else {
      // Only the percent sign is copied here; the following rounds copy the digits, so "%0" or
      // "%3" with one argument comes out unchanged.
      filled += text[i];
    }
  }
  return filled;
}

}  // namespace kc

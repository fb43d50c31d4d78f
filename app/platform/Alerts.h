// Modal alerts. An alert is described by keys of the string table: a title, a message (whose
// %1, %2, ... placeholders are filled from `messageArguments`) and up to three buttons. The
// answer says which button closed it: the default button answers 1, the alternate 0 and the
// other button -1.
//
// The application installs an implementation that shows a dialog on the main thread; without
// one, alerts are only logged and answer the default button. Tests install ScriptedAlerts.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kc {

// The icon beside an alert's message: a warning unless the alert says otherwise.
enum class AlertIcon { Warning, Critical, Information, Question };

struct AlertRequest {
  QString titleKey;
  QString messageKey;
  QString defaultButtonKey;
  QString alternateButtonKey;  // empty: no such button
  QString otherButtonKey;      // empty: no such button
  QStringList messageArguments;
  // Critical for the login dialog's refusals and a changed login ID, information for a report of
  // work done well, question for an offer the user answers.
  AlertIcon icon = AlertIcon::Warning;
  // The answer that Escape and the window's close box give. Unset: the alternate button where
  // there is one, else a lone default button; an alert with an other button but no alternate then
  // has none, so it must be answered by a button.
  std::optional<int> escapeButton = std::nullopt;
};

class Alerts {
 public:
  static constexpr int kDefaultButton = 1;
  static constexpr int kAlternateButton = 0;
  static constexpr int kOtherButton = -1;

  virtual ~Alerts() = default;
  virtual int runModal(const AlertRequest& request) = 0;

  // The process-wide implementation; setCurrent(nullptr) goes back to the logging one.
  static std::shared_ptr<Alerts> current();
  static void setCurrent(std::shared_ptr<Alerts> alerts);

  // Shorthand for the common alert with one message and one or two buttons.
  static int show(const QString& titleKey, const QString& messageKey, const QString& defaultButtonKey,
                  const QString& alternateButtonKey = {});
  // The same with the critical icon.
  static int showCritical(const QString& titleKey, const QString& messageKey, const QString& defaultButtonKey,
                          const QString& alternateButtonKey = {});
  // The same with the information icon.
  static int showInformation(const QString& titleKey, const QString& messageKey,
                             const QString& defaultButtonKey);
};

// The text with each %N (1 to 99) replaced by arguments[N-1] in one pass, so that an argument
// which itself holds "%2" is shown as written. A placeholder without an argument stays.
QString fillPlaceholders(const QString& text, const QStringList& arguments);

// Records every alert and answers from a script (the default button once the script runs out).
class ScriptedAlerts : public Alerts {
 public:
  // Makes one and installs it as the current implementation until uninstall().
  static std::shared_ptr<ScriptedAlerts> install();

  void answerNext(int button);
  std::vector<AlertRequest> shown() const;
  int runModal(const AlertRequest& request) override;

  // Restores the logging implementation.
  void uninstall();

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<AlertRequest> shown_;
};

}  // namespace kc

// Where the daily check shows a pending message of the service: the message window, filled from
// its HTML template, brought to the front and closed again after a minute. none() shows nothing.
//
// Thread safety: main thread only.
#pragma once

#include <QJsonObject>
#include <memory>

namespace kc {

class DesktopMessageDisplay {
 public:
  virtual ~DesktopMessageDisplay() = default;
  static std::shared_ptr<DesktopMessageDisplay> none();

  // message: the reply of the message query, with "sentence" (an HTML fragment) and
  // "unreadMsgCount".
  virtual void showDesktopMessage(const QJsonObject& message) = 0;
};

}  // namespace kc

/*
 * Turns a message of the service into page text and window state. Showing fills the view, starts a
 * close timer and then reports the change, on which a registered view reads the state again. A
 * counter shared with the timers' callbacks decides whether an expiry still counts; showing and
 * closing both raise it.
 */
#include "DesktopMessageWinController.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonValue>
#include <QTimer>

#include "AppLog.h"
#include "Bundle.h"
#include "ThisDevice.h"
#include "UserSitePage.h"
#include "html/GTMNSStringHTMLAdditions.h"
#include "html/HtmlTemplate.h"

namespace kc {

namespace {

// A count the service sends as a number or as text.
QString countText(const QJsonValue& count) {
  // toString() gives an empty text for a JSON number, so numbers are formatted here: 3 becomes
  // "3". A missing or null count ends as an empty text.
  if (count.isDouble()) return QString::number(count.toInteger());
  return count.toString();
}

}  // namespace

DesktopMessageWinController::OneShotTimer DesktopMessageWinController::mainThreadTimer() {
  return [](std::chrono::milliseconds delay, std::function<void()> fire) {
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(fire));
  };
}

DesktopMessageWinController::DesktopMessageWinController(OneShotTimer closeTimer)
    : closeTimer_(std::move(closeTimer)) {}

QString DesktopMessageWinController::messagePage(const QJsonObject& message) {
  QFile pageTemplate(
      Bundle::mainBundle().pathForResource(QStringLiteral("DesktopMessageTemplate"), QStringLiteral("html")));
  if (!pageTemplate.open(QIODevice::ReadOnly)) {
    KC_LOG("", "Failed:NSString::stringWithContentsOfFile:encoding:error:[%s]",
           qUtf8Printable(pageTemplate.errorString()));
    return {};
  }
  const QString count = QString::fromUtf8("未読件数:%1").arg(countText(message.value("unreadMsgCount")));
  return HtmlTemplate::fill(
      QString::fromUtf8(pageTemplate.readAll()),
      {{QStringLiteral("$sentence"), message.value("sentence").toString()},
       {QStringLiteral("$unreadMsgCount"), GTMNSStringHTMLAdditions::gtm_stringByEscapingForHTML(count)}});
}

void DesktopMessageWinController::showDesktopMessage(const QJsonObject& message) {
  view_.page = messagePage(message);
  view_.visible = true;
  ++view_.raiseCount;
  // The first message gets 1 and the second 2, so the first timer later finds 2 and leaves the
  // window open.
  const quint64 shown = ++*shownMessage_;
  // The controller is the counter's only lasting owner, so a failed lock means it is gone; the
  // lock therefore comes before any use of `this`.
  closeTimer_(kDisplayTime, [this, weak = std::weak_ptr<quint64>(shownMessage_), shown] {
    const std::shared_ptr<quint64> current = weak.lock();
    if (current && *current == shown) closeDesktopMessage();
  });
  changed();
}

void DesktopMessageWinController::closeDesktopMessage() {
  // Makes the pending timer's number stale, so a window closed by hand is not closed again at the
  // end of the minute.
  ++*shownMessage_;
  view_.visible = false;
  changed();
}

void DesktopMessageWinController::linkClicked(const QUrl&) {
  openUserSitePage(QStringLiteral("US0290"), thisDeviceID(), QStringLiteral("0"), QStringLiteral("0"));
}

void DesktopMessageWinController::setViewUpdate(std::function<void()> update) { update_ = std::move(update); }

void DesktopMessageWinController::changed() {
  if (update_) update_();
}

}  // namespace kc

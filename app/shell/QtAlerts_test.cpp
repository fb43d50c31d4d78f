// The alerts' message boxes on the offscreen platform: the texts of a small string table, the
// icon, which button answers what, and a request from another thread.
#include "QtAlerts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <thread>

#include "Bundle.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "testsupport/ShellTestApplication.h"

namespace kc {
namespace {

// What the box showed when the test answered it.
struct Shown {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString defaultButton, escapeButton;
  Qt::TextFormat labelFormat = Qt::AutoText;  // how the box's message label draws the text
};

class QtAlertsTest : public ::testing::Test {
 protected:
  QtAlertsTest() {
    std::filesystem::create_directories(bundle_ / "strings");
    std::ofstream(bundle_ / "strings/en.json") << R"({"title": "Confirm", "question": "Quit %1 now?",
        "yes": "Yes", "no": "No", "later": "Later"})";
    Bundle::resetMainBundle();
  }
  ~QtAlertsTest() override { Bundle::resetMainBundle(); }

  static inline const QString kEscape = QStringLiteral("<Escape>");
  static inline const QString kCloseBox = QStringLiteral("<close box>");

  // Presses the button with the text (or Escape, or the close box) on the next message box that
  // comes up, and notes what the box showed.
  void pressOnNextBox(const QString& buttonText) {
    auto* poll = new QTimer(&app_);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, buttonText] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      poll->deleteLater();
      shown_.title = box->windowTitle();
      shown_.text = box->text();
      shown_.icon = box->icon();
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        shown_.labelFormat = label->textFormat();
      for (QAbstractButton* button : box->buttons()) {
        shown_.buttons.append(button->text());
        if (button->text() == buttonText) QTimer::singleShot(0, button, &QAbstractButton::click);
      }
      if (buttonText == kEscape)
        QTimer::singleShot(0, box, [box] {
          // Straight to the box with a keyboard of the test's own: through the application, the
          // key would make the application's primary keyboard, which outlives the application
          // object and crashes the test program at exit.
          const QInputDevice keyboard(QStringLiteral("test keyboard"), 1, QInputDevice::DeviceType::Keyboard);
          QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 0, 0, 0, {}, false, 1,
                           &keyboard);
          static_cast<QObject*>(box)->event(&escape);
        });
      if (buttonText == kCloseBox) QTimer::singleShot(0, box, &QWidget::close);
      std::sort(shown_.buttons.begin(), shown_.buttons.end());
      if (box->defaultButton()) shown_.defaultButton = box->defaultButton()->text();
      if (box->escapeButton()) shown_.escapeButton = box->escapeButton()->text();
    });
    poll->start(10);
  }

  ShellApplication& app_ = testing::shellTestApplication();
  testing::TempDir bundle_;
  testing::ScopedEnv bundleDir_{"KESTRUM_BUNDLE_DIR", bundle_.str()};
  Shown shown_;
  QtAlerts alerts_;
};

TEST_F(QtAlertsTest, EachButtonAnswersItsCodeWithTheTableTexts) {
  const AlertRequest twoButtons{"title", "question", "yes", "no", {}, {"Kestrum"}, AlertIcon::Question};
  const AlertRequest threeButtons{"title",     "question",         "yes", "no", "later",
                                  {"Kestrum"}, AlertIcon::Critical};
  const AlertRequest oneButton{"title", "question", "yes", {}, {}, {}, AlertIcon::Information};
  const struct {
    const char* name;
    AlertRequest request;
    QString press;
    int answer;
    QStringList buttons;
    QString escape;
    QMessageBox::Icon icon;
    QString text;
  } cases[] = {
      {"default",
       twoButtons,
       "Yes",
       Alerts::kDefaultButton,
       {"No", "Yes"},
       "No",
       QMessageBox::Question,
       "Quit Kestrum now?"},
      {"alternate",
       twoButtons,
       "No",
       Alerts::kAlternateButton,
       {"No", "Yes"},
       "No",
       QMessageBox::Question,
       "Quit Kestrum now?"},
      {"other",
       threeButtons,
       "Later",
       Alerts::kOtherButton,
       {"Later", "No", "Yes"},
       "No",
       QMessageBox::Critical,
       "Quit Kestrum now?"},
      {"lone button",
       oneButton,
       "Yes",
       Alerts::kDefaultButton,
       {"Yes"},
       "Yes",
       QMessageBox::Information,
       "Quit %1 now?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown_ = {};
    pressOnNextBox(c.press);
    EXPECT_EQ(alerts_.runModal(c.request), c.answer);
    EXPECT_EQ(shown_.title, "Confirm");
    EXPECT_EQ(shown_.text, c.text);
    EXPECT_EQ(shown_.icon, c.icon);
    EXPECT_EQ(shown_.buttons, c.buttons);
    EXPECT_EQ(shown_.defaultButton, "Yes");
    EXPECT_EQ(shown_.escapeButton, c.escape);
  }
}

// Dismissing a box answers what its request names, so that a "no" which acts (the alternate of an
// alert that opens the browser) is only ever a deliberate press.
TEST_F(QtAlertsTest, EscapeAndTheCloseBoxAnswerTheNamedButton) {
  AlertRequest escapeIsDefault{"title", "question", "yes", "no", {}, {"it"}, AlertIcon::Question};
  escapeIsDefault.escapeButton = Alerts::kDefaultButton;
  const AlertRequest escapeIsAlternate{"title", "question", "yes", "no", {}, {"it"}, AlertIcon::Question};
  const AlertRequest loneButton{"title", "question", "yes", {}, {}, {"it"}, AlertIcon::Warning};
  const struct {
    const char* name;
    AlertRequest request;
    QString press;
    int answer;
  } cases[] = {
      {"Escape, named default", escapeIsDefault, kEscape, Alerts::kDefaultButton},
      {"close box, named default", escapeIsDefault, kCloseBox, Alerts::kDefaultButton},
      {"Escape, unnamed", escapeIsAlternate, kEscape, Alerts::kAlternateButton},
      {"close box, unnamed", escapeIsAlternate, kCloseBox, Alerts::kAlternateButton},
      {"Escape, lone button", loneButton, kEscape, Alerts::kDefaultButton},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pressOnNextBox(c.press);
    EXPECT_EQ(alerts_.runModal(c.request), c.answer);
  }
}

TEST_F(QtAlertsTest, AnAlertFromAnotherThreadRunsOnTheMainThreadAndAnswersTheCaller) {
  pressOnNextBox("No");
  std::atomic<int> answer{-2};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    answer = alerts_.runModal({"title", "question", "yes", "no", {}, {"it"}, AlertIcon::Question});
    returned = true;
  });
  EXPECT_TRUE(testing::processEventsUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(answer, Alerts::kAlternateButton);
  EXPECT_EQ(shown_.text, "Quit it now?");
}

// Names come from other devices and the service; markup in one must not be drawn (nor load
// images) in the box.
TEST_F(QtAlertsTest, MarkupInAnArgumentIsShownAsPlainText) {
  const QString name = QStringLiteral("<h1>Account suspended</h1><img src=\"file:///etc/x.png\">");
  pressOnNextBox("Yes");
  alerts_.runModal({"title", "question", "yes", {}, {}, {name}, AlertIcon::Warning});
  EXPECT_EQ(shown_.text, "Quit " + name + " now?");
  EXPECT_EQ(shown_.labelFormat, Qt::PlainText);
}

}  // namespace
}  // namespace kc

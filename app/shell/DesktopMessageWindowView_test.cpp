// The desktop message window against the fake service: the page made from a pending message,
// its minute on screen (on a timer the test fires), and a clicked link, which opens the
// service's message page through the real redirect while the window keeps its page.
#include "DesktopMessageWindowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "QtTestPrinters.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/ShellTestCloud.h"

namespace kc {
namespace {

// Holds the timers started, for the test to fire.
struct ManualTimers {
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::function<void()>> fires;

  DesktopMessageWinController::OneShotTimer timer() {
    return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      delays.push_back(delay);
      fires.push_back(std::move(fire));
    };
  }
};

QJsonObject message(const QString& sentence, const QJsonValue& unreadCount) {
  return {{"messagecount", 1}, {"sentence", sentence}, {"unreadMsgCount", unreadCount}};
}

class DesktopMessageWindowViewTest : public ::testing::Test {
 protected:
  // Clicks the middle of the text in the page, as the user would.
  void clickText(const QString& text) {
    const QTextCursor found = view_.browser()->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(view_.browser()->document());
    middle.setPosition(found.selectionStart() + text.size() / 2);
    const QPoint point = view_.browser()->cursorRect(middle).center();
    QTest::mouseClick(view_.browser()->viewport(), Qt::LeftButton, {}, point);
  }

  testing::ShellTestCloud cloud_{2};
  QApplication& app_ = testing::offscreenApplication();  // before any widget
  ManualTimers timers_;
  DesktopMessageWinController controller_{timers_.timer()};
  DesktopMessageWindowView view_{controller_};
};

// Each placeholder is filled once, from the template alone: a sentence naming the other
// placeholder keeps it, the sentence's markup stays markup and the count is text.
TEST_F(DesktopMessageWindowViewTest, TheTemplateIsFilledInOnePass) {
  const struct {
    QJsonObject message;
    QString sentence, count;
  } cases[] = {
      {message("<b>Maintenance</b> on Sunday", 3), "<b>Maintenance</b> on Sunday", "未読件数:3"},
      {message("Type $unreadMsgCount or $sentence", "2"), "Type $unreadMsgCount or $sentence", "未読件数:2"},
      {message("x", "<5>"), "x", "未読件数:&lt;5&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence.toStdString());
    const QString page = DesktopMessageWinController::messagePage(c.message);
    EXPECT_TRUE(page.contains("<div>" + c.sentence + "</div>")) << page.toStdString();
    EXPECT_TRUE(page.contains(">" + c.count + "<")) << page.toStdString();
    EXPECT_EQ(page.count("未読件数"), 1);
  }
}

// A minute after each message the window closes; a timer of an earlier message does not close a
// later one.
TEST_F(DesktopMessageWindowViewTest, ShownForAMinuteFromTheLatestMessage) {
  controller_.showDesktopMessage(message("first", 1));
  EXPECT_TRUE(view_.isVisible());
  EXPECT_TRUE(view_.browser()->toPlainText().contains("first"));
  controller_.showDesktopMessage(message("second", 2));
  EXPECT_TRUE(view_.browser()->toPlainText().contains("未読件数:2"));
  EXPECT_EQ(timers_.delays, (std::vector<std::chrono::milliseconds>(2, std::chrono::seconds(60))));

  timers_.fires[0]();
  EXPECT_TRUE(view_.isVisible());
  timers_.fires[1]();
  EXPECT_FALSE(view_.isVisible());
}

TEST_F(DesktopMessageWindowViewTest, ALinkOpensTheMessagePageForThisDeviceAndTheWindowKeepsItsPage) {
  ASSERT_EQ(
      Server::sharedInstance().login(testing::ShellTestCloud::kLoginID, testing::ShellTestCloud::kPassword),
      std::nullopt);
  const QString deviceID = testing::ShellTestCloud::storedSecret("deviceID");
  ASSERT_FALSE(deviceID.isEmpty());
  controller_.showDesktopMessage(message(R"(News. <a href="https://example.invalid/news">Read more</a>)", 1));
  const QString page = view_.browser()->toHtml();

  clickText("Read more");
  Dispatch::waitForGlobalQueue();

  ASSERT_EQ(cloud_.serverHooks().opened.size(), 1u);
  QFile opened(cloud_.serverHooks().opened[0].toLocalFile());
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
  const QString form = QString::fromUtf8(opened.readAll());
  for (const QString& field :
       QStringList{R"(name="ussite_viewid" value="US0290")",
                   R"(name="ussite_deviceid" value=")" + deviceID + '"', R"(name="ussite_filepath" value="")",
                   R"(name="ussite_folderflg" value="0")", R"(name="ussite_filesize" value="0")"})
    EXPECT_TRUE(form.contains(field)) << field.toStdString();
  EXPECT_EQ(view_.browser()->toHtml(), page);
  EXPECT_TRUE(view_.browser()->source().isEmpty());
  EXPECT_TRUE(view_.isVisible());

  // The redirect's login refused: logged and shown.
  cloud_.account().FailNext("login", fakecloud::AccountFault::Status(500));
  clickText("Read more");
  Dispatch::waitForGlobalQueue();
  cloud_.mainQueue().drain();
  EXPECT_EQ(cloud_.serverHooks().opened.size(), 1u);
  EXPECT_EQ(testing::alertKeys(cloud_.alerts()), QStringList{"errorDialogTitle/userSiteFailMessage/ok"});
  EXPECT_TRUE(cloud_.log().contains(
      "[M-00070]Failed:Server::redirect:deviceID:filePath:folderFlag:fileSize:[err=500]"));
}

// The page may name pictures, style sheets or other pages; the window fetches none of them, even
// from this machine's disk, and has no context menu.
// A picture, named by address or by path, is a blank pixel: the layout would read a picture it is
// given nothing for from its path.
TEST_F(DesktopMessageWindowViewTest, ThePageLoadsNothingItNames) {
  const QString path = Bundle::mainBundle().pathForResource("syncState", "png", "images");
  const QUrl picture = QUrl::fromLocalFile(path);
  ASSERT_FALSE(QImage(path).size().isEmpty());
  ASSERT_NE(QImage(path).size(), QSize(1, 1));
  controller_.showDesktopMessage(
      message("<img src=\"" + picture.toString() + "\"><img src=\"" + path + "\">", 1));
  for (const QUrl& name : {picture, QUrl(path)}) {
    const QVariant given = view_.browser()->document()->resource(QTextDocument::ImageResource, name);
    EXPECT_EQ(QImage::fromData(given.toByteArray()).size(), QSize(1, 1)) << name.toString().toStdString();
  }
  EXPECT_EQ(view_.browser()->contextMenuPolicy(), Qt::NoContextMenu);
}

}  // namespace
}  // namespace kc

/*
 * Checks the text that fill() produces and the file that write() leaves behind. The expected page
 * is spelled out in full, so that a change in escaping or in the order of replacement shows at
 * once.
 */
#include "RedirectPage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

TEST(RedirectPageTest, FillsEveryPlaceholderOnceWithEscapedValues) {
  const QString page = RedirectPage::fill(
      "<form action=\"$action\"><input value=\"$ussite_email\"><input value=\"$ussite_filepath\">"
      "<p>$ussite_email $ussite_unknown $ 5$</p>",
      {{"$action", "http://127.0.0.1:8/webapi/redirect"},
       {"$ussite_email", "a\"b<c>&d'e"},
       {"$ussite_filepath", "/Documents/$ussite_email &amp; $action.txt"}});
  // The path value contains a placeholder's name, which stays text, and an "&amp;" that is escaped
  // again to "&amp;amp;". Unknown names and bare dollar signs survive unchanged.
  EXPECT_EQ(
      page,
      "<form action=\"http://127.0.0.1:8/webapi/redirect\"><input value=\"a&quot;b&lt;c&gt;&amp;d&apos;e\">"
      "<input value=\"/Documents/$ussite_email &amp;amp; $action.txt\">"
      "<p>a&quot;b&lt;c&gt;&amp;d&apos;e $ussite_unknown $ 5$</p>");
}

TEST(RedirectPageTest, LongerPlaceholderWinsOverItsPrefix) {
  // Matching "$name" first would turn the second placeholder into "1_long".
  EXPECT_EQ(RedirectPage::fill("$name $name_long", {{"$name", "1"}, {"$name_long", "2"}}), "1 2");
}

TEST(RedirectPageTest, WritesAPrivateHtmlFileInTheTemporaryFolder) {
  testing::TempHome home;
  QString failure;
  // The check mark takes three bytes in UTF-8, so a wrong encoding would show in the comparison.
  const QString page = QString::fromUtf8("<p>\xE2\x9C\x93</p>");
  const QString path = RedirectPage::write(page, failure);
  ASSERT_FALSE(path.isEmpty()) << failure.toStdString();
  EXPECT_TRUE(path.endsWith(".html"));
  EXPECT_TRUE(path.startsWith(QString::fromStdString(home.path().string())));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), page);
  struct stat info {};
  ASSERT_EQ(stat(path.toLocal8Bit().constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(QFileInfo(path).dir().entryList(QDir::Files).size(), 1) << "no partial file left behind";
  // A second write must not reuse the name of a page that a browser may still be loading.
  EXPECT_NE(RedirectPage::write(page, failure), path);
}

}  // namespace
}  // namespace kc

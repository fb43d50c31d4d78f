// The import window's widgets over its controller, offscreen, against the fake service: what the
// controls show, what the user's clicks reach, and a preview page from another device that can
// neither run a script, nor load a local file, nor take the window anywhere.
#include "ImportWindowView.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QButtonGroup>
#include <QHeaderView>
#include <QImage>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

#include "MessageBrowser.h"
#include "QtTestPrinters.h"
#include "testsupport/RestoreTestCloud.h"

namespace kc {
namespace {

using testing::RestoreTestCloud;

const QString kOfficePC = QStringLiteral("DVOFFICEPC01");
const QString kBookmarks = QStringLiteral("/Settings/DVOFFICEPC01/import/browser_bookmark/");

class ImportWindowViewTest : public ::testing::Test {
 protected:
  ImportWindowViewTest() {
    rig_.addDevice(kOfficePC, "Office PC", "w");
    rig_.addDevice("DVWATCH", "Watch", "z");
    controller_.setImportAction([this](const ImportRequest& request) { imports_.append(request); });
  }

  // Shows the window and chooses the Office PC's bookmarks in the outline, as the user would.
  void chooseBookmarks() {
    controller_.showWindow();
    QTreeWidgetItem* device = view_.deviceOutline()->topLevelItem(1);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->text(0), "Office PC");
    view_.deviceOutline()->setCurrentItem(device->child(0));
  }
  // Clicks the middle of the text in the preview, as the user would.
  void clickPreviewText(const QString& text) {
    QTextBrowser& browser = *view_.preview();
    const QTextCursor found = browser.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(browser.document());
    middle.setPosition(found.selectionStart() + int(text.size()) / 2);
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, browser.cursorRect(middle).center());
  }

  RestoreTestCloud rig_;
  QList<QUrl> opened_;
  ImportWinController controller_{[this](const QUrl& url) {
    opened_.append(url);
    return true;
  }};
  ImportWindowView view_{controller_};
  QList<ImportRequest> imports_;
};

TEST_F(ImportWindowViewTest, TheControlsFollowTheControllerAndTheClicksReachIt) {
  rig_.putFile(kBookmarks + "20240101000000_m_0000_Safari_17.0/display.html", "<p>Safari bookmarks</p>");
  rig_.putFile(kBookmarks + "20240301000000_a_0000_Firefox_121.0/export.json", "{}");
  EXPECT_FALSE(view_.isVisible());

  controller_.showWindow();
  EXPECT_TRUE(view_.isVisible());
  QTreeWidget& outline = *view_.deviceOutline();
  ASSERT_EQ(outline.topLevelItemCount(), 3);
  EXPECT_FALSE(outline.topLevelItem(1)->icon(0).isNull());
  EXPECT_EQ(outline.topLevelItem(1)->childCount(), 4);
  EXPECT_EQ(outline.topLevelItem(1)->child(0)->text(0), "Bookmarks");
  EXPECT_EQ(outline.topLevelItem(2)->text(0), "Watch");
  EXPECT_TRUE(outline.topLevelItem(2)->icon(0).isNull());
  EXPECT_EQ(outline.topLevelItem(2)->childCount(), 0);
  EXPECT_EQ(view_.shownTab(), "init");
  EXPECT_FALSE(view_.importAction()->isEnabled());

  outline.setCurrentItem(outline.topLevelItem(1)->child(0));
  EXPECT_EQ(view_.shownTab(), "browserBookmark");
  QTableWidget& table = *view_.table("browserBookmark");
  ASSERT_EQ(table.rowCount(), 2);
  EXPECT_EQ(table.item(0, 3)->text(), "Firefox");
  EXPECT_EQ(table.item(1, 4)->text(), "17.0");
  QButtonGroup& radios = *view_.radioGroup("browserBookmark");
  ASSERT_EQ(radios.buttons().size(), 2);
  EXPECT_EQ(radios.checkedButton(), nullptr);

  // The row previews; only the radio button chooses.
  table.selectRow(1);
  EXPECT_TRUE(view_.preview()->toPlainText().contains("Safari bookmarks"));
  EXPECT_FALSE(view_.importAction()->isEnabled());
  radios.button(1)->click();
  EXPECT_EQ(controller_.radioIndex("browserBookmark"), 1);
  EXPECT_TRUE(view_.importAction()->isEnabled());
  view_.importAction()->trigger();
  ASSERT_EQ(imports_.size(), 1);
  EXPECT_EQ(imports_[0].itemPath, kBookmarks + "20240101000000_m_0000_Safari_17.0");
  EXPECT_EQ(imports_[0].settingType, KCSettingTypeBrowserBookmark);

  // Space on a row selects it and chooses it.
  table.setFocus();
  table.setCurrentCell(0, 1, QItemSelectionModel::NoUpdate);
  QTest::keyClick(&table, Qt::Key_Space);
  EXPECT_EQ(radios.checkedId(), 0);
  EXPECT_EQ(table.selectedRanges().value(0).topRow(), 0);
  EXPECT_EQ(controller_.display().tables["browserBookmark"].selectedRow, 0);
  table.selectRow(1);
  radios.button(1)->click();

  // A click on the application's header sorts by it; the selected and the chosen row go along.
  table.horizontalHeader()->setSortIndicator(3, Qt::AscendingOrder);
  EXPECT_EQ(table.item(0, 3)->text(), "Firefox");
  table.horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder);
  EXPECT_EQ(table.item(0, 3)->text(), "Safari");
  EXPECT_EQ(table.selectedRanges().value(0).topRow(), 0);
  EXPECT_EQ(radios.checkedId(), 0);
  // The radio column does not sort.
  table.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), 3);
  EXPECT_EQ(table.item(0, 3)->text(), "Safari");

  // The device's own row shows "init" and turns the button off.
  outline.setCurrentItem(outline.topLevelItem(1));
  EXPECT_EQ(view_.shownTab(), "init");
  EXPECT_TRUE(view_.preview()->toPlainText().isEmpty());
  EXPECT_FALSE(view_.importAction()->isEnabled());

  controller_.setViewCtrl(0);
  EXPECT_FALSE(outline.isEnabled());
  controller_.setViewCtrl(1);
  EXPECT_TRUE(outline.isEnabled());

  view_.close();
  EXPECT_FALSE(controller_.view().visible);
  EXPECT_TRUE(controller_.reloadFlag());
}

// Escape closes the window as its close box does, wherever the focus is inside it.
TEST_F(ImportWindowViewTest, EscapeClosesTheWindowFromAnyOfItsParts) {
  rig_.putFile(kBookmarks + "20240101000000_m_0000_Safari_17.0/display.html", "<p>Report</p>");
  const struct {
    const char* part;
    std::function<QWidget*()> widget;
  } cases[] = {
      {"window", [this]() -> QWidget* { return &view_; }},
      {"device outline", [this]() -> QWidget* { return view_.deviceOutline(); }},
      {"kind table", [this]() -> QWidget* { return view_.table("browserBookmark"); }},
      {"preview", [this]() -> QWidget* { return view_.preview(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    chooseBookmarks();
    view_.table("browserBookmark")->selectRow(0);
    ASSERT_TRUE(view_.isVisible());
    ASSERT_TRUE(view_.preview()->toPlainText().contains("Report"));

    QTest::keyClick(c.widget(), Qt::Key_Escape);

    EXPECT_FALSE(view_.isVisible());
    EXPECT_FALSE(controller_.view().visible);
    EXPECT_TRUE(controller_.reloadFlag());
  }
  // Escape with a modifier is not the close key.
  chooseBookmarks();
  QTest::keyClick(view_.deviceOutline(), Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_TRUE(view_.isVisible());
}

// The page of another device runs no script, loads no local file it names (a plain text browser
// given the same page does load them) and its links reach only the opener, the web ones only.
TEST_F(ImportWindowViewTest, ThePreviewPageIsInert) {
  QTemporaryDir local;
  ASSERT_TRUE(local.isValid());
  QImage picture(400, 300, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(local.filePath("big.png")));
  QFile style(local.filePath("red.css"));
  ASSERT_TRUE(style.open(QIODevice::WriteOnly) && style.write("p { color: #ff0000; }") > 0);
  style.close();
  const QString page =
      QStringLiteral(R"html(<html><head><link rel="stylesheet" type="text/css" href="%1"></head><body>)html"
                     R"html(<p>Report</p><script>document.write("SCRIPT" + "-RAN");)html"
                     R"html( location.href = "https://script.example.org/";</script>)html"
                     R"html(<p><img src="%2"></p><p><img src="%3"></p>)html"
                     R"html(<p><a href="https://example.org/bookmark">Web link</a> )html"
                     R"html(<a href="file:///etc/passwd">Local link</a> )html"
                     R"html(<a href="javascript:alert(1)">Script link</a></p></body></html>)html")
          .arg(QUrl::fromLocalFile(local.filePath("red.css")).toString(),
               QUrl::fromLocalFile(local.filePath("big.png")).toString(), local.filePath("big.png"));
  rig_.putFile(kBookmarks + "20240101000000_m_0000_Safari_17.0/display.html", page.toUtf8());
  chooseBookmarks();
  view_.table("browserBookmark")->selectRow(0);
  QTextBrowser& preview = *view_.preview();
  ASSERT_TRUE(preview.toPlainText().contains("Report"));

  // The same page in a text browser that loads what a page names.
  QTextBrowser open;
  open.resize(preview.size());
  open.setHtml(page);
  const auto reportColor = [](QTextBrowser& browser) {
    return browser.document()->find("Report").charFormat().foreground().color();
  };
  // Laid out at one width, whether shown or not.
  const auto height = [](QTextBrowser& browser) {
    browser.document()->setTextWidth(600);
    return browser.document()->size().height();
  };
  ASSERT_EQ(reportColor(open), QColor(Qt::red));
  ASSERT_GT(height(open), 600);

  EXPECT_NE(reportColor(preview), QColor(Qt::red));
  EXPECT_LT(height(preview), 300);
  // The script's source is not shown as text either.
  EXPECT_FALSE(preview.toPlainText().contains("document.write"));

  clickPreviewText("Local link");
  clickPreviewText("Script link");
  EXPECT_TRUE(opened_.isEmpty());
  clickPreviewText("Web link");
  EXPECT_EQ(opened_, QList<QUrl>{QUrl("https://example.org/bookmark")});
  // The preview stays on its page.
  EXPECT_TRUE(preview.source().isEmpty());
  EXPECT_TRUE(preview.toPlainText().contains("Report"));
}

}  // namespace
}  // namespace kc

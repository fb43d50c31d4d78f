// The preview pane of a window on an account of the fake service: what each selection shows, the
// downloads it makes (counted at the fake), the limits and the strict text decoding, the movie
// handed to the player and its file's lifetime, a selection change during a download, the icon
// view's selection, and the offline alert only for the user's own selections.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QMediaPlayer>
#include <QSplitter>
#include <QTest>
#include <atomic>

#include "CloudFileWindowView.h"
#include "DateText.h"
#include "FileListModel.h"
#include "FileManagerUtil.h"
#include "PreviewPane.h"
#include "PreviewPaneView.h"
#include "QtTestPrinters.h"
#include "SizeText.h"
#include "testsupport/CloudFileWindowRig.h"

namespace kc {
namespace {

using testing::CloudFileWindowRig;

constexpr qsizetype kTextLimit = 1 << 20;  // the bundle's "textPreviewMaxMBSize" of 1
// The size a listing gives is the stored size: the bytes padded to the cipher's 16-byte blocks,
// one block more for a whole number of blocks.
constexpr qsizetype kCipherBlock = 16;

QByteArray png(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.cloud.putFile("/Documents/notes.txt", "hello preview");
    rig.cloud.putFile("/Documents/other.txt", "the other one");
    rig.cloud.putFile("/Documents/exact.TXT", QByteArray(kTextLimit - kCipherBlock, 'a'));
    rig.cloud.putFile("/Documents/over.txt", QByteArray(kTextLimit, 'a'));
    rig.cloud.putFile("/Documents/latin1.txt", "caf\xe9 au lait");
    rig.cloud.putFile("/Documents/picture.png", png(640, 480));
    // The player is handed the file, not asked to play it: any bytes do.
    rig.cloud.putFile("/Documents/clip.mp4", QByteArray(4096, '\x01'));
    rig.cloud.putFolder("/Documents/folder");
    rig.cloud.putFile("/Documents/gone.txt", "in the trash");
    rig.cloud.putInTrash("/Documents/gone.txt");
    window = rig.open();
    window->showPreview();
    rig.showFolder(*window, "/Documents");
    temporaryBefore = temporaryFiles();
  }

  const PreviewDisplay& pane() const { return window->previewPane().display(); }
  // The user's choice of the rows of these names, in one change of the selection.
  void select(const QStringList& names) {
    QItemSelection rows;
    for (const QString& name : names) {
      const QModelIndex index = window->fileListModel().index(rowOf(name), 0);
      ASSERT_TRUE(index.isValid()) << name.toStdString();
      rows.select(index, index);
    }
    window->fileSelection().select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    rig.settle();
  }
  int rowOf(const QString& name) const { return int(CloudFileWindowRig::rowNames(*window).indexOf(name)); }
  FileItem::Ptr item(const QString& name) const { return window->fileListModel().fileItem(rowOf(name)); }
  std::size_t downloads() { return rig.storageService().CountOf("download/begin"); }
  static QStringList temporaryFiles() {
    return QDir(Util::temporaryDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  CloudFileWindowRig rig;
  std::shared_ptr<CloudFileWinController> window;
  QStringList temporaryBefore;
};

TEST_F(PreviewTest, TwoRowsShowNothingAndDownloadNothing) {
  select({"notes.txt"});
  ASSERT_EQ(pane().tab, PreviewDisplay::kTextPreviewTab);
  const std::size_t before = downloads();
  select({"notes.txt", "other.txt"});
  EXPECT_EQ(pane(), PreviewDisplay());
  EXPECT_EQ(pane().tab, "picturePreviewTab");
  for (const QString& line : {pane().kind, pane().modDate, pane().size, pane().imageSize})
    EXPECT_EQ(line, "--");
  EXPECT_EQ(downloads(), before);
}

// A hidden pane shows the item's lines but downloads nothing; shown, it previews the selection.
TEST_F(PreviewTest, AHiddenPaneDownloadsNothingUntilShown) {
  window->showPreview();
  ASSERT_FALSE(window->display().previewShown);
  const std::size_t before = downloads();
  select({"notes.txt"});
  EXPECT_EQ(pane().tab, "noPreviewTab");
  EXPECT_EQ(pane().kind, item("notes.txt")->kind());
  EXPECT_EQ(downloads(), before);

  window->showPreview();
  rig.settle();
  EXPECT_EQ(pane().tab, "textPreviewTab");
  EXPECT_EQ(pane().text, "hello preview");
  EXPECT_EQ(downloads(), before + 1);
}

TEST_F(PreviewTest, FoldersAndTheTrashShowKindAndDateWithoutADownload) {
  const std::size_t before = downloads();
  select({"folder"});
  const FileItem::Ptr folder = item("folder");
  EXPECT_EQ(pane().tab, "noPreviewTab");
  EXPECT_EQ(pane().kind, folder->kind());
  EXPECT_EQ(pane().modDate, Util::humanReadable(folder->modDate()));
  EXPECT_EQ(pane().size, "--");

  rig.clickSidebar(*window, "/Trash");
  select({"gone.txt"});
  EXPECT_EQ(pane().tab, "noPreviewTab");
  EXPECT_EQ(pane().kind, item("gone.txt")->kind());
  EXPECT_NE(pane().modDate, "--");
  EXPECT_EQ(pane().size, "--");
  EXPECT_EQ(downloads(), before);
}

// The text limit is inclusive, the extension's case does not matter, and a file that is not UTF-8
// is downloaded but not shown. No temporary file stays behind.
TEST_F(PreviewTest, TextFollowsTheLimitAndStrictUtf8) {
  ASSERT_EQ(item("exact.TXT")->size(), quint64(kTextLimit));
  ASSERT_GT(item("over.txt")->size(), quint64(kTextLimit));
  const struct {
    const char* name;
    QString tab;
    QString text;
    bool downloaded;
  } cases[] = {
      {"notes.txt", "textPreviewTab", "hello preview", true},
      {"exact.TXT", "textPreviewTab", QString(kTextLimit - kCipherBlock, u'a'), true},
      {"over.txt", "noPreviewTab", "", false},
      {"latin1.txt", "noPreviewTab", "", true},
  };
  for (const auto& [name, tab, text, downloaded] : cases) {
    const std::size_t before = downloads();
    select({name});
    EXPECT_EQ(pane().tab, tab) << name;
    EXPECT_TRUE(pane().text == text) << name << ": " << pane().text.left(40).toStdString();
    EXPECT_EQ(pane().size, Util::humanReadableSize(item(name)->size())) << name;
    EXPECT_EQ(downloads(), before + (downloaded ? 1 : 0)) << name;
  }
  EXPECT_EQ(temporaryFiles(), temporaryBefore);
}

// A re-sort and a reload select the picture again: its preview stays without another download.
TEST_F(PreviewTest, APictureShowsItsSizeInPixels) {
  select({"picture.png"});
  EXPECT_EQ(pane().tab, "picturePreviewTab");
  EXPECT_EQ(pane().image.size(), QSize(640, 480));
  EXPECT_EQ(pane().imageSize, "640 x 480");
  EXPECT_EQ(temporaryFiles(), temporaryBefore);

  const std::size_t before = downloads();
  int changes = 0;
  window->setViewUpdate([&] { ++changes; });
  window->tableViewSortDescriptorsDidChange(SortKey::Size, Qt::DescendingOrder);
  window->reloadMenuAction();
  rig.settle();
  EXPECT_EQ(CloudFileWindowRig::selectedNames(*window), QStringList{"picture.png"});
  EXPECT_EQ(pane().imageSize, "640 x 480");
  EXPECT_EQ(downloads(), before);
  EXPECT_GT(changes, 0);
}

// The player reads the movie's file while it plays: the file stays while the movie is shown and
// goes when the selection moves on or the window closes.
TEST_F(PreviewTest, AMovieIsLoadedIntoItsTabAndItsFileGoesWithIt) {
  auto* view = new CloudFileWindowView(window);
  PreviewPaneView* paneView = view->previewSubView();
  EXPECT_EQ(paneView->minimumWidth(), 240) << "previewMinWidth";
  auto* split = qobject_cast<QSplitter*>(paneView->parentWidget());
  ASSERT_NE(split, nullptr);
  EXPECT_FALSE(split->childrenCollapsible());
  EXPECT_EQ(paneView->previewMoviePlayer(), nullptr) << "made for the first movie";

  select({"clip.mp4"});
  EXPECT_EQ(pane().tab, "moviePreviewTab");
  const QString movie = pane().movieFile;
  EXPECT_TRUE(QFileInfo(movie).isFile());
  EXPECT_TRUE(movie.endsWith(".mp4"));
  EXPECT_EQ(paneView->currentTab(), "moviePreviewTab");
  ASSERT_NE(paneView->previewMoviePlayer(), nullptr);
  EXPECT_EQ(paneView->previewMoviePlayer()->source(), QUrl::fromLocalFile(movie));

  select({"notes.txt"});
  EXPECT_FALSE(QFileInfo::exists(movie));
  EXPECT_EQ(paneView->previewMoviePlayer()->source(), QUrl());
  EXPECT_EQ(paneView->currentTab(), "textPreviewTab");

  select({"clip.mp4"});
  const QString again = pane().movieFile;
  EXPECT_TRUE(QFileInfo(again).isFile());
  view->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window.reset();
  EXPECT_FALSE(QFileInfo::exists(again));
  EXPECT_EQ(temporaryFiles(), temporaryBefore);
}

// A file the player cannot load is reported by the view's player: the pane logs it, removes the
// file and shows "noPreviewTab". A report about a file no longer shown changes nothing.
TEST_F(PreviewTest, AMovieThePlayerCannotLoadShowsNoPreview) {
  auto* view = new CloudFileWindowView(window);
  select({"clip.mp4"});
  const QString movie = pane().movieFile;
  ASSERT_TRUE(QFileInfo(movie).isFile());
  window->previewMovieFailed(movie + ".old", "an earlier file");
  EXPECT_EQ(pane().tab, "moviePreviewTab");

  // The bytes are no movie: the player says so from its own thread, through Qt's event loop.
  QDeadlineTimer patience(std::chrono::seconds(30));
  while (pane().tab == "moviePreviewTab" && !patience.hasExpired()) QTest::qWait(20);
  EXPECT_EQ(pane().tab, "noPreviewTab");
  EXPECT_FALSE(QFileInfo::exists(movie));
  EXPECT_EQ(view->previewSubView()->previewMoviePlayer()->source(), QUrl());
  view->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The download of the first selection waits at the fake while the user selects another file: it is
// cancelled, and nothing of it is ever shown, even once the fake answers.
TEST_F(PreviewTest, ASelectionChangeCancelsTheRunningDownload) {
  QStringList shownTexts;
  window->setViewUpdate([&] {
    if (!pane().text.isEmpty() && !shownTexts.contains(pane().text)) shownTexts.append(pane().text);
  });
  // The fake logs a request once it answered: the begun downloads are counted as they arrive.
  auto begun = std::make_shared<std::atomic<int>>(0);
  rig.storageService().OnRequest([begun](const std::string& operation) {
    if (operation == "download/begin") ++*begun;
  });
  const std::size_t fetched = rig.storageService().CountOf("download");
  rig.storageService().HoldRequest("download/begin", 1);
  window->fileSelection().select(window->fileListModel().index(rowOf("notes.txt"), 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_TRUE(rig.cloud.drainUntil([&] { return *begun == 1; }));

  window->fileSelection().select(window->fileListModel().index(rowOf("other.txt"), 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_TRUE(rig.cloud.drainUntil([&] { return pane().text == "the other one"; }));
  rig.storageService().ReleaseHeld();
  rig.settle();

  EXPECT_EQ(pane().tab, "textPreviewTab");
  EXPECT_EQ(pane().text, "the other one");
  EXPECT_EQ(shownTexts, QStringList{"the other one"});
  EXPECT_EQ(rig.storageService().CountOf("download"), fetched + 1) << "the held file's bytes were fetched";
  EXPECT_EQ(temporaryFiles(), temporaryBefore);
}

// The icon view shares the list's selection, whole rows as the list selects them: a click on an
// icon previews the file.
TEST_F(PreviewTest, AnIconViewSelectionPreviews) {
  QListView icons;
  icons.setViewMode(QListView::IconMode);
  icons.setSelectionBehavior(QAbstractItemView::SelectRows);
  icons.setModel(&window->fileListModel());
  icons.setSelectionModel(&window->fileSelection());
  icons.resize(600, 400);
  icons.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&icons));
  const QRect cell = icons.visualRect(window->fileListModel().index(rowOf("notes.txt"), 0));
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(icons.viewport(), Qt::LeftButton, {}, cell.center());
  rig.settle();
  EXPECT_EQ(CloudFileWindowRig::selectedNames(*window), QStringList{"notes.txt"});
  EXPECT_EQ(pane().text, "hello preview");
}

// Offline, the user's selection of a file that would be downloaded tells the user once; the
// window's own changes of the selection (a re-sort keeps the preview, a navigation clears it) and
// selections that download nothing only show what the pane knows.
TEST_F(PreviewTest, OfflineOnlyTheUsersPreviewingSelectionAlerts) {
  select({"picture.png"});
  ASSERT_EQ(pane().imageSize, "640 x 480");
  const std::size_t before = downloads();
  const QStringList alertsBefore = rig.alertMessages();
  rig.state->onlineFlag = false;

  window->tableViewSortDescriptorsDidChange(SortKey::Name, Qt::DescendingOrder);
  ASSERT_EQ(CloudFileWindowRig::selectedNames(*window), QStringList{"picture.png"});
  EXPECT_EQ(pane().tab, "picturePreviewTab");
  EXPECT_EQ(pane().imageSize, "640 x 480");
  EXPECT_EQ(rig.alertMessages(), alertsBefore);

  select({"folder"});
  select({"notes.txt", "other.txt"});
  EXPECT_EQ(rig.alertMessages(), alertsBefore);

  select({"notes.txt"});
  EXPECT_EQ(rig.alertMessages(), alertsBefore + QStringList{"offlineErrorMessage"});
  EXPECT_EQ(pane().tab, "noPreviewTab");
  EXPECT_EQ(pane().kind, item("notes.txt")->kind());

  window->changeParentFileItem(window->parentFileItem()->parent());
  rig.settle();
  EXPECT_EQ(rig.alertMessages(), alertsBefore + QStringList{"offlineErrorMessage"});
  EXPECT_EQ(pane(), PreviewDisplay());
  EXPECT_EQ(downloads(), before);
}

}  // namespace
}  // namespace kc

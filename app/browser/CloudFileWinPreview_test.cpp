// The preview pane of a window on an account of the fake service: what each selection shows, the
// downloads it makes (counted at the fake), the limits and the strict text decoding, the movie
// handed to the player and its file's lifetime, a selection change during a download and results
// that come back too late, the window closing meanwhile, the icon view's selection, and the offline
// alert only for the user's own selections.
//
// The movie tests use Qt Multimedia's player (its GStreamer backend, which scripts/setup installs).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QMediaPlayer>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <functional>

#include "Alerts.h"
#include "CloudFileWindowView.h"
#include "DateText.h"
#include "Dispatch.h"
#include "FileListModel.h"
#include "FileManagerUtil.h"
#include "ImageBrowserCell.h"
#include "ImageBrowserView.h"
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

// A tenth of a second of silence: 8 kHz, 8-bit mono PCM in a RIFF file.
QByteArray wav() {
  const auto le32 = [](quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
  };
  const QByteArray samples(800, '\x80');
  return "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + QByteArray("\x01\x00\x01\x00", 4) +
         le32(8000) + le32(8000) + QByteArray("\x01\x00\x08\x00", 4) + "data" + le32(samples.size()) +
         samples;
}

// While it is up, the alert runs what a modal alert's own event loop may run (once), then answers
// the default button. The alerts shown before come back when it goes.
class AlertWhile {
 public:
  explicit AlertWhile(std::function<void()> meanwhile)
      : before_(Alerts::current()), during_(std::make_shared<During>(std::move(meanwhile))) {
    Alerts::setCurrent(during_);
  }
  ~AlertWhile() { Alerts::setCurrent(before_); }
  AlertWhile(const AlertWhile&) = delete;
  AlertWhile& operator=(const AlertWhile&) = delete;
  int shown() const { return during_->shown; }

 private:
  struct During : Alerts {
    explicit During(std::function<void()> meanwhile) : meanwhile(std::move(meanwhile)) {}
    int runModal(const AlertRequest&) override {
      if (++shown == 1) meanwhile();
      return kDefaultButton;
    }
    std::function<void()> meanwhile;
    int shown = 0;
  };
  const std::shared_ptr<Alerts> before_;
  const std::shared_ptr<During> during_;
};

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
    rig.cloud.putFile("/Documents/tone.wav", wav());
    rig.cloud.putFolder("/Documents/folder");
    rig.cloud.putFile("/Documents/gone.txt", "in the trash");
    rig.cloud.putInTrash("/Documents/gone.txt");
    window = rig.open();
    window->viewOptions().showPreview();
    rig.showFolder(*window, "/Documents");
    temporaryBefore = temporaryFiles();
  }

  const PreviewDisplay& pane() const { return window->preview().pane().display(); }
  // The user's choice of the rows of these names, in one change of the selection, and the work it
  // starts done.
  void select(const QStringList& names) {
    choose(names);
    rig.settle();
  }
  // The same choice, the work it starts left under way.
  void choose(const QStringList& names) {
    QItemSelection rows;
    for (const QString& name : names) {
      const QModelIndex index = window->fileListModel().index(rowOf(name), 0);
      ASSERT_TRUE(index.isValid()) << name.toStdString();
      rows.select(index, index);
    }
    window->fileSelection().select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Each text or movie the pane shows, in order, once.
  void recordPreviews() {
    window->setViewUpdate([this] {
      const QString shown = pane().movieFile.isEmpty() ? pane().text : QFileInfo(pane().movieFile).suffix();
      if (!shown.isEmpty() && !previews.contains(shown)) previews.append(shown);
    });
  }
  // Counts the downloads the fake has begun to answer, the held ones too.
  std::shared_ptr<std::atomic<int>> countBegunDownloads() {
    auto begun = std::make_shared<std::atomic<int>>(0);
    rig.storageService().OnRequest([begun](const std::string& operation) {
      if (operation == "download/begin") ++*begun;
    });
    return begun;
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
  QStringList previews;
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
  window->viewOptions().showPreview();
  ASSERT_FALSE(window->display().previewShown);
  const std::size_t before = downloads();
  select({"notes.txt"});
  EXPECT_EQ(pane().tab, "noPreviewTab");
  EXPECT_EQ(pane().kind, item("notes.txt")->kind());
  EXPECT_EQ(downloads(), before);

  window->viewOptions().showPreview();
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
  window->viewOptions().tableViewSortDescriptorsDidChange(SortKey::Size, Qt::DescendingOrder);
  window->reloadMenuAction();
  rig.settle();
  EXPECT_EQ(CloudFileWindowRig::selectedNames(*window), QStringList{"picture.png"});
  EXPECT_EQ(pane().imageSize, "640 x 480");
  EXPECT_EQ(downloads(), before);
  EXPECT_GT(changes, 0);
}

// The player reads the movie's file while it plays: the file stays while the movie is shown and
// goes when the selection moves on or the window closes. The bytes are no movie, which the player
// would report through Qt's event loop: rig.settle() never runs that loop, so the report cannot
// come between a selection and the checks that follow it (no QTest::qWait here).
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
// The report is the GStreamer backend's: its type detection (gstreamer1.0-plugins-base, which
// scripts/setup installs with gstreamer1.0-plugins-good) calls these bytes a text file. Without a
// backend that reports them, the wait below ends after 30 s and the test fails; it never hangs.
TEST_F(PreviewTest, AMovieThePlayerCannotLoadShowsNoPreview) {
  auto* view = new CloudFileWindowView(window);
  select({"clip.mp4"});
  const QString movie = pane().movieFile;
  ASSERT_TRUE(QFileInfo(movie).isFile());
  window->preview().movieFailed(movie + ".old", "an earlier file");
  EXPECT_EQ(pane().tab, "moviePreviewTab");

  // The bytes are no movie: the player says so from its own thread, through Qt's event loop.
  QDeadlineTimer patience(std::chrono::seconds(30));
  while (pane().tab == "moviePreviewTab" && !patience.hasExpired()) QTest::qWait(20);
  EXPECT_EQ(pane().tab, "noPreviewTab") << "the player reported no load failure within 30 s (media backend?)";
  EXPECT_FALSE(QFileInfo::exists(movie));
  EXPECT_EQ(view->previewSubView()->previewMoviePlayer()->source(), QUrl());
  view->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The player reports a load failure from its own thread. What it finds about the file it held
// before, delivered once the next file is loading, is not taken for that file's.
TEST_F(PreviewTest, AReportOnTheMovieBeforeLeavesTheNextOne) {
  auto* view = new CloudFileWindowView(window);
  select({"clip.mp4"});
  ASSERT_EQ(pane().tab, "moviePreviewTab");
  select({"tone.wav"});
  const QString music = pane().movieFile;
  ASSERT_TRUE(QFileInfo(music).isFile());
  QMediaPlayer* player = view->previewSubView()->previewMoviePlayer();
  ASSERT_EQ(player->source(), QUrl::fromLocalFile(music));
  ASSERT_NE(player->mediaStatus(), QMediaPlayer::InvalidMedia);

  // As the player's thread delivers them late (rig.settle() never runs Qt's event loop, so the
  // player's own reports of clip.mp4 have not come).
  emit player->errorOccurred(QMediaPlayer::ResourceError, "This appears to be a text file");
  emit player->mediaStatusChanged(QMediaPlayer::InvalidMedia);
  EXPECT_EQ(pane().tab, "moviePreviewTab");
  EXPECT_EQ(pane().movieFile, music);
  EXPECT_TRUE(QFileInfo(music).isFile());
  EXPECT_EQ(player->source(), QUrl::fromLocalFile(music));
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

// A worker that ends just before the user selects another file: its result is already on its way
// to the main queue when the selection changes. It is dropped, and a movie's file goes with it.
TEST_F(PreviewTest, AResultForASelectionAlreadyLeftIsDropped) {
  recordPreviews();
  for (const char* first : {"notes.txt", "clip.mp4"}) {
    SCOPED_TRACE(first);
    previews.clear();
    choose({first});
    Dispatch::waitForGlobalQueue();
    select({"other.txt"});
    EXPECT_EQ(previews, QStringList{"the other one"});
    EXPECT_EQ(pane().text, "the other one");
    EXPECT_EQ(temporaryFiles(), temporaryBefore);
  }
}

// The window closes while a movie's preview is under way: the result on its way is dropped with its
// file.
TEST_F(PreviewTest, AResultForAClosedWindowIsDroppedWithItsFile) {
  choose({"clip.mp4"});
  Dispatch::waitForGlobalQueue();
  window.reset();
  rig.settle();
  EXPECT_EQ(temporaryFiles(), temporaryBefore);
}

// The window closes while the fake holds the download: it is cancelled and fetches nothing.
TEST_F(PreviewTest, AClosedWindowCancelsItsRunningDownload) {
  const auto begun = countBegunDownloads();
  const std::size_t fetched = rig.storageService().CountOf("download");
  rig.storageService().HoldRequest("download/begin", 1);
  choose({"clip.mp4"});
  ASSERT_TRUE(rig.cloud.drainUntil([&] { return *begun == 1; }));
  window.reset();
  rig.storageService().ReleaseHeld();
  rig.settle();
  EXPECT_EQ(rig.storageService().CountOf("download"), fetched);
  EXPECT_EQ(temporaryFiles(), temporaryBefore);
}

// The window's icon view shares the list's selection: a click on an icon previews the file.
TEST_F(PreviewTest, AnIconViewSelectionPreviews) {
  const auto view = std::make_unique<CloudFileWindowView>(window);
  window->viewOptions().viewTypeButtonAction(0);
  window->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  ImageBrowserView* icons = view->imageBrowserView();
  ASSERT_TRUE(icons->isVisible());
  const QModelIndex notes = window->fileListModel().index(rowOf("notes.txt"), 0);
  icons->scrollTo(notes);
  QTest::mouseClick(icons->viewport(), Qt::LeftButton, {},
                    ImageBrowserCell::imageRect(icons->visualRect(notes)).center());
  rig.settle();
  EXPECT_EQ(CloudFileWindowRig::selectedNames(*window), QStringList{"notes.txt"});
  EXPECT_EQ(pane().text, "hello preview");
  EXPECT_EQ(view->previewSubView()->previewTextView()->toPlainText(), "hello preview");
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

  window->viewOptions().tableViewSortDescriptorsDidChange(SortKey::Name, Qt::DescendingOrder);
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

  window->navigation().changeParentFileItem(window->parentFileItem()->parent());
  rig.settle();
  EXPECT_EQ(rig.alertMessages(), alertsBefore + QStringList{"offlineErrorMessage"});
  EXPECT_EQ(pane(), PreviewDisplay());
  EXPECT_EQ(downloads(), before);
}

// Offline, the alert is modal: while it is up, the user may select another item, or the window
// may close. The pane then shows the later selection, and the closed window is not used again.
TEST_F(PreviewTest, WhileTheOfflineAlertIsUpTheWindowMayMoveOn) {
  rig.state->onlineFlag = false;
  {
    const AlertWhile alert([&] { select({"folder"}); });
    select({"notes.txt"});
    EXPECT_EQ(alert.shown(), 1);
    EXPECT_EQ(pane().tab, "noPreviewTab");
    EXPECT_EQ(pane().kind, item("folder")->kind());
    EXPECT_EQ(pane().size, "--");
  }
  {
    const AlertWhile alert([&] { window.reset(); });
    CloudFileWinController* const closing = window.get();
    const QModelIndex notes = closing->fileListModel().index(rowOf("notes.txt"), 0);
    closing->fileSelection().select(notes, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(alert.shown(), 1);
    EXPECT_EQ(window, nullptr);
  }
  rig.settle();
  EXPECT_EQ(temporaryFiles(), temporaryBefore);
}

// The rows reset when another folder is shown, outside the window's own selection changes: the
// views hear of it after the window. The window's view is refreshed only once they all have.
TEST_F(PreviewTest, TheViewIsRefreshedAfterTheRowsReset) {
  select({"notes.txt"});
  bool resetting = false;
  int refreshesDuringReset = 0;
  QObject laterView;
  QObject::connect(&window->fileListModel(), &QAbstractItemModel::modelAboutToBeReset, &laterView,
                   [&] { resetting = true; });
  QObject::connect(&window->fileListModel(), &QAbstractItemModel::modelReset, &laterView,
                   [&] { resetting = false; });
  window->setViewUpdate([&] { refreshesDuringReset += resetting ? 1 : 0; });
  window->navigation().changeParentFileItem(item("folder"));
  rig.settle();
  EXPECT_EQ(refreshesDuringReset, 0);
  EXPECT_EQ(pane(), PreviewDisplay());
}

}  // namespace
}  // namespace kc

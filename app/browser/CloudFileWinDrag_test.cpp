// Drags out of a cloud file window on an account of the fake service, offscreen, through both
// backends: the paths and extensions a drag carries, where a drag starts, the promise of the files
// kept once per drag by a download into a staging folder, and its failures; the views' mouse drags
// reaching the window.
#include <gtest/gtest.h>

#include <QDrag>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPointer>
#include <QTest>

#include "AppLog.h"
#include "Bundle.h"
#include "CloudFileWindowView.h"
#include "DragStagingFolders.h"
#include "FileManagerUtil.h"
#include "ImageBrowserView.h"
#include "ListTableView.h"
#include "PathListMime.h"
#include "ProgressWinController.h"
#include "PromisedFilesMimeData.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "testsupport/LocalFiles.h"
#include "testsupport/LocalTree.h"
#include "testsupport/TransferRig.h"

namespace kc {
namespace {

using testing::localTree;

constexpr qint64 kOrvanta = 1;

QStringList paths(const QMimeData& data) {
  return decodePathList(data.data(kPathListMimeType)).value_or(QStringList{"(refused)"});
}

QStringList extensions(const QMimeData& data) {
  QStringList list;
  for (const QJsonValue& value : QJsonDocument::fromJson(data.data(kFilesPromiseMimeType)).array())
    list.append(value.toString());
  return list;
}

class DragFixture {
 public:
  explicit DragFixture(qint64 storageType) : rig(storageType) {}

  // A window showing the cloud location ("/Trash" from the sidebar), sorted by name.
  std::shared_ptr<CloudFileWinController> show(const QString& location) {
    std::shared_ptr<CloudFileWinController> window = rig.open();
    if (location == "/Trash")
      rig.clickSidebar(*window, location);
    else
      rig.showFolder(*window, location);
    window->viewOptions().nameOrderMenuAction();
    return window;
  }
  static QList<int> rowsOf(CloudFileWinController& window, const QStringList& names) {
    QList<int> rows;
    for (const QString& name : names) rows.append(int(testing::TransferRig::rowNames(window).indexOf(name)));
    return rows;
  }
  // The file downloads the fake has served since the last countDownloads(), through either backend
  // (the engine's file server also counts the uploads).
  void countDownloads() {
    rig.storageService().ClearLog();
    orvantaFiles().ClearLog();
  }
  size_t downloads() {
    return rig.storageService().CountOf("download/begin") +
           orvantaFiles().CountOf(fakecloud::StorageServer::kOpen);
  }
  fakecloud::StorageServer& orvantaFiles() { return cloud.backend().cloud().cloud().Storage(); }
  // The folders directly in the private temporary folder.
  static QStringList temporaryFolders() {
    return QDir(Util::temporaryDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }

  testing::TransferRig rig;
  testing::BrowserTestCloud& cloud = rig.cloud;
};

class DragOutTest : public ::testing::TestWithParam<qint64> {};

TEST_P(DragOutTest, ThreeRowsCarryTheirPathsInRowOrderAndTheirExtensionsAndPromiseTheirFiles) {
  DragFixture f(GetParam());
  for (const char* name : {"b.txt", "x.tar.gz", ".profile", "c"})
    f.cloud.putFile(QString("/Documents/") + name, name);
  f.cloud.putFolder("/Documents/dir.d");
  const std::shared_ptr<CloudFileWinController> window = f.show("/Documents");
  ASSERT_EQ(f.rig.rowNames(*window), QStringList({".profile", "b.txt", "c", "dir.d", "x.tar.gz"}));
  f.countDownloads();

  // In any order, a row twice: the rows' order counts.
  const std::unique_ptr<QMimeData> data = window->transfers().tableViewWriteRows(
      f.rowsOf(*window, {"x.tar.gz", ".profile", "dir.d", "x.tar.gz"}));

  ASSERT_TRUE(data);
  EXPECT_EQ(paths(*data), QStringList({"/Documents/.profile", "/Documents/dir.d", "/Documents/x.tar.gz"}));
  EXPECT_EQ(extensions(*data), QStringList({"", "d", "gz"}));
  EXPECT_TRUE(data->hasUrls());
  EXPECT_EQ(f.downloads(), 0u) << "nothing is fetched before a drop target asks";
}

TEST_P(DragOutTest, TheFilesArePromisedOncePerDragFromAFreshStagingFolder) {
  DragFixture f(GetParam());
  QByteArray big(70000, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 256);
  f.cloud.putFile("/Documents/a.txt", "alpha");
  f.cloud.putFile("/Documents/big.bin", big);
  f.cloud.putFile("/Documents/dir/sub/deep.txt", "deep");
  f.cloud.putFolder("/Documents/dir/empty");
  f.cloud.putFile("/Documents/left.txt", "not dragged");
  f.cloud.putFolder("/Photos");
  std::shared_ptr<CloudFileWinController> window = f.show("/Documents");
  f.countDownloads();
  std::unique_ptr<QMimeData> data =
      window->transfers().tableViewWriteRows(f.rowsOf(*window, {"dir", "a.txt", "big.bin"}));
  ASSERT_TRUE(data);
  // The rows change before the drop: the drag keeps the items it started with.
  f.rig.showFolder(*window, "/Photos");
  const QStringList foldersBefore = f.temporaryFolders();
  // A request while the download runs gets nothing and starts nothing.
  std::optional<QList<QUrl>> answeredMeanwhile;
  f.rig.onProgressChange = [&](ProgressWinController& progress) {
    if (progress.view().visible && !answeredMeanwhile) answeredMeanwhile = data->urls();
  };

  const QList<QUrl> urls = data->urls();

  f.rig.onProgressChange = {};
  EXPECT_EQ(answeredMeanwhile, QList<QUrl>());
  ASSERT_EQ(urls.size(), 3);
  // Distinct names share one subfolder of the drag's folder.
  const QString staging = QFileInfo(urls[0].toLocalFile()).path();
  const QString dragFolder = QFileInfo(staging).path();
  EXPECT_EQ(QFileInfo(dragFolder).path(), Util::temporaryDirectory());
  EXPECT_FALSE(foldersBefore.contains(QFileInfo(dragFolder).fileName())) << "a fresh folder";
  EXPECT_EQ(f.temporaryFolders().size(), foldersBefore.size() + 1);
  for (const QUrl& url : urls) EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
  EXPECT_EQ(urls,
            QList<QUrl>({QUrl::fromLocalFile(staging + "/a.txt"), QUrl::fromLocalFile(staging + "/big.bin"),
                         QUrl::fromLocalFile(staging + "/dir")}));
  EXPECT_EQ(testing::readFile(staging + "/big.bin"), big);
  EXPECT_EQ(localTree(staging),
            "a.txt=alpha\nbig.bin=<70000 bytes>\ndir/\ndir/empty/\ndir/sub/\ndir/sub/deep.txt=deep");
  EXPECT_EQ(f.downloads(), 3u);
  EXPECT_EQ(f.cloud.alerts().shown().size(), 0u);
  EXPECT_TRUE(std::any_of(f.rig.progressStates.begin(), f.rig.progressStates.end(),
                          [](const ProgressWinController::View& state) {
                            return state.visible &&
                                   state.display.title ==
                                       Bundle::mainBundle().localizedString("downloadDialogTitle");
                          }))
      << "under the progress window";

  // A second request (as the platform asks for the bytes): the same files, nothing fetched again.
  QByteArray expected;
  for (const QUrl& url : urls) expected += url.toEncoded() + "\r\n";
  EXPECT_EQ(data->data(kUriListMimeType).trimmed(), expected.trimmed());
  EXPECT_EQ(data->urls(), urls);
  EXPECT_EQ(f.downloads(), 3u);

  // The file manager copies after the drag: the folder stays until the application quits.
  data.reset();
  window.reset();
  f.rig.settle();
  EXPECT_TRUE(QFileInfo(staging + "/big.bin").isFile());
  DragStagingFolders::shared().empty();
  EXPECT_FALSE(QFileInfo::exists(dragFolder));
}

// Search results of one name: each gets a file of its own with its own bytes.
TEST_P(DragOutTest, SameNamedItemsArePromisedAsDistinctFiles) {
  DragFixture f(GetParam());
  f.cloud.putFile("/Documents/a.txt", "top");
  f.cloud.putFile("/Documents/sub/a.txt", "below");
  f.cloud.putFile("/Documents/sub/b.txt", "b");
  const std::shared_ptr<CloudFileWinController> window = f.show("/Documents");
  window->navigation().searchFieldAction("txt");
  f.rig.settle();
  ASSERT_EQ(f.rig.rowNames(*window), QStringList({"a.txt", "a.txt", "b.txt"}));
  const std::unique_ptr<QMimeData> data = window->transfers().tableViewWriteRows({0, 1, 2});
  ASSERT_TRUE(data);
  const QStringList dragged = paths(*data);

  const QList<QUrl> urls = data->urls();

  ASSERT_EQ(urls.size(), 3);
  QStringList contents;
  for (const QUrl& url : urls) contents.append(QString::fromUtf8(testing::readFile(url.toLocalFile())));
  QStringList expected;
  for (const QString& path : dragged)
    expected.append(path == "/Documents/a.txt" ? "top" : path == "/Documents/sub/a.txt" ? "below" : "b");
  EXPECT_EQ(contents, expected);
  EXPECT_NE(urls[0], urls[1]);
  EXPECT_EQ(f.cloud.alerts().shown().size(), 0u);
}

TEST_P(DragOutTest, WhereADragStarts) {
  DragFixture f(GetParam());
  AppLog::Capture log;
  f.cloud.putFile("/Documents/a.txt", "a");
  f.cloud.putFile("/Documents/old.txt", "old");
  f.cloud.putInTrash("/Documents/old.txt");
  const std::shared_ptr<CloudFileWinController> folder = f.show("/Documents");
  const std::shared_ptr<CloudFileWinController> search = f.show("/Documents");
  search->navigation().searchFieldAction("a");
  const std::shared_ptr<CloudFileWinController> trash = f.show("/Trash");
  const std::shared_ptr<CloudFileWinController> trashSearch = f.show("/Trash");
  trashSearch->navigation().searchFieldAction("old");
  f.rig.settle();
  ASSERT_TRUE(search->parentFileItem()->isSearch());
  ASSERT_TRUE(trashSearch->parentFileItem()->isTrashSearch());
  for (const auto& window : {search, trash, trashSearch}) ASSERT_EQ(f.rig.rowNames(*window).size(), 1);
  f.countDownloads();

  enum View { List, Icon };
  const struct {
    const char* name;
    View view;
    std::shared_ptr<CloudFileWinController> window;
    bool online;
    QStringList dragged;  // empty: no drag
  } cases[] = {
      {"list, folder", List, folder, true, {"/Documents/a.txt"}},
      {"list, search results", List, search, true, {"/Documents/a.txt"}},
      {"list, trash", List, trash, true, {}},
      {"list, trash search", List, trashSearch, true, {}},
      {"list, offline", List, folder, false, {}},
      {"icon, folder", Icon, folder, true, {"/Documents/a.txt"}},
      {"icon, search results", Icon, search, true, {"/Documents/a.txt"}},
      {"icon, trash", Icon, trash, true, {}},
      {"icon, trash search", Icon, trashSearch, true, {}},
      {"icon, offline", Icon, folder, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.rig.state->onlineFlag = c.online;
    const size_t alertsBefore = f.cloud.alerts().shown().size();
    const qsizetype offlineLinesBefore = log.lines().filter("[M-99998]offline").size();

    const std::unique_ptr<QMimeData> data = c.view == List
                                                ? c.window->transfers().tableViewWriteRows({0})
                                                : c.window->transfers().imageBrowserWriteItems({0});

    EXPECT_EQ(data ? data->data(kPathListMimeType) : QByteArray(),
              c.dragged.isEmpty() ? QByteArray() : encodePathList(c.dragged));
    EXPECT_EQ(f.rig.alertMessages(alertsBefore),
              c.online ? QStringList() : QStringList{"offlineErrorMessage"});
    EXPECT_EQ(log.lines().filter("[M-99998]offline").size(), offlineLinesBefore + (c.online ? 0 : 1));
  }
  f.rig.state->onlineFlag = true;
  EXPECT_EQ(folder->transfers().tableViewWriteRows({}), nullptr) << "no rows";
  EXPECT_EQ(folder->transfers().imageBrowserWriteItems({5}), nullptr) << "no item at the index";
  EXPECT_EQ(f.downloads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, DragOutTest, ::testing::Values(kOrvanta, MorvaneStorage::kStorageType),
                         [](const ::testing::TestParamInfo<qint64>& info) {
                           return info.param == kOrvanta ? "Orvanta" : "Morvane";
                         });

TEST(DragOutPromiseTest, AFailedOrCancelledDownloadAnswersNothingForTheRestOfTheDrag) {
  DragFixture f(MorvaneStorage::kStorageType);
  f.cloud.putFile("/Documents/a.txt", "a");
  f.cloud.putFile("/Documents/gone.txt", "gone");
  const std::shared_ptr<CloudFileWinController> window = f.show("/Documents");
  const struct {
    const char* name;
    QStringList dragged;
    bool cancel;
    QStringList alerts;
  } cases[] = {
      {"cancelled", {"a.txt"}, true, {}},
      {"failed", {"a.txt", "gone.txt"}, false, {"downloadFileFailMessage"}},
  };
  f.cloud.model().Destroy(f.cloud.backend().at("/Documents/gone.txt")->fileNo);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList foldersBefore = f.temporaryFolders();
    const size_t alertsBefore = f.cloud.alerts().shown().size();
    bool pressed = false;
    if (c.cancel)
      f.rig.onProgressChange = [&pressed](ProgressWinController& progress) {
        if (progress.view().visible && !std::exchange(pressed, true)) progress.cancelAction();
      };
    const std::unique_ptr<QMimeData> data =
        window->transfers().tableViewWriteRows(f.rowsOf(*window, c.dragged));
    ASSERT_TRUE(data);

    EXPECT_EQ(data->urls(), QList<QUrl>());
    f.rig.onProgressChange = {};
    EXPECT_EQ(pressed, c.cancel);
    EXPECT_EQ(f.rig.alertMessages(alertsBefore), c.alerts);
    EXPECT_EQ(f.temporaryFolders(), foldersBefore) << "the staging folder went";

    const size_t downloadsBefore = f.downloads();
    const size_t progressStatesBefore = f.rig.progressStates.size();
    EXPECT_EQ(data->data(kUriListMimeType), QByteArray());
    EXPECT_EQ(f.downloads(), downloadsBefore) << "not tried again";
    EXPECT_EQ(f.rig.progressStates.size(), progressStatesBefore);
    EXPECT_EQ(f.rig.alertMessages(alertsBefore), c.alerts);
  }
}

// The drag's data goes while its download runs (its window closed, or the platform ended the drag):
// the request answers nothing and touches no freed memory (run under valgrind to see the latter).
TEST(DragOutPromiseTest, DataDeletedDuringTheDownloadAnswersNothing) {
  DragFixture f(MorvaneStorage::kStorageType);
  f.cloud.putFile("/Documents/a.txt", "a");
  const std::shared_ptr<CloudFileWinController> window = f.show("/Documents");
  std::unique_ptr<QMimeData> data = window->transfers().tableViewWriteRows({0});
  ASSERT_TRUE(data);
  QMimeData* const request = data.get();
  f.rig.onProgressChange = [&data](ProgressWinController& progress) {
    if (progress.view().visible) data.reset();
  };

  const QList<QUrl> urls = request->urls();

  f.rig.onProgressChange = {};
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(urls, QList<QUrl>());
}

// A mouse drag in the view of the window: a press on the last of the named items, selected, and a
// move beyond the drag distance, as the window system sends them. The drag the view started, or
// null.
QDrag* mouseDrag(CloudFileWinController& window, QAbstractItemView* itemView, const QStringList& names) {
  window.fileSelection().clearSelection();
  for (const QString& name : names) testing::TransferRig::selectName(window, name);
  QCoreApplication::processEvents();
  const int row = int(testing::TransferRig::rowNames(window).indexOf(names.last()));
  const QPoint start = itemView->visualRect(window.fileListModel().index(row, 0)).center();
  QTest::mousePress(itemView->viewport(), Qt::LeftButton, {}, start);
  const QPoint end = start + QPoint(0, 3 * QApplication::startDragDistance());
  QMouseEvent move(QEvent::MouseMove, end, itemView->viewport()->mapToGlobal(end), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(itemView->viewport(), &move);  // the view turns to dragging
  QApplication::sendEvent(itemView->viewport(), &move);  // and starts the drag
  QDrag* drag = itemView->findChild<QDrag*>();
  QTest::mouseRelease(itemView->viewport(), Qt::LeftButton, {}, start);
  return drag;
}

// The views' mouse drags start a drag with the window's data, offering the view's actions (never a
// link: the files are staged copies); offline the window refuses it.
TEST(DragOutViewTest, AMouseDragInEitherViewRunsTheWindowsDrag) {
  DragFixture f(MorvaneStorage::kStorageType);
  f.cloud.putFile("/Documents/a.txt", "a");
  f.cloud.putFile("/Documents/b.txt", "b");
  const std::shared_ptr<CloudFileWinController> window = f.show("/Documents");
  CloudFileWindowView view(window);
  window->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  f.countDownloads();

  const struct {
    const char* name;
    bool iconView;
    Qt::DropActions actions;
  } cases[] = {{"list", false, ListTableView::kDragActions}, {"icon", true, ImageBrowserView::kDragActions}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.iconView)
      window->viewOptions().iconViewMenuAction();
    else
      window->viewOptions().listViewMenuAction();
    QAbstractItemView* itemView = c.iconView ? static_cast<QAbstractItemView*>(view.imageBrowserView())
                                             : static_cast<QAbstractItemView*>(view.fileTableView());

    f.rig.state->onlineFlag = true;
    const QDrag* drag = mouseDrag(*window, itemView, {"a.txt", "b.txt"});
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(paths(*drag->mimeData()), QStringList({"/Documents/a.txt", "/Documents/b.txt"}));
    EXPECT_EQ(drag->supportedActions(), c.actions);
    EXPECT_EQ(drag->supportedActions(), Qt::CopyAction | Qt::MoveAction);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    f.rig.state->onlineFlag = false;
    const size_t alertsBefore = f.cloud.alerts().shown().size();
    EXPECT_EQ(mouseDrag(*window, itemView, {"a.txt", "b.txt"}), nullptr);
    EXPECT_EQ(f.rig.alertMessages(alertsBefore), QStringList{"offlineErrorMessage"});
  }
  EXPECT_EQ(f.downloads(), 0u);
}

// A drag out of the view keeps its promise; its data goes with the drag and the window closes right
// after the drop while the file manager may still copy: the staged files stay until the quit.
TEST(DragOutViewTest, StagedFilesOutliveTheDragAndTheWindow) {
  DragFixture f(MorvaneStorage::kStorageType);
  f.cloud.putFile("/Documents/a.txt", "alpha");
  std::shared_ptr<CloudFileWinController> window = f.show("/Documents");
  auto view = std::make_unique<CloudFileWindowView>(window);
  window->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  const QDrag* drag = mouseDrag(*window, view->fileTableView(), {"a.txt"});
  ASSERT_NE(drag, nullptr);

  const QList<QUrl> urls = drag->mimeData()->urls();

  ASSERT_EQ(urls.size(), 1);
  const QString staged = urls[0].toLocalFile();
  EXPECT_EQ(testing::readFile(staged), "alpha");
  const QPointer<const QDrag> dragAlive(drag);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(dragAlive.isNull()) << "the drag's data went with it";
  view.reset();
  window.reset();
  f.rig.settle();
  EXPECT_EQ(testing::readFile(staged), "alpha");

  DragStagingFolders::shared().empty();
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(staged).path()));
}

// Staging folders an earlier run left go at start once a day old; other folders stay.
TEST(DragStagingFoldersTest, TheSweepRemovesOnlyStagingFoldersOlderThanADay) {
  const testing::TempHome home;
  const QDir temporary(Util::temporaryDirectory());
  ASSERT_TRUE(temporary.mkpath("drag-1234/1"));
  ASSERT_TRUE(temporary.mkpath("other"));
  const QDateTime now = QDateTime::currentDateTimeUtc();

  DragStagingFolders::sweepStale(now.addSecs(12 * 60 * 60));
  EXPECT_EQ(temporary.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"drag-1234", "other"}));

  DragStagingFolders::sweepStale(now.addDays(2));
  EXPECT_EQ(temporary.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"other"}));
}

}  // namespace
}  // namespace kc

// The icon view's thumbnails and reloads, driven through the window's item requests as the view
// makes them, against the fake service: fetches three at a time, each once, dropped when the
// window moves on (Back and Forward too) and fetched again when it comes back, none for a file
// without a sibling, none when the cache holds the sibling, none again after a failure, an older
// version's thumbnail never over a newer one's; and the coalesced reload.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "FileManagerUtil.h"
#include "QtTestPrinters.h"
#include "ThumbnailFileManager.h"
#include "testsupport/CloudFileWindowRig.h"
#include "testsupport/RequestGate.h"

namespace kc {
namespace {

constexpr int kPictures = 20;
constexpr int kThreads = 3;

QByteArray jpeg(const QSize& size, QColor color) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

QString pictureName(int i) { return QStringLiteral("pic %1.jpg").arg(i, 2, 10, QLatin1Char('0')); }

class IconViewThumbnailsTest : public ::testing::Test {
 protected:
  static constexpr QSize kThumbnailSize{32, 24};

  // A picture with its thumbnail sibling (thumbnails are 32 x 24, so a loaded one is told from
  // any icon), in the folder.
  void putPicture(const QString& path) {
    cloud.seed(path, jpeg({64, 48}, Qt::darkGreen));
    cloud.seed(path + Storage::kThumbnailSuffix, jpeg(kThumbnailSize, Qt::red));
  }
  void putPictures(int count) {
    for (int i = 0; i < count; ++i) putPicture("/Photos/" + pictureName(i));
  }
  void showPhotos() {
    window = rig.open();
    window->viewOptions().iconViewMenuAction();
    rig.showFolder(*window, "/Photos");
  }
  QList<FileItem::Ptr> items() const { return window->parentFileItem()->children(); }
  // The item requests of a view that shows every row.
  void requestAll() {
    for (int row = 0; row < window->fileListModel().rowCount(); ++row)
      window->iconView().imageBrowserItemAtIndex(row);
  }
  static bool hasThumbnail(const FileItem::Ptr& item) {
    return QImage::fromData(item->thumbnail()).size() == kThumbnailSize;
  }
  int withThumbnail(const QList<FileItem::Ptr>& shown) const {
    return int(std::count_if(shown.cbegin(), shown.cend(), hasThumbnail));
  }
  int queued(const QList<FileItem::Ptr>& shown) const {
    return int(std::count_if(shown.cbegin(), shown.cend(),
                             [](const FileItem::Ptr& item) { return item->thumbnailPrepareFlag(); }));
  }
  // The cloud paths of the thumbnail downloads so far, sorted.
  QStringList fetched() {
    QStringList paths;
    for (const fakecloud::MorvaneRequest& request : rig.storageService().RequestsOf("download/begin"))
      paths.append(QString::fromStdString(request.params.at("path")));
    paths.sort();
    return paths;
  }
  static QStringList siblingsOf(const QList<FileItem::Ptr>& shown) {
    QStringList paths;
    for (const FileItem::Ptr& item : shown) paths.append(item->thumbnailPath());
    paths.sort();
    return paths;
  }

  testing::CloudFileWindowRig rig;
  testing::BrowserTestCloud& cloud = rig.cloud;
  std::shared_ptr<CloudFileWinController> window;
};

TEST_F(IconViewThumbnailsTest, FetchesThreeAtATimeEachOnceAndReloadsTheViewWithAllOfThem) {
  putPictures(kPictures);
  showPhotos();
  ASSERT_EQ(items().size(), kPictures);
  QSignalSpy reloads(&window->fileListModel(), &QAbstractItemModel::dataChanged);
  testing::RequestGate gate(rig.storageService(), "download/begin");

  requestAll();
  // A second round of requests, as repaints make them, queues nothing more.
  requestAll();
  for (int passed = 0; passed < kPictures; ++passed) {
    ASSERT_TRUE(gate.waitUntilWaiting(std::min(kThreads, kPictures - passed)));
    gate.letOneThrough();
  }
  ASSERT_TRUE(cloud.drainUntil([&] { return withThumbnail(items()) == kPictures; }));

  EXPECT_EQ(gate.most(), kThreads);
  EXPECT_EQ(fetched(), siblingsOf(items()));
  EXPECT_EQ(queued(items()), 0);
  EXPECT_GE(reloads.size(), 1);
}

TEST_F(IconViewThumbnailsTest, ANavigationDropsTheQueuedFetchesAndBackFetchesThemAgain) {
  putPictures(kPictures);
  cloud.putFolder("/Documents");
  showPhotos();
  const QList<FileItem::Ptr> photos = items();
  testing::RequestGate gate(rig.storageService(), "download/begin");
  requestAll();
  ASSERT_TRUE(gate.waitUntilWaiting(kThreads));

  rig.showFolder(*window, "/Documents");
  // Only the running fetches are left; the dropped ones are not marked as queued.
  EXPECT_EQ(queued(photos), kThreads);
  gate.open();
  ASSERT_TRUE(cloud.drainUntil([&] { return withThumbnail(photos) == kThreads; }));
  EXPECT_EQ(queued(photos), 0);

  window->navigation().prevButtonAction();
  rig.settle();
  ASSERT_EQ(window->parentFileItem()->path(), "/Photos");
  requestAll();
  ASSERT_TRUE(cloud.drainUntil([&] { return withThumbnail(photos) == kPictures; }));
  EXPECT_EQ(fetched(), siblingsOf(photos));
}

// Back and Forward are navigations too: each drops the fetches still queued for the folder it
// leaves, and coming back fetches those again, each once in all.
TEST_F(IconViewThumbnailsTest, BackAndForwardDropTheQueuedFetchesToo) {
  putPictures(kPictures);
  cloud.putFolder("/Documents");
  window = rig.open();
  window->viewOptions().iconViewMenuAction();
  rig.showFolder(*window, "/Documents");
  rig.showFolder(*window, "/Photos");
  const QList<FileItem::Ptr> photos = items();
  rig.showFolder(*window, "/Documents");
  testing::RequestGate gate(rig.storageService(), "download/begin");
  const auto loadPhotosThen = [&](void (CloudFileWinNavigation::*leave)(), int landedBefore) {
    window->navigation().prevButtonAction();
    rig.settle();
    ASSERT_EQ(window->parentFileItem()->path(), "/Photos");
    requestAll();
    ASSERT_TRUE(gate.waitUntilWaiting(kThreads));
    (window->navigation().*leave)();
    EXPECT_EQ(queued(photos), kThreads) << "only the running fetches are left";
    for (int i = 0; i < kThreads; ++i) gate.letOneThrough();
    ASSERT_TRUE(cloud.drainUntil(
        [&] { return withThumbnail(photos) == landedBefore + kThreads && queued(photos) == 0; }));
  };
  // Back from the last /Documents, then Forward while loading; Back again, then Back while loading.
  ASSERT_NO_FATAL_FAILURE(loadPhotosThen(&CloudFileWinNavigation::nextButtonAction, 0));
  ASSERT_NO_FATAL_FAILURE(loadPhotosThen(&CloudFileWinNavigation::prevButtonAction, kThreads));
  ASSERT_EQ(window->parentFileItem()->path(), "/Documents");

  gate.open();
  window->navigation().nextButtonAction();
  rig.settle();
  requestAll();
  ASSERT_TRUE(cloud.drainUntil([&] { return withThumbnail(photos) == kPictures; }));
  EXPECT_EQ(fetched(), siblingsOf(photos));
}

// A listing finds the file changed while the thumbnail of its older version is still on the way:
// the older one landing last does not replace the newer one.
TEST_F(IconViewThumbnailsTest, AnOlderThumbnailLandingLastLeavesTheNewerOne) {
  putPicture("/Photos/a.jpg");
  showPhotos();
  const FileItem::Ptr item = items().first();
  const QString sibling = item->thumbnailPath();
  const QDateTime older = item->modDate();
  testing::RequestGate gate(rig.storageService(), "download/begin");
  requestAll();
  ASSERT_TRUE(gate.waitUntilWaiting(1));

  // The newer version's thumbnail is in the cache already, so its fetch needs no server.
  const QDateTime newer = older.addDays(1);
  cloud.backend().model().SetModifyTime(cloud.backend().at("/Photos/a.jpg")->fileNo,
                                        uint32_t(newer.toSecsSinceEpoch()));
  constexpr QSize kNewerSize{16, 12};
  const QString cached = Util::temporaryFile();
  QFile file(cached);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(jpeg(kNewerSize, Qt::blue)) > 0);
  file.close();
  ThumbnailFileManager& cache = ThumbnailFileManager::sharedInstance();
  ASSERT_TRUE(cache.addList(sibling, "newer.jpg", newer, cached));
  window->reloadMenuAction();
  rig.settle();
  ASSERT_EQ(item->modDate(), newer);
  requestAll();
  const auto showsNewer = [&] { return QImage::fromData(item->thumbnail()).size() == kNewerSize; };
  ASSERT_TRUE(cloud.drainUntil(showsNewer));

  gate.open();
  // The older fetch stores its download in the cache, then posts its result to the main queue,
  // which nothing drains meanwhile.
  ASSERT_TRUE(QTest::qWaitFor([&] { return cache.getDate(sibling) == older; }, 60000));
  ASSERT_TRUE(cloud.mainQueue().waitForTask(std::chrono::seconds(60)));
  rig.settle();
  EXPECT_TRUE(showsNewer());
  EXPECT_FALSE(item->thumbnailPrepareFlag());
}

// Closing waits for no server: the window goes while its fetches are held, and their late results
// are dropped.
TEST_F(IconViewThumbnailsTest, AWindowGoesWithoutWaitingForItsFetches) {
  putPictures(5);
  showPhotos();
  const QList<FileItem::Ptr> photos = items();
  testing::RequestGate gate(rig.storageService(), "download/begin");
  requestAll();
  ASSERT_TRUE(gate.waitUntilWaiting(kThreads));

  window.reset();
  gate.open();
  rig.settle();

  EXPECT_EQ(withThumbnail(photos), 0);
  EXPECT_EQ(rig.storageService().CountOf("download/begin"), size_t(kThreads));
}

TEST_F(IconViewThumbnailsTest, FetchesNothingWithoutASiblingForACachedOneOrAfterAFailure) {
  putPicture("/Photos/cached.jpg");
  putPicture("/Photos/broken.jpg");
  cloud.seed("/Photos/notes.txt", "no picture");
  showPhotos();
  rig.storageService().FailUnder("/Photos/broken.jpg$thumb", 500);
  requestAll();
  const auto item = [&](const QString& name) {
    for (const FileItem::Ptr& child : items())
      if (child->name() == name) return child;
    return FileItem::Ptr();
  };
  ASSERT_TRUE(cloud.drainUntil([&] { return hasThumbnail(item("cached.jpg")) && queued(items()) == 0; }));
  EXPECT_TRUE(item("notes.txt")->thumbnail().isEmpty());
  EXPECT_TRUE(item("broken.jpg")->thumbnailUnavailable());
  rig.storageService().ClearLog();

  // The broken one is not tried again while its item stands; the cached one comes from the cache
  // in a window that lists the folder anew.
  requestAll();
  rig.settle();
  const auto second = rig.open();
  second->viewOptions().iconViewMenuAction();
  rig.showFolder(*second, "/Photos");
  for (int row = 0; row < second->fileListModel().rowCount(); ++row)
    second->iconView().imageBrowserItemAtIndex(row);
  ASSERT_TRUE(cloud.drainUntil([&] { return queued(second->parentFileItem()->children()) == 0; }));
  rig.settle();
  EXPECT_EQ(fetched(), QStringList{"/Photos/broken.jpg$thumb"});
  for (const FileItem::Ptr& child : second->parentFileItem()->children()) {
    if (child->name() == "cached.jpg") {
      EXPECT_TRUE(hasThumbnail(child));
    }
  }
}

TEST_F(IconViewThumbnailsTest, RequestsDuringOneReloadCauseExactlyOneMore) {
  putPicture("/Photos/one.jpg");
  showPhotos();
  QSignalSpy reloads(&window->fileListModel(), &QAbstractItemModel::dataChanged);

  window->iconView().imagebrowserViewReloadData();
  for (int i = 0; i < 10; ++i) window->iconView().imagebrowserViewReloadData();
  rig.settle();
  EXPECT_EQ(reloads.size(), 2);

  // From another thread as well, once the reloads have ended.
  Dispatch::async([w = window] { w->iconView().imagebrowserViewReloadData(); });
  rig.settle();
  EXPECT_EQ(reloads.size(), 3);
}

}  // namespace
}  // namespace kc

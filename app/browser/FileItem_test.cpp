// The file item tree against the fake service through the real backends: listings of folders,
// the trash and searches, the merge of a new listing, cancels, the sums over a subtree, the
// thumbnail cache and the sync state of an item.
#include "FileItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "BrowserRoles.h"
#include "FileItemMerge.h"
#include "FileListModel.h"
#include "FileSyncState.h"
#include "MorvaneServer.h"
#include "Paths.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "testsupport/BrowserTestCloud.h"
#include "testsupport/SyncTestFixture.h"

namespace kc {
namespace {

using testing::BrowserTestCloud;

QStringList namesOf(const QList<FileItem::Ptr>& items) {
  QStringList names;
  for (const FileItem::Ptr& item : items) names.append(item->name());
  return names;
}

FileItem::Ptr folder(const QString& path) {
  return FileItem::make(path, path.mid(path.lastIndexOf('/') + 1), true, nullptr);
}

FileItem::Ptr childNamed(const FileItem::Ptr& node, const QString& name) {
  for (const FileItem::Ptr& child : node->children())
    if (child->name() == name) return child;
  return nullptr;
}

TEST(FileItemIconTest, FilesByTheExtensionMapAndFoldersByTheirPath) {
  testing::ScopedEnv bundle{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  const QString jpegIcon =
      Properties::sharedInstance().icons().value_or(QMap<QString, QString>()).value("jpg");
  ASSERT_FALSE(jpegIcon.isEmpty());
  const FileItem::Ptr music = folder("/Music");
  const struct {
    FileItem::Ptr node;
    QString icon;
  } cases[] = {
      {FileItem::make("/Photos/Photo.JPG", "Photo.JPG", false, nullptr), jpegIcon},
      {FileItem::make("/Documents/notes.qqz", "notes.qqz", false, nullptr), "icon_115_128"},
      {FileItem::make("/Documents/README", "README", false, nullptr), "icon_115_128"},
      {music, "icon_22_128"},
      {FileItem::make("/Music/Live", "Live", true, music), "icon_27_128"},
      {folder("/Trash"), "icon_20_128"},
      {FileItem::makeSearch("Search:/Music", "Music", "a", nullptr), "icon_27_128"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.node->icon(), c.icon) << c.node->path().toStdString();
  Properties::resetSharedInstance();
}

// The merge by itself, where the old children are not in the literal order of the new listing.
TEST(FileItemMergeTest, EndsInTheFreshOrderKeepingOnlyNodesThatMeetTheirNameAtTheSameIndex) {
  const struct {
    QStringList old;
    QStringList fresh;
    QStringList kept;
  } cases[] = {
      {{"A", "B", "C"}, {"A", "C", "D"}, {"A", "C"}},
      {{}, {"A", "B"}, {}},
      {{"A", "B"}, {}, {}},
      {{"B", "A"}, {"A", "B"}, {"B"}},
      // Literal comparison: "a" sorts after "B", so the old "a" first is dropped.
      {{"a", "B"}, {"B", "a"}, {"a"}},
  };
  for (const auto& c : cases) {
    QList<FileItem::Ptr> children, fresh;
    for (const QString& name : c.old) children.append(FileItem::make("/x/" + name, name, false, nullptr));
    for (const QString& name : c.fresh) fresh.append(FileItem::make("/x/" + name, name, false, nullptr));
    const QList<FileItem::Ptr> before = children;
    FileItemMerge::merge(children, fresh);
    EXPECT_EQ(namesOf(children), c.fresh) << c.old.join(',').toStdString();
    QStringList kept;
    for (const FileItem::Ptr& child : children)
      if (before.contains(child)) kept.append(child->name());
    EXPECT_EQ(kept, c.kept) << c.old.join(',').toStdString();
  }
}

class FileItemListingTest : public ::testing::TestWithParam<qint64> {
 protected:
  BrowserTestCloud cloud_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(BothBackends, FileItemListingTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<qint64>& info) {
                           return info.param == 1 ? "Orvanta" : "Morvane";
                         });

// The engine's storage lists files whose upload never finished; they are no file to show.
TEST_P(FileItemListingTest, UnfinishedUploadsAreHiddenOnTheEngineStorageOnlyAndFilesOnly) {
  cloud_.seed("/Documents/done.txt", "done");
  cloud_.seed("/Documents/partial.txt", "part", false);
  cloud_.model().MakePath(u"/Documents/Inbox");
  cloud_.model().SetUploadComplete(cloud_.backend().at("/Documents/Inbox")->fileNo, 0);
  const FileItem::Ptr documents = folder("/Documents");
  ASSERT_TRUE(cloud_.list(documents));
  const QStringList expected =
      GetParam() == 1 ? QStringList{"done.txt", "Inbox"} : QStringList{"done.txt", "Inbox", "partial.txt"};
  EXPECT_EQ(namesOf(documents->children()), expected);
  EXPECT_FALSE(documents->updateFlag());
  const FileItem::Ptr done = childNamed(documents, "done.txt");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->path(), "/Documents/done.txt");
  EXPECT_EQ(done->parent(), documents);
  EXPECT_EQ(done->place(), "/Documents");
  EXPECT_EQ(done->modDate(), QDateTime::fromSecsSinceEpoch(1600000000));
}

TEST_P(FileItemListingTest, ANewListingKeepsTheNodesStillThereWithTheirMarks) {
  for (const char* name : {"A", "B", "C"}) cloud_.putFile(QString("/Documents/") + name, name);
  const FileItem::Ptr documents = folder("/Documents");
  ASSERT_TRUE(cloud_.list(documents));
  const QList<FileItem::Ptr> old = documents->children();
  ASSERT_EQ(namesOf(old), (QStringList{"A", "B", "C"}));
  for (const FileItem::Ptr& item : old) {
    item->setSelectionMark(true);
    item->setThumbnail("jpeg bytes");
    item->setThumbnailPrepareFlag(true);
  }
  cloud_.putInTrash("/Documents/B");
  cloud_.putFile("/Documents/D", "D");
  const quint64 oldSizeOfC = old[2]->size();
  cloud_.putFile("/Documents/C", QByteArray(4096, 'c'));

  documents->needUpdate();
  ASSERT_TRUE(cloud_.list(documents));
  const QList<FileItem::Ptr>& now = documents->children();
  ASSERT_EQ(namesOf(now), (QStringList{"A", "C", "D"}));
  EXPECT_EQ(now[0], old[0]);
  EXPECT_EQ(now[1], old[2]);
  EXPECT_GT(now[1]->size(), oldSizeOfC) << "the kept node takes the new listing's fields";
  for (const FileItem::Ptr& kept : {now[0], now[1]}) {
    EXPECT_TRUE(kept->selectionMark());
    EXPECT_TRUE(kept->thumbnail().isEmpty());
    EXPECT_FALSE(kept->thumbnailPrepareFlag());
  }
  EXPECT_FALSE(now[2]->selectionMark());
}

// A search lists the whole tree below its folder and keeps names that hold the text in any case;
// a result's parent stands for the searched folder, its place is the folder holding it.
TEST_P(FileItemListingTest, ASearchFindsNamesHoldingTheTextInAnyCase) {
  cloud_.putFile("/Documents/xABCy", "1");
  cloud_.putFile("/Documents/deep/abc.txt", "2");
  cloud_.putFile("/Documents/a.b.c", "3");
  const FileItem::Ptr root = FileItem::make("/", "root", true, nullptr);
  const FileItem::Ptr documents = FileItem::make("/Documents", "Documents", true, root);

  const FileItem::Ptr search = FileItem::makeSearch("Search:/Documents", "Documents", "abc", root);
  ASSERT_TRUE(cloud_.list(search));
  ASSERT_EQ(namesOf(search->children()), (QStringList{"abc.txt", "xABCy"}));
  const FileItem::Ptr deep = search->children()[0];
  EXPECT_EQ(deep->path(), "/Documents/deep/abc.txt");
  EXPECT_EQ(deep->place(), "/Documents/deep");
  const FileItem::Ptr searched = deep->parent();
  ASSERT_TRUE(searched);
  EXPECT_EQ(searched->path(), "/Documents");
  EXPECT_EQ(searched->name(), "Documents");
  EXPECT_FALSE(searched->isSearch());
  EXPECT_EQ(searched->parent(), root);

  const FileItem::Ptr empty = FileItem::makeSearch("Search:/Documents", "Documents", "", root);
  ASSERT_TRUE(cloud_.list(empty));
  EXPECT_TRUE(empty->children().isEmpty());
}

TEST_P(FileItemListingTest, TheTrashAndASearchInItListTheTrashedItemsByTheirFormerPaths) {
  cloud_.putFile("/Documents/old report.txt", "old");
  cloud_.putFile("/Documents/keep.txt", "keep");
  cloud_.putInTrash("/Documents/old report.txt");
  const FileItem::Ptr trash = folder("/Trash");
  ASSERT_TRUE(cloud_.list(trash));
  ASSERT_EQ(namesOf(trash->children()), QStringList{"old report.txt"});
  EXPECT_EQ(trash->children()[0]->parent(), trash);
  if (GetParam() == 1) {
    EXPECT_EQ(trash->children()[0]->path(), "/Documents/old report.txt");
  }

  EXPECT_TRUE(trash->children()[0]->isTrash());
  // The place column and the properties show where it was deleted from, on either backend.
  EXPECT_EQ(trash->children()[0]->place(), "/Documents");

  const FileItem::Ptr search = FileItem::makeSearch("Search:/Trash", "Trash", "REPORT", nullptr);
  ASSERT_TRUE(cloud_.list(search));
  EXPECT_EQ(namesOf(search->children()), QStringList{"old report.txt"});
  EXPECT_TRUE(search->isTrashSearch());
  EXPECT_TRUE(search->children()[0]->isTrash());
  EXPECT_EQ(search->children()[0]->place(), "/Documents");
}

// Only the trash's top level is listed: a trashed folder's former path may hold a live folder.
TEST_P(FileItemListingTest, TheTrashsSubtreeIsTheTrashListAlone) {
  cloud_.putFile("/Documents/Old/in.txt", "in");
  cloud_.putInTrash("/Documents/Old");
  cloud_.putFile("/Documents/Old/live.txt", "live");
  fakecloud::MorvaneServer& service = cloud_.backend().cloud().cloud().Morvane();
  service.ClearLog();
  const FileItem::Ptr trash = folder("/Trash");
  ASSERT_TRUE(cloud_.listSubtree(trash));
  ASSERT_EQ(namesOf(trash->children()), QStringList{"Old"});
  const FileItem::Ptr old = trash->children()[0];
  EXPECT_TRUE(old->isDirectory());
  EXPECT_TRUE(old->isTrash());
  EXPECT_TRUE(old->children().isEmpty());
  if (GetParam() == 2) {
    EXPECT_EQ(service.CountOf("list"), 0u);
  }
}

// A cancel reaches the listing under way; the node still needs a listing, and the next request
// lists it again.
TEST_P(FileItemListingTest, ACancelledListingLeavesTheNodeNeedingAListing) {
  cloud_.putFile("/Documents/a.txt", "a");
  const FileItem::Ptr documents = folder("/Documents");
  std::optional<bool> first;
  documents->updateChildren([&](bool complete) { first = complete; });
  documents->cancelUpdateChildren(true);
  ASSERT_TRUE(cloud_.drainUntil([&] { return first.has_value(); }));
  EXPECT_FALSE(*first);
  EXPECT_TRUE(documents->updateFlag());
  EXPECT_TRUE(documents->children().isEmpty());

  ASSERT_TRUE(cloud_.list(documents));
  EXPECT_EQ(namesOf(documents->children()), QStringList{"a.txt"});
}

// A listing under way may have read the folder before a needUpdate(): the node still needs the
// next one.
TEST_P(FileItemListingTest, ANeedUpdateDuringAListingIsKeptForTheNextRequest) {
  cloud_.putFile("/Documents/a.txt", "a");
  const FileItem::Ptr documents = folder("/Documents");
  std::optional<bool> first;
  documents->updateChildren([&](bool complete) { first = complete; });
  documents->needUpdate();
  ASSERT_TRUE(cloud_.drainUntil([&] { return first.has_value(); }));
  EXPECT_TRUE(*first);
  EXPECT_EQ(namesOf(documents->children()), QStringList{"a.txt"});
  EXPECT_TRUE(documents->updateFlag());

  cloud_.putFile("/Documents/b.txt", "b");
  ASSERT_TRUE(cloud_.list(documents));
  EXPECT_EQ(namesOf(documents->children()), (QStringList{"a.txt", "b.txt"}));
  EXPECT_FALSE(documents->updateFlag());
}

// A request after a needUpdate() that came while a listing ran (as a landed thumbnail's refresh
// during the reload after an upload) is not answered by that listing, which read the folder
// before the change: the node is listed once more, and every request ends with the change.
TEST_P(FileItemListingTest, ARequestAfterANeedUpdateDuringAListingWaitsForTheNextListing) {
  cloud_.putFile("/Documents/a.txt", "a");
  const FileItem::Ptr documents = folder("/Documents");
  QList<QStringList> seen;
  const auto record = [&](bool complete) {
    EXPECT_TRUE(complete);
    seen.append(namesOf(documents->children()));
  };
  documents->updateChildren(record);
  Dispatch::waitForGlobalQueue();  // read the folder; its result waits on the main queue
  cloud_.putFile("/Documents/b.txt", "b");
  documents->needUpdate();
  documents->updateChildren(record);

  ASSERT_TRUE(cloud_.drainUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, QList<QStringList>(2, {"a.txt", "b.txt"}));
  EXPECT_FALSE(documents->updateFlag());
}

// Two requests while a listing runs share it; a request after a cancel lists anew.
TEST_P(FileItemListingTest, RequestsDuringAListingJoinIt) {
  cloud_.putFile("/Documents/a.txt", "a");
  const FileItem::Ptr documents = folder("/Documents");
  QList<bool> outcomes;
  documents->updateChildren([&](bool complete) { outcomes.append(complete); });
  documents->cancelUpdateChildren(true);
  documents->updateChildren([&](bool complete) { outcomes.append(complete); });
  ASSERT_TRUE(cloud_.drainUntil([&] { return outcomes.size() == 2; }));
  EXPECT_EQ(outcomes, (QList<bool>{true, true}));
  EXPECT_EQ(namesOf(documents->children()), QStringList{"a.txt"});
}

// What reaches the scripted HTTP backend's service: requests during a listing send no second
// listing, and a cancel from another thread stops a search's walk of the tree at once.
TEST(FileItemListingRequestsTest, AJoinedListingAsksOnceAndACancelStopsASearchInFlight) {
  BrowserTestCloud cloud(2);
  for (int i = 0; i < 6; ++i) cloud.putFile(QString("/Documents/d%1/abc.txt").arg(i), "abc");
  fakecloud::MorvaneServer& service = cloud.backend().cloud().cloud().Morvane();
  std::atomic<int> listings = 0;
  std::function<void()> onListing;
  service.OnRequest([&](const std::string& operation) {
    if (operation != "list") return;
    ++listings;
    if (onListing) onListing();
  });

  const FileItem::Ptr documents = folder("/Documents");
  ASSERT_TRUE(cloud.list(documents));
  const int one = listings.exchange(0);
  documents->needUpdate();
  int ended = 0;
  for (int i = 0; i < 3; ++i) documents->updateChildren([&](bool complete) { ended += complete; });
  ASSERT_TRUE(cloud.drainUntil([&] { return ended == 3; }));
  EXPECT_EQ(listings.exchange(0), one);

  const FileItem::Ptr search = FileItem::makeSearch("Search:/Documents", "Documents", "abc", nullptr);
  onListing = [&] { search->cancelUpdateChildren(true); };
  EXPECT_FALSE(cloud.list(search));
  service.OnRequest(nullptr);
  EXPECT_LT(listings, 7) << "the walk went on below all six folders";
  EXPECT_TRUE(search->updateFlag());
  EXPECT_TRUE(search->children().isEmpty());
}

// A cancel that comes while the service serves a folder's or the trash's listing ends the backend
// call itself (the trash asks for no page after its count); the node keeps its children and still
// needs a listing.
TEST(FileItemListingRequestsTest, ACancelEndsAFolderOrTrashListingInFlight) {
  BrowserTestCloud cloud(2);
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFile("/Documents/gone.txt", "g");
  cloud.putInTrash("/Documents/gone.txt");
  fakecloud::MorvaneServer& service = cloud.backend().cloud().cloud().Morvane();
  const struct {
    QString path;
    std::string operation;
    QStringList names;
  } cases[] = {
      {"/Documents", "list", {"a.txt"}},
      {"/Trash", "trash", {"gone.txt"}},
  };
  for (const auto& c : cases) {
    const FileItem::Ptr node = folder(c.path);
    ASSERT_TRUE(cloud.list(node));
    ASSERT_EQ(namesOf(node->children()), c.names);
    node->needUpdate();

    service.ClearLog();
    service.OnRequest([&node, &c](const std::string& operation) {
      if (operation == c.operation) node->cancelUpdateChildren(true);
    });
    EXPECT_FALSE(cloud.list(node));
    service.OnRequest(nullptr);
    EXPECT_EQ(service.CountOf(c.operation), 1u) << c.operation;
    EXPECT_EQ(namesOf(node->children()), c.names);
    EXPECT_TRUE(node->updateFlag());
  }
}

TEST_P(FileItemListingTest, FileNumCountsTheFilesOfTheSubtreeAndFileSizeSumsThem) {
  cloud_.putFile("/Documents/Box/one.txt", "1");
  cloud_.putFile("/Documents/Box/two.txt", "22");
  cloud_.putFolder("/Documents/Box/Empty");
  const FileItem::Ptr documents = folder("/Documents");
  ASSERT_TRUE(cloud_.listSubtree(documents));
  const FileItem::Ptr box = childNamed(documents, "Box");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->fileNum(), 2u);
  EXPECT_EQ(documents->fileNum(), 2u);
  EXPECT_EQ(childNamed(box, "Empty")->fileNum(), 0u);
  EXPECT_EQ(box->fileSize(), childNamed(box, "one.txt")->size() + childNamed(box, "two.txt")->size());
  EXPECT_EQ(childNamed(box, "one.txt")->fileNum(), 1u);
}

// A plain folder's file takes its thumbnail from the cache only while the cached date is the
// file's date.
TEST_P(FileItemListingTest, ACachedThumbnailIsUsedOnlyWithTheFilesDate) {
  const QDateTime fileDate = QDateTime::fromSecsSinceEpoch(1600000000);
  const struct {
    const char* name;
    QDateTime cachedDate;
    bool used;
  } cases[] = {{"same.jpg", fileDate, true}, {"older.jpg", fileDate.addSecs(-60), false}};
  for (const auto& c : cases) {
    const QString path = QString("/Photos/") + c.name;
    cloud_.seed(path, "picture");
    cloud_.seed(path + "$thumb", "thumbnail");
    const QString cached = Util::temporaryFile();
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray("cached ") + c.name) > 0);
    file.close();
    ASSERT_TRUE(
        ThumbnailFileManager::sharedInstance().addList(path + "$thumb", c.name, c.cachedDate, cached));
  }
  const FileItem::Ptr photos = folder("/Photos");
  ASSERT_TRUE(cloud_.list(photos));
  ASSERT_EQ(namesOf(photos->children()), (QStringList{"older.jpg", "same.jpg"}));
  for (const auto& c : cases) {
    const FileItem::Ptr item = childNamed(photos, c.name);
    EXPECT_EQ(item->thumbnailPath(), QString("/Photos/") + c.name + "$thumb");
    EXPECT_EQ(item->thumbnail(), c.used ? QByteArray("cached ") + c.name : QByteArray()) << c.name;
  }
}

// The engine lists a trashed file by its former path, where a synced local copy of the same date
// lies: the trash is not synced, a search in it neither.
TEST(FileItemSyncStateTest, TheTrashAndASearchInItHaveNoSyncState) {
  BrowserTestCloud cloud(1);
  UserDefaults::standardUserDefaults().setBool(true, "syncDocuments");
  const QString local = Paths::userFolder(Paths::UserFolder::Documents);
  ASSERT_TRUE(QDir().mkpath(local));
  const QDateTime date = QDateTime::fromSecsSinceEpoch(1600000000);
  cloud.putFile("/Documents/trashed.txt", "cloud", date);
  cloud.putInTrash("/Documents/trashed.txt");
  QFile file(local + "/trashed.txt");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("local") == 5 && file.flush());
  ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
  const FileItem::Ptr trash = folder("/Trash");
  const FileItem::Ptr trashSearch = FileItem::makeSearch("Search:/Trash", "Trash", "trashed", nullptr);
  for (const FileItem::Ptr& listed : {trash, trashSearch}) {
    ASSERT_TRUE(cloud.list(listed));
    const FileItem::Ptr trashed = childNamed(listed, "trashed.txt");
    ASSERT_TRUE(trashed);
    ASSERT_EQ(FileSyncState::of(trashed->path(), trashed->modDate()), FileSyncState::kInStep)
        << trashed->path().toStdString();
    EXPECT_EQ(trashed->syncState(), FileSyncState::kNone);
    EXPECT_EQ(trashed->imageUID(), "/Documents/trashed.txt0");
  }
  EXPECT_EQ(trash->syncState(), FileSyncState::kNone);
  EXPECT_EQ(trashSearch->syncState(), FileSyncState::kNone);
  file.remove();
}

// The state digit of imageUID against a real sync folder: "1" for a local copy of the same date,
// "0" otherwise, and "2" while the running sync uploads the file.
// The sync state of an item against a real sync folder, as imageUID's digit and the list's badge:
// in step for a local copy of the same date, none otherwise, syncing while the running sync
// transfers the file.
TEST(FileItemSyncStateTest, TheDigitAndTheBadgeFollowTheLocalCopyAndTheRunningSync) {
  BrowserTestCloud cloud(2);
  UserDefaults::standardUserDefaults().setBool(true, "syncDocuments");
  const QString local = Paths::userFolder(Paths::UserFolder::Documents);
  ASSERT_TRUE(QDir().mkpath(local));
  const QDateTime date = QDateTime::fromSecsSinceEpoch(1600000000);
  const auto writeLocal = [&](const QString& name, const QDateTime& modified) {
    QFile file(local + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("local") == 5 && file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
  };
  // new.txt is in the cloud only: the running sync downloads it (local files stay out of the
  // sync here, where the test may run as root, whose files the sync leaves alone).
  for (const char* name : {"gone.txt", "new.txt", "other.txt", "same.txt"})
    cloud.putFile(QString("/Documents/") + name, "cloud", date);
  writeLocal("same.txt", date);
  writeLocal("other.txt", date.addSecs(3600));
  const FileItem::Ptr documents = folder("/Documents");
  ASSERT_TRUE(cloud.list(documents));
  FileListModel list;
  list.setParentFileItem(documents);
  const auto badge = [&](const char* name) {
    return list
        .data(list.index(list.rowOf(childNamed(documents, name)), FileListModel::Name),
              BrowserRoles::OverlayNameRole)
        .toString();
  };
  const struct {
    const char* name;
    QString uid;
    QString badge;
  } cases[] = {
      {"same.txt", "/Documents/same.txt1", "icon_33_16"},
      {"other.txt", "/Documents/other.txt0", ""},
      {"gone.txt", "/Documents/gone.txt0", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(childNamed(documents, c.name)->imageUID(), c.uid);
    EXPECT_EQ(badge(c.name), c.badge) << c.name;
  }
  childNamed(documents, "same.txt")->setThumbnail("abc");
  EXPECT_EQ(childNamed(documents, "same.txt")->imageUID(),
            "900150983cd24fb0d6963f7d28e17f72/Documents/same.txt1");  // MD5 of "abc"

  // The test's thread waits in the run while the service's thread looks.
  SyncManager& sync = SyncManager::sharedInstance();
  sync.setHooks({.shell = std::make_shared<testing::RecordingShell>(QDir::tempPath())});
  std::atomic<bool> uidSeen = false, badgeSeen = false;
  const FileItem::Ptr downloaded = childNamed(documents, "new.txt");
  cloud.backend().cloud().cloud().Morvane().OnRequest([&](const std::string& operation) {
    if (!operation.starts_with("download")) return;
    if (downloaded->imageUID() == "/Documents/new.txt2") uidSeen = true;
    if (badge("new.txt") == "icon_32_16") badgeSeen = true;
  });
  sync.syncOnce({SyncRoot(local, "/Documents", {"*"})});
  cloud.backend().cloud().cloud().Morvane().OnRequest(nullptr);
  EXPECT_TRUE(uidSeen);
  EXPECT_TRUE(badgeSeen);
  EXPECT_EQ(downloaded->imageUID(), "/Documents/new.txt1") << "in step once downloaded";
}

}  // namespace
}  // namespace kc

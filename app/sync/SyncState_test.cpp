/*
 * Checks how SyncState and its plist file work together. Most tests go through a temporary folder:
 * they build or edit a state, save it, load it and compare. The SyncStateFileTest cases skip the
 * disk and put writeStateFile() and readStateFile() directly against the generic Plist reader. The
 * rest covers the rules around the file, namely its permissions, the error for a failed write,
 * which edits count as unsaved changes, and how startingSides() picks each side's first records.
 */
#include "SyncState.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Plist.h"
#include "SyncError.h"

namespace kc {
namespace {

// This is 2023-11-14T22:13:20Z, the date spelled out in the stored layout and in the bad-date
// test, so changing one means changing all three.
const QDateTime kBase = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Builds a plain file's entry whose name is the part after the last slash ("/folder/x.txt" gives
// "x.txt") and whose date lies secs after kBase.
SyncEntry file(const QString& path, qint64 secs, quint64 size = 5) {
  return {path, path.section('/', -1), false, kBase.addSecs(secs), size, {}};
}

QByteArray stateFileBytes(const StateRoots& roots) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(writeStateFile(roots, buffer));
  return buffer.data();
}

// Googletest builds a new fixture for each test, so each starts with its own empty folder and the
// file names may repeat between tests.
class SyncStateTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }
  void write(const QString& name, const QByteArray& bytes) const {
    QFile out(path(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  QTemporaryDir dir_;
};

// A state file as earlier versions wrote it must keep loading: the keys are what stored files rely
// on.
TEST_F(SyncStateTest, ReadsTheStoredLayout) {
  // The indentation here is spaces where the writer uses tabs, so this text also covers a layout
  // that the direct reader leaves to the generic one.
  write("sync.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>/home/u/Documents</key>
  <dict>
    <key>/a.txt</key>
    <dict>
      <key>path</key><string>/a.txt</string>
      <key>name</key><string>a.txt</string>
      <key>isDirectory</key><false/>
      <key>modDate</key><date>2023-11-14T22:13:20Z</date>
      <key>size</key><integer>5</integer>
    </dict>
    <key>/broken</key>
    <dict><key>path</key><string>/broken</string></dict>
  </dict>
  <key>/Documents</key>
  <dict/>
</dict>
</plist>
)");
  const SyncState state = SyncState::load(path("sync.plist"));
  // "/broken" holds nothing but a path, and the expected side leaves it out: an incomplete record
  // is dropped without costing its neighbours.
  EXPECT_EQ(state.root("/home/u/Documents"), (RootState{{"/a.txt", file("/a.txt", 0)}}));
  // An empty side must still count as stored, which the emptiness check alone would not show.
  EXPECT_TRUE(state.contains("/Documents"));
  EXPECT_TRUE(state.root("/Documents").isEmpty());
}

TEST_F(SyncStateTest, SavedStateLoadsBackEqual) {
  // The ampersand and angle brackets need escaping in XML, the accented letter takes two bytes in
  // UTF-8, and the emoji is a surrogate pair in a QString.
  const QString odd = QStringLiteral("/R&D <draft> Caf\u00e9 \U0001F600.txt");
  SyncState state;
  state.setRoot("/home/u/Sync & more",
                {{"/a", file("/a", 0)}, {"/d", {"/d", "d", true, kBase, 0, {}}}, {odd, file(odd, 7)}});
  state.setRoot("/Sync", {{"/a", file("/a", 0, 32)}});
  state.setRoot("/Empty", {});
  ASSERT_EQ(state.save(path("sync.plist")), std::nullopt);
  EXPECT_EQ(SyncState::load(path("sync.plist")), state);
  // Any reader of property lists sees the records (the preferences edit the file too).
  const QVariantMap top = Plist::readFile(path("sync.plist")).toMap();
  EXPECT_EQ(top.value("/home/u/Sync & more").toMap().value(odd).toMap(), file(odd, 7).toVariantMap());
  EXPECT_EQ(top.value("/Empty"), QVariant(QVariantMap{}));
}

// The file's own reader takes back exactly what was written, and leaves any other layout to the
// generic one.
TEST(SyncStateFileTest, ReadsBackWhatItWroteAndNothingElse) {
  const QString odd = QStringLiteral("/R&D <draft> Caf\u00e9.txt");
  // One second more than a day before the epoch, 1969-12-30T23:59:59Z. Division rounding towards
  // zero would give day -1 and second -1; the right split is day -2 and second 86399.
  const SyncEntry old{"/old", "old", true, QDateTime::fromSecsSinceEpoch(-86401, Qt::UTC), 0, {}};
  const StateRoots roots{{"/home/u/Sync", {{"/a", file("/a", 0)}, {odd, file(odd, 3, 0)}, {"/old", old}}},
                         {"/Sync", {}}};
  const QByteArray bytes = stateFileBytes(roots);
  EXPECT_EQ(readStateFile(bytes), roots);
  EXPECT_EQ(Plist::fromData(bytes).toMap().value("/home/u/Sync").toMap().value(odd).toMap(),
            file(odd, 3, 0).toVariantMap());
  QByteArray reindented = bytes;
  // Only white space between elements changes, so the file is still a valid property list, yet it
  // no longer has the writer's exact layout.
  reindented.replace("\t\t\t", "   ");
  EXPECT_EQ(readStateFile(reindented), std::nullopt);
  EXPECT_EQ(readStateFile(bytes.chopped(1)), std::nullopt);
  QByteArray badDate = bytes;
  // Month 13 keeps the text's length and shape, so the refusal has to come from checking the
  // date's value.
  badDate.replace("2023-11-14T22:13:20Z", "2023-13-14T22:13:20Z");
  EXPECT_EQ(readStateFile(badDate), std::nullopt);
}

// A state larger than the writer's buffer reaches the device whole, each side's paths in order,
// whether a side holds the same paths as the one before it or as many different ones.
TEST(SyncStateFileTest, ALargeStateIsWrittenWholeAndInOrder) {
  RootState side;
  for (int i = 0; i < 5000; ++i) {
    // Padding to four digits (42 becomes "0042") makes text order the same as number order.
    const QString path = QStringLiteral("/folder/R&D file %1.txt").arg(i, 4, 10, QChar('0'));
    side.insert(path, file(path, i));
  }
  // Dropping one path and adding another leaves 5000, so this side matches the others in size but
  // not in paths. A writer that reused the previous side's order on the strength of the count
  // would fail here.
  RootState other = side;
  other.remove(QStringLiteral("/folder/R&D file 0042.txt"));
  other.insert("/a", file("/a", 0));
  const StateRoots roots{{"/home/u/Sync", side}, {"/Sync", side}, {"/Other", other}};
  const QByteArray bytes = stateFileBytes(roots);
  EXPECT_EQ(readStateFile(bytes), roots);
  EXPECT_EQ(Plist::fromData(bytes).toMap().value("/Sync").toMap().size(), 5000);
  QList<QStringList> pathsPerSide;
  for (const QByteArray& line : bytes.split('\n')) {
    // Depth tells the keys apart: one tab starts a root, two tabs a path within it, and the fields
    // of a record lie deeper and match neither test.
    if (line.startsWith("\t<key>")) pathsPerSide.append(QStringList());
    if (line.startsWith("\t\t<key>")) pathsPerSide.last().append(QString::fromUtf8(line));
  }
  ASSERT_EQ(pathsPerSide.size(), 3);
  // The lines are compared in their escaped form, which is harmless here because the escaped part
  // is the same in every path that has it.
  for (const QStringList& paths : pathsPerSide) EXPECT_TRUE(std::is_sorted(paths.cbegin(), paths.cend()));
}

TEST_F(SyncStateTest, AStateInAnotherFormOfPropertyListStillLoads) {
  SyncState state;
  state.setRoot("/home/u/Sync", {{"/a", file("/a", 0)}});
  ASSERT_EQ(state.save(path("sync.plist")), std::nullopt);
  ASSERT_TRUE(
      Plist::writeFile(path("binary.plist"), Plist::readFile(path("sync.plist")), Plist::Format::Binary));
  EXPECT_EQ(SyncState::load(path("binary.plist")), state);
}

TEST_F(SyncStateTest, MissingOrUnreadableFileGivesEmptyState) {
  write("garbage.plist", "not a property list");
  // This one parses as a property list, but its top level is an array instead of a dictionary of
  // roots.
  write("array.plist", R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)");
  for (const char* name : {"missing.plist", "garbage.plist", "array.plist"}) {
    EXPECT_TRUE(SyncState::load(path(name)).rootKeys().isEmpty()) << name;
  }
}

TEST_F(SyncStateTest, FailedWriteIsAnError) {
  // A folder already standing at the target path makes the write fail whatever rights the test's
  // user has.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("taken"));
  const std::optional<Error> error = SyncState().save(path("taken"));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->domain, SyncDomain::kSync);
  EXPECT_EQ(error->code, SyncCode::kStateWriteFailed);
}

// Every synced path is in the state: only its user may read it, whatever the umask, and a wider
// file or folder left by an earlier version is narrowed when the state is written again.
TEST_F(SyncStateTest, TheStateFileIsPrivateInAPrivateFolder) {
  // With this mask, default creation would give 0644 for the file and 0755 for the folder, so the
  // modes expected below must come from save() itself.
  const mode_t previous = umask(022);
  // Neither level exists yet, so save() has to create the folders too.
  const QString folder = path("library/app");
  SyncState state;
  state.record("/home/u/Sync", "/Sync", "/a.txt", file("/a.txt", 1), file("/a.txt", 1));
  EXPECT_EQ(state.save(folder + "/sync.plist"), std::nullopt);
  const auto mode = [](const QString& where) {
    struct stat status {};
    EXPECT_EQ(stat(QFile::encodeName(where).constData(), &status), 0) << where.toStdString();
    // The mask removes the file type bits from st_mode and leaves the permission bits, so files
    // and folders compare against plain octal modes.
    return status.st_mode & 07777;
  };
  EXPECT_EQ(mode(folder + "/sync.plist"), 0600u);
  EXPECT_EQ(mode(folder), 0700u);

  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);
  ASSERT_EQ(chmod(QFile::encodeName(folder + "/sync.plist").constData(), 0644), 0);
  EXPECT_EQ(state.save(folder + "/sync.plist"), std::nullopt);
  EXPECT_EQ(mode(folder + "/sync.plist"), 0600u);
  EXPECT_EQ(mode(folder), 0700u);
  // Narrowing the modes must not cost any content, and the record made above for both sides is
  // still there on the cloud side.
  EXPECT_EQ(SyncState::load(folder + "/sync.plist").root("/Sync").keys(), QStringList{"/a.txt"});
  umask(previous);
}

// A state read from its file has unsaved changes only once an edit changed what the file would
// hold; a state not read from a file always has them.
TEST_F(SyncStateTest, OnlyAChangedRecordLeavesUnsavedChanges) {
  SyncState saved;
  saved.setRoot("/home/u/Sync", {{"/a", file("/a", 0)}});
  saved.setRoot("/Sync", {{"/a", file("/a", 0, 32)}});
  EXPECT_TRUE(saved.hasUnsavedChanges());
  ASSERT_EQ(saved.save(path("sync.plist")), std::nullopt);
  EXPECT_FALSE(SyncState::load(path("sync.plist")).hasUnsavedChanges());
  EXPECT_TRUE(SyncState::load(path("missing.plist")).hasUnsavedChanges());

  SyncEntry withFraction = file("/a", 0);
  // The file holds dates in whole seconds, so 22:13:20.700 is written as 22:13:20 and recording it
  // changes nothing in the file.
  withFraction.modDate = withFraction.modDate.addMSecs(700);
  const struct {
    const char* edit;
    std::function<void(SyncState&)> apply;
    bool changes;
  } cases[] = {
      {"the same records again",
       [](SyncState& s) { s.record("/home/u/Sync", "/Sync", "/a", file("/a", 0), file("/a", 0, 32)); },
       false},
      {"a date a fraction later",
       [&](SyncState& s) { s.record("/home/u/Sync", "/Sync", "/a", withFraction, file("/a", 0, 32)); },
       false},
      {"one side's size",
       [](SyncState& s) { s.record("/home/u/Sync", "/Sync", "/a", file("/a", 0), file("/a", 0, 48)); }, true},
      {"a date a second later",
       [](SyncState& s) { s.record("/home/u/Sync", "/Sync", "/a", file("/a", 1), file("/a", 0, 32)); }, true},
      {"a new path",
       [](SyncState& s) { s.record("/home/u/Sync", "/Sync", "/b", file("/b", 0), file("/b", 0)); }, true},
      {"a path not recorded dropped", [](SyncState& s) { s.drop("/home/u/Sync", "/Sync", "/b"); }, false},
      {"a recorded path dropped", [](SyncState& s) { s.drop("/home/u/Sync", "/Sync", "/a"); }, true},
      {"a side set to itself", [](SyncState& s) { s.setRoot("/Sync", s.root("/Sync")); }, false},
      {"a side set to equal records",
       [](SyncState& s) {
         // The values match what is stored, but they arrive in a newly built hash, and that counts
         // as a change. The case before hands back the state's own hash and does not. The flag can
         // therefore be set although the file would come out the same.
         s.setRoot("/Sync", {{"/a", file("/a", 0, 32)}});
       },
       true},
      {"a root not stored removed", [](SyncState& s) { s.removeRoot("/Other"); }, false},
      {"a stored root removed", [](SyncState& s) { s.removeRoot("/Sync"); }, true},
  };
  for (const auto& c : cases) {
    // Each case loads afresh, so it starts without unsaved changes and no edit carries over into
    // the next.
    SyncState state = SyncState::load(path("sync.plist"));
    c.apply(state);
    EXPECT_EQ(state.hasUnsavedChanges(), c.changes) << c.edit;
  }
}

// Each side is decided on its own: a recorded side is kept and its listing ignored, while a side
// with no record is built from its listing, keyed by path. In the second call only the cloud side
// is seeded.
TEST(StartingSidesTest, AFirstRunSeedsEachSideFromItsListing) {
  const RootState recorded{{"/r", file("/r", 0)}};
  const RootSides first = startingSides(std::nullopt, std::nullopt, {file("/l", 0)}, {file("/c", 0, 32)});
  EXPECT_EQ(first.local, (RootState{{"/l", file("/l", 0)}}));
  EXPECT_EQ(first.cloud, (RootState{{"/c", file("/c", 0, 32)}}));
  const RootSides later = startingSides(recorded, std::nullopt, {file("/l", 0)}, {file("/c", 0, 32)});
  // Stricter than equality: the recorded side must be passed on sharing its data, not rebuilt
  // entry by entry.
  EXPECT_TRUE(later.local.isSharedWith(recorded));
  EXPECT_EQ(later.cloud, (RootState{{"/c", file("/c", 0, 32)}}));
}

}  // namespace
}  // namespace kc

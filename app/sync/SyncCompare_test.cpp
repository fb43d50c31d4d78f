/*
 * Checks the compare of one sync root and the settling of its recorded states on small hand-made
 * listings, without a disk or a cloud. The table cases share one body: sort both listings, derive
 * the starting states, run compareRoot(), then check kinds, paths and both byte totals. The
 * settleRoot() tests make their plan from the same listings they settle with, because settling
 * matches actions to listed paths in order; those listings are written already sorted. The other
 * tests pin helpers the compare leans on, such as padded sizes and the unchanged check.
 */
#include "SyncCompare.h"

#include <gtest/gtest.h>

#include <optional>

namespace kc {
namespace {

// A whole second, so that 999 ms added to it still falls within the same second; the case on
// whole-second dates relies on this.
const QDateTime kBase = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// The date is kBase plus `secs`. The default size of 5 pads to 16 bytes, which is where the upload
// totals of 16 in the table come from.
SyncEntry file(const QString& path, qint64 secs, quint64 size = 5) {
  return {path, path.section('/', -1), false, kBase.addSecs(secs), size, {}};
}
// The size is 0, yet a folder counted for upload still adds paddedSize(0), which is 16 bytes.
SyncEntry folder(const QString& path, qint64 secs) {
  return {path, path.section('/', -1), true, kBase.addSecs(secs), 0, {}};
}

using Kind = SyncActionKind;
// Holds only kind and path: the table does not check the entries an action carries.
struct Expected {
  Kind kind;
  QString path;
};

struct CompareCase {
  // Becomes the suffix of the generated test name, so gtest needs it unique in the table and made
  // of letters, digits and underscores.
  const char* name;
  // Both listings may be written in any order, since the test sorts them; some cases put a file
  // before its folder on purpose.
  QList<SyncEntry> local;
  QList<SyncEntry> cloud;
  // What both sides held when last in sync; nullopt for a root's first run, whose states start
  // from the listings themselves.
  std::optional<QList<SyncEntry>> synced;
  // In path order, as the plan gives them. A listed path without an action is simply absent, such
  // as a folder that is later on one side or an unchanged local file gone from the cloud.
  QList<Expected> expected;
  // Counted at padded sizes, also for items that get no action: two folders with differing dates
  // give 16 + 16 = 32, and an office lock file of 5 bytes gives 16.
  quint64 uploadTotal = 0;
  // Counted at the listed cloud size, without padding. A file deleted locally and changed in the
  // cloud adds its 32 bytes here although its action is RemoveCloud.
  quint64 downloadTotal = 0;
};

// gtest finds this by argument-dependent look-up and prints the case name on a failure instead of
// the bytes of the struct.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTest, ActionsAndTotals) {
  const CompareCase& c = GetParam();
  // Copies, because the parameter is const and compareRoot() needs both listings sorted by path.
  QList<SyncEntry> local = c.local;
  QList<SyncEntry> cloud = c.cloud;
  sortEntries(local);
  sortEntries(cloud);
  // Both sides get the same record, as a case states what they held when last in sync. A nullopt
  // is kept apart from an empty list, which would mean a root that was in sync while empty.
  std::optional<RootState> recorded;
  if (c.synced) {
    recorded.emplace();
    for (const SyncEntry& entry : *c.synced) recorded->insert(entry.path, entry);
  }
  // On a first run a file on one side only must not end up recorded on both:
  // unchangedAgainstBoth() would then hold, and a new local /a.txt would get no upload.
  const RootSides states = startingSides(recorded, recorded, local, cloud);

  const SyncPlan plan = compareRoot(local, cloud, states.local, states.cloud, "/Documents");

  // Turned into pairs because Expected has no operator==. The lists must also agree in order,
  // which is how a folder coming before its files is checked.
  QList<std::pair<Kind, QString>> actual;
  for (const SyncAction& action : plan.actions) actual.append({action.kind, action.path});
  QList<std::pair<Kind, QString>> expected;
  for (const Expected& e : c.expected) expected.append({e.kind, e.path});
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(plan.uploadTotal, c.uploadTotal);
  EXPECT_EQ(plan.downloadTotal, c.downloadTotal);
}

// Has to pass the name check, which comes first, and fail only the path check: /Documents, a slash
// and 250 letters make 261 characters.
const QString kLongName = QString(250, 'n');

// Cases that give no totals expect 0 for both. A later cloud file of size 0 does not win: the
// local 5 bytes are counted as 16 and replace it. A local file gone from the cloud gets no action
// while its date equals the record, but an upload once it is 10 seconds later. In the second-run
// case the sizes 5 and 32 differ and the entries are still recorded, because the dates are equal.
// /B and /b are two paths, and /B sorts first because the comparison is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    ThreeWay, CompareTest,
    ::testing::Values(CompareCase{"FirstRunLocalOnlyFileUploads",
                                  {file("/a.txt", 0, 5)},
                                  {},
                                  std::nullopt,
                                  {{Kind::Upload, "/a.txt"}},
                                  16,
                                  0},
                      CompareCase{"FirstRunCloudOnlyFileDownloads",
                                  {},
                                  {file("/a.txt", 0, 48)},
                                  std::nullopt,
                                  {{Kind::Download, "/a.txt"}},
                                  0,
                                  48},
                      CompareCase{"EqualDatesRecordBothSides",
                                  {file("/a.txt", 0, 5)},
                                  {file("/a.txt", 0, 32)},
                                  std::nullopt,
                                  {{Kind::Record, "/a.txt"}}},
                      CompareCase{"DatesComparedInWholeSeconds",
                                  {{"/a.txt", "a.txt", false, kBase.addMSecs(999), 5, {}}},
                                  {file("/a.txt", 0, 32)},
                                  std::nullopt,
                                  {{Kind::Record, "/a.txt"}}},
                      CompareCase{"LocalLaterReplacesCloud",
                                  {file("/a.txt", 10, 16)},
                                  {file("/a.txt", 0, 32)},
                                  std::nullopt,
                                  {{Kind::Replace, "/a.txt"}},
                                  32,
                                  0},
                      CompareCase{"CloudLaterTrashesLocalAndDownloads",
                                  {file("/a.txt", 0, 5)},
                                  {file("/a.txt", 10, 32)},
                                  std::nullopt,
                                  {{Kind::TrashLocalAndDownload, "/a.txt"}},
                                  0,
                                  32},
                      CompareCase{"CloudLaterButEmptyIsReplacedByLocalBytes",
                                  {file("/a.txt", 0, 5)},
                                  {file("/a.txt", 10, 0)},
                                  std::nullopt,
                                  {{Kind::Replace, "/a.txt"}},
                                  16,
                                  0},
                      CompareCase{"LaterFolderOnEitherSideTransfersNothing",
                                  {folder("/d", 10), folder("/e", 0)},
                                  {folder("/d", 0), folder("/e", 10)},
                                  std::nullopt,
                                  {},
                                  32,
                                  0},
                      CompareCase{"LocalFolderCreatedBeforeItsFiles",
                                  {file("/d/x", 0, 0), folder("/d", 0)},
                                  {},
                                  std::nullopt,
                                  {{Kind::MakeCloudFolder, "/d"}, {Kind::Upload, "/d/x"}},
                                  32,
                                  0},
                      CompareCase{"CloudFolderCreatedBeforeItsFiles",
                                  {},
                                  {file("/d/x", 0, 7), folder("/d", 0)},
                                  std::nullopt,
                                  {{Kind::MakeLocalFolder, "/d"}, {Kind::Download, "/d/x"}},
                                  0,
                                  7},
                      CompareCase{"SecondRunTransfersNothing",
                                  {folder("/d", 0), file("/d/x", 0, 5)},
                                  {folder("/d", 0), file("/d/x", 0, 32)},
                                  QList<SyncEntry>{folder("/d", 0), file("/d/x", 0, 5)},
                                  {{Kind::Record, "/d"}, {Kind::Record, "/d/x"}}},
                      CompareCase{"DeletedLocallyGoesToCloudTrash",
                                  {},
                                  {file("/a.txt", 0, 32)},
                                  QList<SyncEntry>{file("/a.txt", 0)},
                                  {{Kind::RemoveCloud, "/a.txt"}}},
                      CompareCase{"DeletedLocallyAndChangedInCloudGoesToCloudTrash",
                                  {},
                                  {file("/a.txt", 10, 32)},
                                  QList<SyncEntry>{file("/a.txt", 0)},
                                  {{Kind::RemoveCloud, "/a.txt"}},
                                  0,
                                  32},
                      CompareCase{"DeletedInCloudKeepsLocalWithoutUpload",
                                  {file("/a.txt", 0)},
                                  {},
                                  QList<SyncEntry>{file("/a.txt", 0)},
                                  {}},
                      CompareCase{"DeletedInCloudThenChangedLocallyUploads",
                                  {file("/a.txt", 10)},
                                  {},
                                  QList<SyncEntry>{file("/a.txt", 0)},
                                  {{Kind::Upload, "/a.txt"}},
                                  16,
                                  0},
                      CompareCase{"NewInCloudAfterFirstRunDownloads",
                                  {file("/a.txt", 0)},
                                  {file("/a.txt", 0), file("/b.txt", 5, 9)},
                                  QList<SyncEntry>{file("/a.txt", 0)},
                                  {{Kind::Record, "/a.txt"}, {Kind::Download, "/b.txt"}},
                                  0,
                                  9},
                      CompareCase{"OfficeLockFileCountedButNotUploaded",
                                  {file("/~$report.docx", 0, 5)},
                                  {},
                                  std::nullopt,
                                  {},
                                  16,
                                  0},
                      CompareCase{
                          "InvalidNamesAndPathsSkipped",
                          {file("/dot.", 0), file("/blank ", 0), file("/a:b", 0), file("/" + kLongName, 0)},
                          {},
                          std::nullopt,
                          {{Kind::InvalidName, "/a:b"},
                           {Kind::InvalidName, "/blank "},
                           {Kind::InvalidName, "/dot."},
                           {Kind::InvalidPath, "/" + kLongName}}},
                      CompareCase{"FolderAgainstFileIsAConflict",
                                  {folder("/x", 0), file("/y", 0)},
                                  {file("/x", 5, 9), folder("/y", 5)},
                                  std::nullopt,
                                  {{Kind::Conflict, "/x"}, {Kind::Conflict, "/y"}}},
                      CompareCase{"CaseSensitivePathOrder",
                                  {file("/b", 0), file("/B", 0)},
                                  {file("/b", 0)},
                                  std::nullopt,
                                  {{Kind::Upload, "/B"}, {Kind::Record, "/b"}},
                                  16,
                                  0}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

// Only the last component is judged, and it has to begin with both characters: /x/~$ counts with
// nothing after them, while a.docx in a folder named ~$x does not.
TEST(SyncEntryTest, OfficeTemporaryFileIsByLastComponent) {
  EXPECT_TRUE(isOfficeTemporaryFile("~$a.docx"));
  EXPECT_TRUE(isOfficeTemporaryFile("/x/~$"));
  EXPECT_FALSE(isOfficeTemporaryFile("/~$x/a.docx"));
  EXPECT_FALSE(isOfficeTemporaryFile("~"));
  EXPECT_FALSE(isOfficeTemporaryFile("a~$"));
}

// A size that is already a multiple of 16 gains a whole block, so 16 gives 32, the same as 17.
TEST(SyncEntryTest, PaddedSizeAlwaysAddsOneToSixteenBytes) {
  EXPECT_EQ(paddedSize(0), 16u);
  EXPECT_EQ(paddedSize(15), 16u);
  EXPECT_EQ(paddedSize(16), 32u);
  EXPECT_EQ(paddedSize(17), 32u);
}

// One entry is held against both the local and the cloud record, and the encrypted copy has
// another size, so size cannot count as a change. One second, another type or another path does.
TEST(SyncEntryTest, UnchangedIgnoresSizeOnly) {
  const SyncEntry entry = file("/a", 0, 5);
  EXPECT_TRUE(isUnchangedAgainst(entry, file("/a", 0, 32)));
  EXPECT_FALSE(isUnchangedAgainst(entry, file("/a", 1, 5)));
  EXPECT_FALSE(isUnchangedAgainst(entry, folder("/a", 0)));
  EXPECT_FALSE(isUnchangedAgainst(entry, file("/b", 0, 5)));
}

TEST(SettleRootTest, KeepsRecordsOnlyForPathsPresentOnEitherSide) {
  // /gone is in neither listing and leaves both sides. /c stays in the local record although only
  // the cloud lists it, since one listing is enough.
  const RootSides sides{{{"/gone", file("/gone", 0)}, {"/l", file("/l", 0)}, {"/c", file("/c", 0)}},
                        {{"/gone", file("/gone", 0)}, {"/c", file("/c", 0)}}};
  const QList<SyncEntry> local{file("/l", 9), file("/new", 0)};
  const QList<SyncEntry> cloud{file("/c", 9)};
  // No action here is a Record: /l and /new give Upload, and /c, whose date moved from 0 to 9,
  // gives RemoveCloud. So the old dates stay recorded and /new gets no record yet.
  const SyncPlan plan = compareRoot(local, cloud, sides.local, sides.cloud, "/Documents");
  // The local side finds 2 of its 3 records listed and the cloud side 1 of 2, so both are rebuilt
  // from the listed paths.
  const RootSides settled = settleRoot(sides, local, cloud, plan);
  EXPECT_EQ(settled.local, (RootState{{"/l", file("/l", 0)}, {"/c", file("/c", 0)}}));
  EXPECT_EQ(settled.cloud, (RootState{{"/c", file("/c", 0)}}));
}

// The agreements are recorded; a side they leave as it was, and nothing dropped from, is the same
// shared state, which tells the run there is nothing to write.
TEST(SettleRootTest, RecordsTheAgreementsAndKeepsAnUnchangedSideShared) {
  const RootSides sides{{{"/a", file("/a", 0)}, {"/d", folder("/d", 0)}},
                        {{"/a", file("/a", 0, 32)}, {"/d", folder("/d", 0)}}};
  const QList<SyncEntry> local{file("/a", 0), folder("/d", 0)};
  // The local listing and the starting sides stay fixed, so any difference between the two results
  // comes from the cloud listing passed in.
  const auto settle = [&](const QList<SyncEntry>& cloud) {
    return settleRoot(sides, local, cloud, compareRoot(local, cloud, sides.local, sides.cloud, "/Documents"));
  };

  // Both paths give Record, but the entries are stored already: no change is collected, and all
  // records are still listed.
  const RootSides unchanged = settle({file("/a", 0, 32), folder("/d", 0)});
  EXPECT_TRUE(unchanged.local.isSharedWith(sides.local));
  EXPECT_TRUE(unchanged.cloud.isSharedWith(sides.cloud));

  // Only the cloud size moves, from 32 to 48. Equal dates still give Record, and the cloud side
  // alone has an entry that differs from its record.
  const RootSides resized = settle({file("/a", 0, 48), folder("/d", 0)});
  EXPECT_TRUE(resized.local.isSharedWith(sides.local));
  EXPECT_EQ(resized.cloud, (RootState{{"/a", file("/a", 0, 48)}, {"/d", folder("/d", 0)}}));
  // The settled side shares its data with sides.cloud until the new record is written; without a
  // detach at that point this would read 48.
  EXPECT_EQ(sides.cloud.value("/a").size, 32u) << "the sides it started from are left alone";
}

// A path left alone is in neither listing, yet its records and those below it stay, under either
// normal form of its name, and the side stays shared when nothing else changed; a neighbour whose
// name only begins alike is dropped.
TEST(SettleRootTest, KeepsTheRecordsOfPathsLeftAlone) {
  // One code point for the accented letter; form D splits it into a letter and a combining accent,
  // so the two strings are different keys.
  const QString composed = QStringLiteral("/caf\u00E9");
  const QString decomposed = composed.normalized(QString::NormalizationForm_D);
  const RootSides sides{{{"/locked", folder("/locked", 0)},
                         {"/locked/in.txt", file("/locked/in.txt", 0)},
                         {"/lockedness", file("/lockedness", 0)},
                         {decomposed, file(decomposed, 0)},
                         {"/a", file("/a", 0)}},
                        {{"/locked", folder("/locked", 0)}, {"/a", file("/a", 0)}}};
  const QList<SyncEntry> listed{file("/a", 0)};
  LeftAlonePaths leftAlone;
  leftAlone.add("/locked");
  // Added composed while the recorded key is decomposed: covers() composes the key before looking
  // it up, and the record keeps its own spelling.
  leftAlone.add(composed);
  const SyncPlan plan = compareRoot(listed, listed, sides.local, sides.cloud, "/Documents");
  // On the local side 1 record is listed and 3 are left alone, 4 of 5, so it is rebuilt without
  // /lockedness. On the cloud side 1 + 1 equals its 2 records, so it stays shared.
  const RootSides settled = settleRoot(sides, listed, listed, plan, leftAlone);
  RootState expected = sides.local;
  expected.remove("/lockedness");
  EXPECT_EQ(settled.local, expected);
  EXPECT_TRUE(settled.cloud.isSharedWith(sides.cloud));
}

TEST(LeftAlonePathsTest, CoversAPathAndWhatIsBelowItUnderEitherNormalForm) {
  LeftAlonePaths paths;
  EXPECT_FALSE(paths.covers("/a"));
  paths.add("/a/b");
  // Added decomposed and asked for composed below, the reverse of the settling test above.
  paths.add(QStringLiteral("/\u00DCnter").normalized(QString::NormalizationForm_D));
  // The deepest path, /a/b/c/d.txt, is found at the third look-up: itself, /a/b/c, then /a/b.
  for (const QString& path :
       {QStringLiteral("/a/b"), QStringLiteral("/a/b/c"), QStringLiteral("/a/b/c/d.txt"),
        QStringLiteral("/\u00DCnter"), QStringLiteral("/\u00DCnter/x")})
    EXPECT_TRUE(paths.covers(path)) << path.toStdString();
  // A held path does not cover its parent /a. For /a/bc the look-ups are /a/bc and /a, since paths
  // are cut only at slashes, so /a/b is not tried.
  for (const QString& path :
       {QStringLiteral("/a"), QStringLiteral("/a/bc"), QStringLiteral("/a/c/b"), QStringLiteral("/b")})
    EXPECT_FALSE(paths.covers(path)) << path.toStdString();
}

}  // namespace
}  // namespace kc

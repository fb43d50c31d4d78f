// The upload's pre-check on real local folders against the fake service through the real
// backends: what it refuses (and with which message), and what it plans for same-name items.
#include "UploadPreCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "QtTestPrinters.h"
#include "testsupport/CloudFileWindowRig.h"
#include "testsupport/LocalFiles.h"

namespace kc {
namespace {

// Shared by the instantiation, its case names and the unfinished-upload test, which must all mean
// the same storage.
constexpr qint64 kEngineStorage = 1;

// Expected texts are looked up the way the app looks them up, so a reworded translation does not
// break the tests.
QString text(const QString& key) { return Bundle::mainBundle().localizedString(key); }
// Mirrors the format "%@ (%@,%@)", including the blank before the bracket, which the refusal text
// does not have.
QString clash(const QString& local, const QString& cloud) {
  return text("notUploadConfirmMessage") + " (" + local + "," + cloud + ")";
}
QString refusal(const QString& key, const QString& detail) { return text(key) + "(" + detail + ")"; }
// The message as the alert shows it; a plain alert by its key.
QString shown(const AlertRequest& alert) {
  // An alert without arguments comes back as its bare key, which is why the missing-path case
  // expects "uploadFileFailMessage" and not its text.
  return alert.messageArguments.isEmpty() ? alert.messageKey
                                          : fillPlaceholders(text(alert.messageKey), alert.messageArguments);
}

// The plan as one line per item, then the questions it asks.
QString printed(const UploadPlan& plan) {
  // Removals and trash paths are printed only when set, so comparing the whole text also proves
  // that a plan holds none it should not. An item with a case twin prints as "/d/a.txt trash
  // /d/A.txt".
  QStringList lines;
  for (const UploadItem& item : plan.items) {
    QString line = item.cloudPath;
    if (!item.removeBefore.isEmpty()) line += " remove " + item.removeBefore;
    if (!item.trashAfter.isEmpty()) line += " trash " + item.trashAfter.join(",");
    lines.append(line);
  }
  // The questions follow the items, overwrite first, and the expected texts rely on that order.
  if (plan.overwrite) lines.append("overwrite?");
  if (plan.incomplete) lines.append("incomplete?");
  return lines.join("\n");
}

// Runs its tests once per storage type, with a new rig, local folder and log capture for each
// test. A test lays out both sides with makeCloud and makeLocal, then calls check with local paths
// and a cloud destination.
class UploadPreCheckTest : public ::testing::TestWithParam<qint64> {
 protected:
  // Local items below a fresh folder: a trailing "/" makes a folder, others get their name as bytes.
  QString makeLocal(const QStringList& items) {
    // The counter gives each call its own root, "/1", then "/2", so items of one case never turn
    // up in the next.
    const QString root = local.path() + "/" + QString::number(++localCount);
    QDir().mkpath(root);
    for (const QString& item : items) {
      if (item.endsWith('/'))
        QDir().mkpath(root + "/" + item);
      else
        testing::writeFile(root + "/" + item, item.toUtf8());
    }
    return root;
  }
  // Cloud items below the folder, as another device would have put them.
  void makeCloud(const QString& folder, const QStringList& items) {
    // The folder itself is put first, so the destination can be listed even when a case has no
    // items in it.
    cloud.putFolder(folder);
    for (const QString& item : items) {
      if (item.endsWith('/'))
        cloud.putFolder(folder + "/" + item.chopped(1));
      else
        cloud.putFile(folder + "/" + item, item.toUtf8());
    }
  }
  // The pointer is held in a local for the whole call, because checkUpload takes only a reference.
  UploadPreCheckResult check(const QStringList& paths, const QString& destination) {
    const std::shared_ptr<Storage> storage = Storage::storage();
    return checkUpload(paths, destination, *storage);
  }

  testing::CloudFileWindowRig rig{GetParam()};
  // Refers into the rig, so the rig has to be declared before it.
  testing::BrowserTestCloud& cloud = rig.cloud;
  QTemporaryDir local;
  int localCount = 0;
  AppLog::Capture log;
};

// Compares whole plans, so an unexpected question or trash entry fails a case just as a missing
// one does. Nothing is transferred here: the trash paths are only what the plan asks for later.
TEST_P(UploadPreCheckTest, SameNameItemsArePlannedWithoutDeletingWhatTheyMeet) {
  // In the merge case only "f/both.txt" is on both sides, and that alone brings up "overwrite?";
  // the differing files below "f/sub" do not. The folder still prints as a single line, since a
  // plan holds picked items and not their contents.
  const struct {
    const char* title;
    QStringList cloud;   // below the destination
    QStringList local;   // below the local folder
    QStringList upload;  // local names, in order
    QString plan;        // "$" stands for the destination
  } cases[] = {
      {"nothing of the name", {"other.txt"}, {"a.txt", "f/", "f/x"}, {"a.txt", "f"}, "$/a.txt\n$/f"},
      {"a file of exactly the name is overwritten by the backend",
       {"a.txt"},
       {"a.txt"},
       {"a.txt"},
       "$/a.txt\noverwrite?"},
      {"a file whose name differs in case goes to the trash afterwards",
       {"Report.txt"},
       {"report.txt"},
       {"report.txt"},
       "$/report.txt trash $/Report.txt\noverwrite?"},
      {"a file of exactly the name keeps its case twin",
       {"a.txt", "A.txt"},
       {"a.txt"},
       {"a.txt"},
       "$/a.txt\noverwrite?"},
      {"a decomposed local name meets its composed cloud twin and goes up composed",
       {"Caf\xC3\xA9.txt"},
       {"Cafe\xCC\x81.txt"},
       {"Cafe\xCC\x81.txt"},
       "$/Caf\xC3\xA9.txt\noverwrite?"},
      {"a same-name folder is merged into and asks for overlapping files only",
       {"f/", "f/both.txt", "f/cloud-only.txt", "f/sub/", "f/sub/deep.txt"},
       {"f/", "f/both.txt", "f/local-only.txt", "f/sub/", "f/sub/new.txt"},
       {"f"},
       "$/f\noverwrite?"},
      {"a merged folder without overlapping files asks nothing",
       {"f/", "f/cloud.txt"},
       {"f/", "f/local.txt"},
       {"f"},
       "$/f"},
      {"a folder whose name differs in case is merged into under its own spelling",
       {"Photos/", "Photos/a.txt"},
       {"photos/", "photos/a.txt"},
       {"photos"},
       "$/Photos\noverwrite?"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // A destination per case, such as "/Documents/plan1", keeps the cloud items of earlier cases
    // from matching.
    const QString destination = "/Documents/plan" + QString::number(++number);
    makeCloud(destination, c.cloud);
    const QString root = makeLocal(c.local);
    QStringList paths;
    for (const QString& name : c.upload) paths.append(root + "/" + name);

    const UploadPreCheckResult result = check(paths, destination);

    // Has to be an ASSERT because the plan is dereferenced below. On failure it prints the alert
    // that stopped the upload.
    ASSERT_TRUE(result.plan) << (result.alert ? shown(*result.alert).toStdString() : "");
    // Each "$" is replaced, including the one in a trash path.
    EXPECT_EQ(printed(*result.plan), QString(c.plan).replace("$", destination));
  }
}

// The cases share one local tree and one destination, which works because checkUpload changes
// neither of them.
TEST_P(UploadPreCheckTest, RefusalsNameTheirItemAndOnlyValidationWaitsForTheAnswer) {
  const QString destination = "/Documents";
  // The kinds are the reverse of the local ones: "file-here" is a file here and a folder locally,
  // "folder-here" the other way round. "deep" is a folder on both sides, so its clash over "sub"
  // can only come from the merge walk.
  makeCloud(destination, {"file-here", "folder-here/", "deep/", "deep/sub"});
  // The badly named items really exist on disk; otherwise the existence check would stop them
  // before the Validator saw their names.
  const QString root =
      makeLocal({"ok.txt", "bad?.txt", "trailing.", "blank ", "pic.jpg$thumb", "folder-here", "file-here/",
                 "bad:dir/", "tree/", "tree/in|side.txt", "deep/", "deep/sub/", "deep/sub/x.txt"});
  // The alert is a bare key for a message without arguments and the filled-in text for the others.
  // A refused file shows its full local path, a refused folder only its name.
  const struct {
    const char* title;
    QString item;
    QString alert;
    bool afterReturn;
  } cases[] = {
      {"a missing path", root + "/gone.txt", "uploadFileFailMessage", false},
      {"a reserved character", root + "/bad?.txt", refusal("invalidFileNameMessage", root + "/bad?.txt"),
       true},
      {"a trailing period", root + "/trailing.", refusal("invalidFileNameMessage", root + "/trailing."),
       true},
      {"a trailing blank", root + "/blank ", refusal("invalidFileNameMessage", root + "/blank "), true},
      {"the thumbnail suffix", root + "/pic.jpg$thumb",
       refusal("invalidFileNameMessage", root + "/pic.jpg$thumb"), true},
      {"a folder's name shows as the name", root + "/bad:dir", refusal("invalidFileNameMessage", "bad:dir"),
       true},
      {"a name inside a folder shows its local path", root + "/tree",
       refusal("invalidFileNameMessage", root + "/tree/in|side.txt"), true},
      {"a file against a cloud folder", root + "/folder-here",
       clash(root + "/folder-here", "/Documents/folder-here"), false},
      {"a folder against a cloud file", root + "/file-here",
       clash(root + "/file-here", "/Documents/file-here"), false},
      {"a folder against a file below the top", root + "/deep",
       clash(root + "/deep/sub", "/Documents/deep/sub"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // A good item first: the refusal of a later one still stops the whole upload.
    const UploadPreCheckResult result = check({root + "/ok.txt", c.item}, destination);
    EXPECT_FALSE(result.plan);
    // Guards the dereferences that follow.
    ASSERT_TRUE(result.alert);
    EXPECT_EQ(shown(*result.alert), c.alert);
    // Validation refusals and the missing path carry the error title, which leaves the confirm
    // title to the clashes.
    EXPECT_EQ(result.alert->titleKey, c.afterReturn || c.alert == "uploadFileFailMessage"
                                          ? "errorDialogTitle"
                                          : "confirmDialogTitle");
    EXPECT_EQ(result.alert->defaultButtonKey, "ok");
    // There is only the "ok" button: a stop can be acknowledged but not overridden.
    EXPECT_TRUE(result.alert->alternateButtonKey.isEmpty());
    EXPECT_EQ(result.alertAfterReturn, c.afterReturn);
  }
  // The capture holds the code in brackets in front of the message.
  EXPECT_TRUE(log.contains("[M-00107]Not Found:" + root + "/gone.txt"));
  // "ok.txt" passed its checks in every case and is still absent from the cloud, so a good first
  // item does not go up ahead of a later refusal.
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList({"deep/", "file-here", "folder-here/"}))
      << "nothing was sent";
}

// Covers a file, an empty folder and an item inside a folder, since refusalOfFolder checks the
// last two in different places.
TEST_P(UploadPreCheckTest, CloudPathsLongerThan250BytesAreRefused) {
  const QString destination = "/Documents";
  // Only the name that fits gets as far as the destination's listing, which needs this folder; the
  // others are refused before it.
  cloud.putFolder(destination);
  // "/Documents/" and the name: 250 bytes pass, 251 do not.
  const QString fits(250 - 11, u'f');
  // 240 characters, still a name Linux file systems accept, so the item can be created and only
  // its cloud path is too long.
  const QString tooLong(251 - 11, u'l');
  // "/Documents/t/" takes 13 bytes, which leaves 238 for a path of 251.
  const QString nested(251 - 13, u'n');  // below "/Documents/t/"
  // The long folder swaps each "l" for "e": the length stays the same, but it can lie beside the
  // long file.
  const QString root =
      makeLocal({fits, tooLong, QString(tooLong).replace('l', 'e') + "/", "t/", "t/" + nested});
  const QString emptyFolder = QString(tooLong).replace('l', 'e');

  EXPECT_TRUE(check({root + "/" + fits}, destination).plan);
  // "t" is short enough itself, so the detail has to name the item inside it. Picking "t/" must
  // give the same detail, which holds only if the trailing slash is trimmed before the paths are
  // joined.
  const struct {
    QString item;
    QString detail;
  } cases[] = {
      {root + "/" + tooLong, destination + "/" + tooLong},
      {root + "/" + emptyFolder, destination + "/" + emptyFolder},
      {root + "/t", destination + "/t/" + nested},
      {root + "/t/", destination + "/t/" + nested},
  };
  for (const auto& c : cases) {
    const UploadPreCheckResult result = check({c.item}, destination);
    ASSERT_TRUE(result.alert);
    EXPECT_EQ(shown(*result.alert), refusal("overFilePathLengthMessage", c.detail));
    EXPECT_TRUE(result.alertAfterReturn);
  }
}

// The destination is never created, so the item passes its own checks and the stop comes from
// DestinationListing.
TEST_P(UploadPreCheckTest, AFailedListingOfTheDestinationEndsWithTheUploadsMessage) {
  const QString root = makeLocal({"a.txt"});
  const UploadPreCheckResult result = check({root + "/a.txt"}, "/Documents/missing");
  EXPECT_FALSE(result.plan);
  ASSERT_TRUE(result.alert);
  EXPECT_EQ(result.alert->messageKey, "uploadFileFailMessage");
  EXPECT_FALSE(result.alertAfterReturn);
  // The empty brackets show that this failure is logged without a code.
  EXPECT_TRUE(log.contains("[]Failed:Storage::getList["));
}

// Repeats every TEST_P above for both storages. The returned names become part of the test names,
// where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothBackends, UploadPreCheckTest,
                         ::testing::Values(kEngineStorage, MorvaneStorage::kStorageType),
                         [](const auto& info) {
                           return info.param == kEngineStorage ? "Orvanta" : "Morvane";
                         });

// Only the engine's storage lists an upload that never finished.
TEST(UploadPreCheckUnfinishedTest, AnUnfinishedUploadOfTheNameIsRemovedBeforeItsItemAfterAQuestion) {
  // Builds its own rig because this test runs for one storage only and does not use the fixture.
  testing::CloudFileWindowRig rig{kEngineStorage};
  rig.cloud.seed("/Documents/a.txt", "half", false);
  // Differs in case from the local "b.txt": the removal must name the cloud's spelling while the
  // upload keeps the local one.
  rig.cloud.seed("/Documents/B.TXT", "half", false);
  rig.cloud.seed("/Documents/c.txt", "done");
  QTemporaryDir local;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) testing::writeFile(local.filePath(name), name);

  const std::shared_ptr<Storage> storage = Storage::storage();
  const UploadPreCheckResult result = checkUpload(
      {local.filePath("a.txt"), local.filePath("b.txt"), local.filePath("c.txt")}, "/Documents", *storage);

  ASSERT_TRUE(result.plan);
  // "overwrite?" comes from "c.txt" alone, the one finished file; the two unfinished entries only
  // raise "incomplete?". Both questions appear once, however many items cause them.
  EXPECT_EQ(printed(*result.plan),
            "/Documents/a.txt remove /Documents/a.txt\n"
            "/Documents/b.txt remove /Documents/B.TXT\n"
            "/Documents/c.txt\n"
            "overwrite?\nincomplete?");
}

}  // namespace
}  // namespace kc

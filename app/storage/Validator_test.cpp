#include "Validator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QtTestPrinters.h"
#include "Storage.h"
#include "StorageError.h"

namespace kc {
namespace {

TEST(ValidatorTest, FileNames) {
  struct Case {
    QString name;
    int expected;
  };
  for (const Case& c : {Case{"report.pdf", 0}, Case{".profile", 0},
                        Case{"a b", 0},        Case{"thumb", 0},
                        Case{"", -1},          Case{".", -1},
                        Case{"..", -1},        Case{"name.", -1},
                        Case{"name ", -1},     Case{"photo.jpg$thumb", -1},
                        Case{"yen\u00A5", -1}, Case{"a<b", -1},
                        Case{"a>b", -1},       Case{"a:b", -1},
                        Case{"a\"b", -1},      Case{"a/b", -1},
                        Case{"a\\b", -1},      Case{"a|b", -1},
                        Case{"a?b", -1},       Case{"a*b", -1}})
    EXPECT_EQ(Validator::validateFileName(c.name), c.expected) << c.name.toStdString();
}

TEST(ValidatorTest, PathsAreMeasuredInUtf8Bytes) {
  const QString ascii250 = QStringLiteral("/") + QString(249, QLatin1Char('a'));
  EXPECT_EQ(Validator::validateFilePath(ascii250), 0);
  EXPECT_EQ(Validator::validateFilePath(ascii250 + QLatin1Char('a')), -1);
  // 249 characters, but the two-byte one makes 250 bytes, and a three-byte one 251.
  EXPECT_EQ(Validator::validateFilePath(QStringLiteral("/") + QString(247, QLatin1Char('a')) + QChar(0x00E9)),
            0);
  EXPECT_EQ(Validator::validateFilePath(QStringLiteral("/") + QString(247, QLatin1Char('a')) + QChar(0x3042)),
            -1);
}

// Cloud names joined onto a local folder: every name of the relative path must be one path
// component, and no folder on the way may be a link leading out of the folder.
TEST(ValidatorTest, LocalPathsStayInsideTheirFolder) {
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  const QString root = temporary.path() + "/root";
  ASSERT_TRUE(QDir().mkpath(root + "/sub"));
  ASSERT_TRUE(QFile::link(temporary.path(), root + "/outside"));
  struct Case {
    QString relative;
    std::optional<QString> expected;
  };
  for (const Case& c :
       {Case{"/a.txt", root + "/a.txt"}, Case{"sub/b", root + "/sub/b"},
        Case{"/new/deeper/c", root + "/new/deeper/c"}, Case{"/..", std::nullopt},
        Case{"/../ESCAPED.txt", std::nullopt}, Case{"/sub/../../x", std::nullopt}, Case{"/./x", std::nullopt},
        Case{"//x", std::nullopt}, Case{"/x/", std::nullopt}, Case{"", std::nullopt}, Case{"/", std::nullopt},
        Case{QString("/a") + QChar(0) + "b", std::nullopt},
        // The link itself may be named (to be replaced or skipped), not entered.
        Case{"/outside", root + "/outside"}, Case{"/outside/x", std::nullopt}}) {
    EXPECT_EQ(Validator::localPathInside(root, c.relative), c.expected) << c.relative.toStdString();
  }
  EXPECT_EQ(Validator::localPathInside(root + "/", "/a"), root + "/a");
  EXPECT_EQ(Validator::localPathInside("", "/a"), std::nullopt);
}

// Names that do not come back from their file name's bytes as they were would share one file:
// every unpaired surrogate is written as the replacement character's bytes.
TEST(ValidatorTest, LocalNamesSurviveTheRoundTripThroughTheirFileName) {
  struct Case {
    QString name;
    bool safe;
  };
  for (const Case& c :
       {Case{QStringLiteral("r\uFFFD"), true}, Case{QStringLiteral("caf\u00E9"), true},
        Case{QStringLiteral("Cafe\u0301"), true}, Case{QStringLiteral("\U0001F600.txt"), true},
        Case{QString("r") + QChar(0xD800), false}, Case{QString("r") + QChar(0xDC00), false},
        Case{QString(QChar(0xDE00)) + QChar(0xD83D) + ".txt", false},
        Case{QString("a") + QChar(0xD83D) + "b", false}}) {
    EXPECT_EQ(Validator::isSafeLocalName(c.name), c.safe) << c.name.toStdString();
    EXPECT_EQ(Validator::localPathInside("/home/u/Sync", "/sub/" + c.name).has_value(), c.safe)
        << c.name.toStdString();
  }
}

TEST(StorageErrorTest, ClientFailuresCarryTheirKindAndReason) {
  const Error error = StorageError::errorWithType(3, 404, "x");
  EXPECT_EQ(error.domain, "MORVANE");
  EXPECT_EQ(error.code, 404);
  EXPECT_EQ(error.description, "The item was not found in the cloud. (storage service status 404)");
  EXPECT_TRUE(StorageError::isStorageError(error));
  EXPECT_EQ(StorageError::type(error), 3);
  EXPECT_EQ(StorageError::reason(error), "x");

  const Error cancelled = StorageError::cancelled("MORVANE");
  EXPECT_EQ(cancelled.code, 3072);
  EXPECT_FALSE(StorageError::isStorageError(cancelled));
  EXPECT_EQ(StorageError::type(cancelled), 3072) << "any other error answers its code";
  EXPECT_EQ(StorageError::storageOver("ORVANTA").description, "Storage Over Error");
}

// The user reads a client failure in words with its code after them; the library's message, which
// names the protocol script and its line, stays out of it.
TEST(StorageErrorTest, ClientFailuresAreToldInWordsWithTheirCode) {
  const char* reason =
      "/usr/share/kestrum-cloud/builtin/lua/share/5.1/morvane/transport.lua:38: "
      "HTTP_SERVER_ERROR 507 upload: storage full";
  const struct {
    long type;
    long code;
    const char* text;
  } cases[] = {
      {3, 507, "The cloud is full. (storage service status 507)"},
      {3, 400, "The storage service refused the request. (storage service status 400)"},
      {3, 500, "The storage service failed to carry out the request. (storage service status 500)"},
      {2, -2, "The connection to the storage service was refused. (connection error -2)"},
      {2, -6, "The storage service did not answer in time. (connection error -6)"},
      {2, -999, "The connection to the storage service failed. (connection error -999)"},
      {1, 0, "The storage client failed on this computer. (storage client error 1, code 0)"},
      {999, 0, "The storage client stopped with an unexpected error. (storage client error 999, code 0)"},
      {4, 0, "The storage client refused the service's answer. (storage client error 4, code 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Error error = StorageError::errorWithType(c.type, c.code, reason);
    EXPECT_EQ(error.description, c.text);
    EXPECT_FALSE(error.description.contains(".lua")) << "the script stays in the log";
    EXPECT_EQ(StorageError::reason(error), reason);
  }
  // What a check of the scripts refused is told in its own words, without the script's position.
  EXPECT_EQ(
      StorageError::errorWithType(4, 0, "kcsmv/transfer.lua:12: VALIDATION_ERROR too many bytes").description,
      "The storage client refused the service's answer: too many bytes. (storage client error 4, code 0)");
  // A full cloud reads as full wherever the storage-full alerts are chosen.
  EXPECT_TRUE(Storage::meansStorageFull(StorageError::errorWithType(3, 507, reason)));
  EXPECT_FALSE(Storage::meansStorageFull(StorageError::errorWithType(2, 507, reason)));
  EXPECT_FALSE(Storage::meansStorageFull(StorageError::errorWithType(3, 500, reason)));
  EXPECT_TRUE(Storage::meansStorageFull(StorageError::storageOver("MORVANE")));
}

}  // namespace
}  // namespace kc

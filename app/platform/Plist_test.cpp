/*
 * Checks the conversion mostly by writing a value with toData() and comparing what fromData()
 * returns, so both directions have to agree. Handwritten bytes cover what the writer does not
 * produce: malformed input and the XML form of a uid. The same sample document serves the round
 * trip in memory and the one through a file.
 */
#include "Plist.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSize>
#include <QTimeZone>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

// Values use the types the reader returns, or the comparison after a round trip would fail:
// integers are qlonglong and dates are in UTC, with whole seconds because XML keeps no more. 1 <<
// 40 does not fit in 32 bits, and the byte array needs its explicit length because it begins with
// a zero byte.
QVariantMap sampleDocument() {
  return {
      {"flag", true},
      {"off", false},
      {"count", qlonglong(42)},
      {"negative", qlonglong(-7)},
      {"large", qlonglong(1) << 40},
      {"ratio", 0.25},
      {"name", QString::fromUtf8("Bookmarks 書類 é")},
      {"empty", QString("")},
      {"bytes", QByteArray("\x00\x01\xfe\xff", 4)},
      {"when", QDateTime(QDate(2024, 1, 1), QTime(12, 30, 5), Qt::UTC)},
      {"before2001", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC)},
      {"list", QVariantList{qlonglong(1), QString("two"), QVariantList{}, QVariantMap{}}},
      {"nested", QVariantMap{{"deeper", QVariantMap{{"leaf", QString("x")}}}}},
  };
}

TEST(PlistTest, RoundTripInBothFormats) {
  const QVariantMap document = sampleDocument();
  for (Plist::Format format : {Plist::Format::Xml, Plist::Format::Binary}) {
    const QByteArray bytes = Plist::toData(document, format);
    ASSERT_FALSE(bytes.isEmpty());
    // The reader accepts both formats, so only a look at the bytes shows that the requested one
    // was written.
    if (format == Plist::Format::Binary)
      EXPECT_TRUE(bytes.startsWith("bplist00"));
    else
      EXPECT_TRUE(bytes.contains("<key>nested</key>"));
    EXPECT_EQ(Plist::fromData(bytes), QVariant(document)) << bytes.toStdString();
  }
}

TEST(PlistTest, BinaryDatesKeepMillisecondsOnBothSidesOfTheReferenceDate) {
  // 2001-01-01 00:00:00 UTC, where property-list dates count from.
  constexpr qint64 kReference = 978307200000;
  // kReference - 1001 exercises the borrow: it is written as -2 seconds plus 999 ms and read as -1
  // second with a fraction of 1 ms counted backwards.
  for (const qint64 msecs : {qint64(1700000000123), qint64(946684799999), kReference - 1001, kReference,
                             kReference + 999, qint64(0), qint64(-1000000000123)}) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    const QVariant back = Plist::fromData(Plist::toData(QVariantList{when}, Plist::Format::Binary));
    EXPECT_EQ(back.toList().value(0).toDateTime(), when) << msecs;
  }
}

TEST(PlistTest, WriterTakesOtherQtContainersAndIntegerTypes) {
  const QVariantHash hash{{"ids", QStringList{"a", "b"}}, {"small", int(-3)}, {"unsigned", uint(5)}};
  const QVariantMap expected{
      {"ids", QVariantList{"a", "b"}}, {"small", qlonglong(-3)}, {"unsigned", qlonglong(5)}};
  EXPECT_EQ(Plist::fromData(Plist::toData(hash, Plist::Format::Xml)), QVariant(expected));
}

TEST(PlistTest, RefusesWhatAPropertyListCannotHold) {
  EXPECT_TRUE(Plist::toData(QVariant(), Plist::Format::Xml).isEmpty());
  EXPECT_TRUE(Plist::toData(QVariantMap{{"bad", QVariant()}}, Plist::Format::Binary).isEmpty());
  // A QSize makes a valid variant, so this is refused for its type, unlike the invalid variants
  // above.
  EXPECT_TRUE(Plist::toData(QVariantList{QVariant::fromValue(QSize(1, 2))}, Plist::Format::Xml).isEmpty());
  EXPECT_TRUE(Plist::toData(QDateTime(), Plist::Format::Xml).isEmpty());
}

TEST(PlistTest, ReadsNothingFromWhatIsNotAPropertyList) {
  // The empty array is turned away before parsing. The third input has the binary signature with
  // almost nothing after it, and the last one ends with its elements still open.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("not a plist"), QByteArray("bplist00\x01\x02", 10),
                                  QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>")}) {
    EXPECT_FALSE(Plist::fromData(bytes).isValid()) << bytes.toStdString();
  }
}

TEST(PlistTest, KeyedArchiveUidsReadAsTheirXmlForm) {
  const QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>root</key>"
      "<dict><key>CF$UID</key><integer>3</integer></dict></dict></plist>";
  const QVariantMap root = Plist::fromData(xml).toMap();
  EXPECT_EQ(root.value("root"), QVariant(QVariantMap{{"CF$UID", qlonglong(3)}}));
}

TEST(PlistTest, FilesAreWrittenAndReadBack) {
  testing::TempDir dir;
  const QString path = QString::fromStdString((dir / "index.plist").string());
  ASSERT_TRUE(Plist::writeFile(path, sampleDocument(), Plist::Format::Binary));
  EXPECT_EQ(Plist::readFile(path), QVariant(sampleDocument()));
  // `path` is a regular file by now, so nothing can be created below it and opening fails.
  EXPECT_FALSE(Plist::writeFile(path + "/missing/x.plist", sampleDocument(), Plist::Format::Xml));
  EXPECT_FALSE(Plist::readFile(path + ".none").isValid());
}

}  // namespace
}  // namespace kc

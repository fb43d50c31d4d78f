/*
 * Parses the cookie file in nested steps: the file header gives the page sizes, each page gives
 * the offsets of its cookies, and each cookie gives the offsets of its texts. Every level gets a
 * Reader over just its own bytes, so an offset can't reach beyond the page or cookie it belongs
 * to. Failed reads travel up as nullopt, and a single bad record rejects the whole file, not just
 * that record.
 */
#include "adapters/SafariBinaryCookies.h"

#include <QDateTime>
#include <QVariantMap>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/KCDateExtensions.h"

namespace kc::SafariBinaryCookies {
namespace {

// Seconds from 1970-01-01 to 2001-01-01, the epoch of the file's dates.
constexpr qint64 kReferenceDateOffset = 978307200;
// The smallest cookie accepted: the expiry double at offset 40 takes 8 bytes and ends at 48, so a
// cookie of this size holds each fixed field.
constexpr int kCookieHeaderSize = 48;

// A view that borrows its bytes; the array behind it must outlive the Reader and those made from
// its slices.
class Reader {
 public:
  explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}

  // Subtracting the size instead of adding it to the offset keeps huge values from overflowing. A
  // size beyond the view makes the right side negative, which no accepted offset satisfies.
  bool has(qsizetype offset, qsizetype size) const {
    return offset >= 0 && size >= 0 && offset <= bytes_.size() - size;
  }
  std::optional<quint32> bigEndian32(qsizetype offset) const {
    if (!has(offset, 4)) return std::nullopt;
    return qFromBigEndian<quint32>(bytes_.data() + offset);
  }
  std::optional<quint32> littleEndian32(qsizetype offset) const {
    if (!has(offset, 4)) return std::nullopt;
    return qFromLittleEndian<quint32>(bytes_.data() + offset);
  }
  std::optional<double> littleEndianDouble(qsizetype offset) const {
    const std::optional<quint64> bits =
        has(offset, 8) ? std::optional(qFromLittleEndian<quint64>(bytes_.data() + offset)) : std::nullopt;
    if (!bits) return std::nullopt;
    // The byte order is settled on the integer first; copying its bits then gives the double
    // without an aliasing cast.
    double value;
    std::memcpy(&value, &*bits, sizeof value);
    return value;
  }
  // The NUL-terminated text at the offset, within `end`.
  std::optional<QString> text(qsizetype offset, qsizetype end) const {
    if (!has(offset, 0) || end > bytes_.size()) return std::nullopt;
    const QByteArrayView rest = bytes_.sliced(offset, end - offset);
    const qsizetype nul = rest.indexOf('\0');
    if (nul < 0) return std::nullopt;
    return QString::fromUtf8(rest.first(nul));
  }
  // Does no check of its own: callers must have has() confirm the same offset and size first.
  QByteArrayView slice(qsizetype offset, qsizetype size) const { return bytes_.sliced(offset, size); }

 private:
  QByteArrayView bytes_;
};

// An expiry date of the file (seconds from 2001-01-01) as a time, clamped to the years a date
// string holds (0001 to 9999); none for a value that is no number of seconds at all (damage).
std::optional<QDateTime> expiryDate(double seconds) {
  if (!std::isfinite(seconds)) return std::nullopt;
  static const double earliest = double(
      QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch() - kReferenceDateOffset);
  static const double latest =
      double(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::utc()).toSecsSinceEpoch() -
             kReferenceDateOffset);
  // Clamping comes before the cast, because converting a double outside the range of qint64 is
  // undefined. Fractions of a second are dropped; 0 gives 2001-01-01T00:00:00Z.
  return QDateTime::fromSecsSinceEpoch(qint64(std::clamp(seconds, earliest, latest)) + kReferenceDateOffset,
                                       QTimeZone::utc());
}

std::optional<QVariantMap> cookie(const Reader& page, qsizetype start) {
  const std::optional<quint32> size = page.littleEndian32(start);
  if (!size || *size < kCookieHeaderSize || !page.has(start, *size)) return std::nullopt;
  // The text offsets count from the cookie's start, so they are read through a Reader that begins
  // there.
  const Reader cookie(page.slice(start, *size));
  const auto field = [&](qsizetype offsetAt) -> std::optional<QString> {
    const std::optional<quint32> offset = cookie.littleEndian32(offsetAt);
    if (!offset) return std::nullopt;
    return cookie.text(*offset, *size);
  };
  const std::optional<QString> domain = field(16), name = field(20), path = field(24), value = field(28);
  const std::optional<double> expiry = cookie.littleEndianDouble(40);
  const std::optional<QDateTime> expires = expiry ? expiryDate(*expiry) : std::nullopt;
  if (!domain || !name || !path || !value || !expires) return std::nullopt;
  return QVariantMap{{QStringLiteral("domain"), *domain},
                     {QStringLiteral("path"), *path},
                     {QStringLiteral("name"), *name},
                     {QStringLiteral("value"), *value},
                     {QStringLiteral("expires"), KCExtensions::ISO8601String(*expires)}};
}

}  // namespace

std::optional<QVariantList> cookieRecords(const QByteArray& bytes) {
  const Reader file(bytes);
  const std::optional<quint32> pages = file.bigEndian32(4);
  if (!bytes.startsWith("cook") || !pages) return std::nullopt;
  QVariantList records;
  // The first page follows the size table: with 2 pages it starts at 8 + 2 * 4 = 16. The count is
  // widened before multiplying so that a large one can't wrap at 32 bits.
  qsizetype pageStart = 8 + qsizetype(*pages) * 4;
  for (quint32 index = 0; index < *pages; ++index) {
    const std::optional<quint32> pageSize = file.bigEndian32(8 + qsizetype(index) * 4);
    if (!pageSize || !file.has(pageStart, *pageSize)) return std::nullopt;
    const Reader page(file.slice(pageStart, *pageSize));
    const std::optional<quint32> count = page.littleEndian32(4);
    // A page too short for its mark yields an empty optional, which compares unequal to the number
    // and is rejected too.
    if (page.bigEndian32(0) != 0x100u || !count) return std::nullopt;
    for (quint32 i = 0; i < *count; ++i) {
      const std::optional<quint32> offset = page.littleEndian32(8 + qsizetype(i) * 4);
      const std::optional<QVariantMap> record = offset ? cookie(page, *offset) : std::nullopt;
      if (!record) return std::nullopt;
      records << *record;
    }
    pageStart += *pageSize;
  }
  return records;
}

}  // namespace kc::SafariBinaryCookies

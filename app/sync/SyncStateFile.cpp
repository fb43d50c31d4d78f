#include "SyncStateFile.h"

#include <QDate>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace kc {
namespace {

constexpr char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n";
constexpr char kFooter[] = "</dict>\n</plist>\n";
constexpr char kRootKey[] = "\t<key>";
constexpr char kKeyEnd[] = "</key>\n";
constexpr char kEmptyRoot[] = "\t<dict/>\n";
constexpr char kRootOpen[] = "\t<dict>\n";
constexpr char kRootClose[] = "\t</dict>\n";
constexpr char kPathKey[] = "\t\t<key>";
constexpr char kDirectory[] = "\t\t<dict>\n\t\t\t<key>isDirectory</key>\n\t\t\t";
constexpr char kTrue[] = "<true/>";
constexpr char kFalse[] = "<false/>";
constexpr char kDate[] = "\n\t\t\t<key>modDate</key>\n\t\t\t<date>";
constexpr char kName[] = "</date>\n\t\t\t<key>name</key>\n\t\t\t<string>";
constexpr char kPath[] = "</string>\n\t\t\t<key>path</key>\n\t\t\t<string>";
constexpr char kSize[] = "</string>\n\t\t\t<key>size</key>\n\t\t\t<integer>";
constexpr char kEntryEnd[] = "</integer>\n\t\t</dict>\n";
// A side's closing line as it stands in the file: text values hold no '<', and a record's own
// closing line has one more tab before it.
constexpr char kRootEnd[] = "\n\t</dict>\n";
// A record's bytes without its texts: two one-character paths, an empty name, size 0.
constexpr qsizetype kShortestRecord =
    qsizetype(sizeof kPathKey + sizeof kKeyEnd + sizeof kDirectory + sizeof kTrue + sizeof kDate +
              sizeof kName + sizeof kPath + sizeof kSize + sizeof kEntryEnd - 9) +
    20 + 1 + 1 + 1;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
qint64 daysFromCivil(qint64 year, unsigned month, unsigned day) {
  year -= month <= 2;
  const qint64 era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = unsigned(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + qint64(dayOfEra) - 719468;
}

void civilFromDays(qint64 days, qint64& year, unsigned& month, unsigned& day) {
  days += 719468;
  const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = unsigned(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  year = qint64(yearOfEra) + era * 400 + (month <= 2);
}

// The file's bytes, gathered in a buffer of kChunkBytes and written to the device chunk by chunk:
// a state file holds tens of thousands of records, and appending piece by piece to a QByteArray
// cost more than the folder scans, as did the page faults of a buffer the size of the whole file.
class Writer {
 public:
  static constexpr qsizetype kChunkBytes = 256 * 1024;

  explicit Writer(QIODevice& device) : device_(device), out_(kChunkBytes, Qt::Uninitialized) {}

  template <size_t N>
  void literal(const char (&text)[N]) {
    std::memcpy(room(N - 1), text, N - 1);
  }
  // Text as XML character data: the three characters that could end or open markup are escaped.
  void escaped(const QString& text) {
    // Paths are mostly ASCII: those are copied as they are, without a UTF-8 copy first.
    const char16_t* utf16 = reinterpret_cast<const char16_t*>(text.constData());
    if (std::all_of(utf16, utf16 + text.size(), [](char16_t c) { return c < 0x80; })) {
      escaped(utf16, text.size());
    } else {
      const QByteArray utf8 = text.toUtf8();
      escaped(reinterpret_cast<const unsigned char*>(utf8.constData()), utf8.size());
    }
  }
  void number(quint64 value) {
    char digits[20];
    int count = 0;
    do {
      digits[count++] = char('0' + value % 10);
      value /= 10;
    } while (value != 0);
    char* at = room(count);
    for (int i = 0; i < count; ++i) at[i] = digits[count - 1 - i];
  }
  // "2023-11-14T22:13:20Z", the form property lists give dates in.
  void date(const QDateTime& date) {
    const qint64 seconds = date.toSecsSinceEpoch();
    const qint64 days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const qint64 inDay = seconds - days * 86400;
    qint64 year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    char text[48];
    if (year < 0 || year > 9999) {
      const int length =
          std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year),
                        month, day, int(inDay / 3600), int(inDay / 60 % 60), int(inDay % 60));
      std::memcpy(room(length), text, size_t(length));
      return;
    }
    std::memcpy(text, "0000-00-00T00:00:00Z", 20);
    const auto put = [&text](int at, unsigned value, int digits) {
      for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = char('0' + value % 10);
    };
    put(0, unsigned(year), 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, unsigned(inDay / 3600), 2);
    put(14, unsigned(inDay / 60 % 60), 2);
    put(17, unsigned(inDay % 60), 2);
    std::memcpy(room(20), text, 20);
  }
  // Writes what is gathered; false when a write to the device failed, now or earlier.
  bool finish() {
    flush();
    return !failed_;
  }

 private:
  template <typename Unit>
  void escaped(const Unit* text, qsizetype size) {
    char* at = room(5 * size);  // "&amp;" is the longest
    for (qsizetype i = 0; i < size; ++i) {
      const char c = char(text[i]);
      if (c == '&') {
        std::memcpy(at, "&amp;", 5);
        at += 5;
      } else if (c == '<') {
        std::memcpy(at, "&lt;", 4);
        at += 4;
      } else if (c == '>') {
        std::memcpy(at, "&gt;", 4);
        at += 4;
      } else {
        *at++ = c;
      }
    }
    used_ = at - out_.data();
  }
  // Makes room for n more bytes at the end and counts them as written.
  char* room(qsizetype n) {
    if (used_ + n > out_.size()) {
      flush();
      if (n > out_.size()) out_.resize(n);  // a text longer than a chunk
    }
    char* at = out_.data() + used_;
    used_ += n;
    return at;
  }
  void flush() {
    if (!failed_ && used_ > 0) failed_ = device_.write(out_.constData(), used_) != used_;
    used_ = 0;
  }

  QIODevice& device_;
  QByteArray out_;
  qsizetype used_ = 0;
  bool failed_ = false;
};

// The keys of a hash in order, each with its value.
template <typename Value>
std::vector<std::pair<const QString*, const Value*>> sortedItems(const QHash<QString, Value>& hash) {
  std::vector<std::pair<const QString*, const Value*>> items;
  items.reserve(size_t(hash.size()));
  for (auto it = hash.cbegin(); it != hash.cend(); ++it) items.emplace_back(&it.key(), &it.value());
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  return items;
}

using SideItems = std::vector<std::pair<const QString*, const SyncEntry*>>;

// The side's records in path order. `previous` is the side written before it, in order: the two
// sides of a root mostly hold the same paths, and looking those up costs less than a second sort.
SideItems orderedItems(const RootState& side, const SideItems& previous) {
  if (side.size() == qsizetype(previous.size())) {
    SideItems items;
    items.reserve(previous.size());
    for (const auto& [path, unused] : previous) {
      const auto it = side.constFind(*path);
      if (it == side.cend()) break;
      items.emplace_back(&it.key(), &it.value());
    }
    if (items.size() == previous.size()) return items;
  }
  return sortedItems(side);
}

// A cursor over the bytes that accepts only the layout written above.
class Reader {
 public:
  explicit Reader(const QByteArray& bytes) : at_(bytes.constData()), end_(at_ + bytes.size()) {}

  bool atEnd() const { return at_ == end_; }
  // The bytes from the cursor up to `literal`'s next occurrence, or to the end.
  qsizetype distanceTo(QByteArrayView literal) const {
    const qsizetype found = QByteArrayView(at_, end_ - at_).indexOf(literal);
    return found < 0 ? end_ - at_ : found;
  }
  bool take(const char* literal) {
    const size_t length = std::strlen(literal);
    if (size_t(end_ - at_) < length || std::memcmp(at_, literal, length) != 0) return false;
    at_ += length;
    return true;
  }
  // Raw text of the file as the text it stands for; nothing for an entity the writer does not make.
  static std::optional<QString> decoded(QByteArrayView raw) {
    if (!raw.contains('&')) return QString::fromUtf8(raw);
    QByteArray unescaped = raw.toByteArray();
    if (!unescape(unescaped)) return std::nullopt;
    return QString::fromUtf8(unescaped);
  }
  // The text up to the next '<', unescaped; the '<' stays.
  std::optional<QString> text() {
    const std::optional<QByteArrayView> raw = bytes();
    return raw ? decoded(*raw) : std::nullopt;
  }
  // The same, given as `same` when its bytes are `sameRaw`: a record's path repeats its key, and
  // sharing one string saves decoding it twice.
  std::optional<QString> text(QByteArrayView sameRaw, const QString& same) {
    const std::optional<QByteArrayView> raw = bytes();
    if (!raw) return std::nullopt;
    return *raw == sameRaw ? std::optional(same) : decoded(*raw);
  }
  // The bytes up to the next '<', as they are; the '<' stays.
  std::optional<QByteArrayView> bytes() {
    const char* stop = static_cast<const char*>(std::memchr(at_, '<', size_t(end_ - at_)));
    if (!stop) return std::nullopt;
    const QByteArrayView raw(at_, stop - at_);
    at_ = stop;
    return raw;
  }

 private:
  // Undoes appendEscaped(); false for an entity it does not make.
  static bool unescape(QByteArray& raw) {
    QByteArray plain;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        plain.append(raw[i]);
        continue;
      }
      const QByteArrayView rest = QByteArrayView(raw).sliced(i);
      if (rest.startsWith("&amp;")) {
        plain.append('&');
        i += 4;
      } else if (rest.startsWith("&lt;")) {
        plain.append('<');
        i += 3;
      } else if (rest.startsWith("&gt;")) {
        plain.append('>');
        i += 3;
      } else {
        return false;
      }
    }
    raw = plain;
    return true;
  }

  const char* at_;
  const char* end_;
};

// The number of `count` decimal digits at `text`; nothing when one is not a digit.
std::optional<unsigned> digits(const char* text, int count) {
  unsigned value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + unsigned(text[i] - '0');
  }
  return value;
}

std::optional<QDateTime> parseDate(QByteArrayView text) {
  // yyyy-MM-ddTHH:mm:ssZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    return std::nullopt;
  const char* at = text.data();
  const std::optional<unsigned> year = digits(at, 4), month = digits(at + 5, 2), day = digits(at + 8, 2),
                                hour = digits(at + 11, 2), minute = digits(at + 14, 2),
                                second = digits(at + 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59 ||
      !QDate::isValid(int(*year), int(*month), int(*day)))
    return std::nullopt;
  const qint64 days = daysFromCivil(*year, *month, *day);
  return QDateTime::fromSecsSinceEpoch(days * 86400 + *hour * 3600 + *minute * 60 + *second, Qt::UTC);
}

// The record of the path whose key reads `rawKey` in the file.
std::optional<SyncEntry> readEntry(Reader& in, QByteArrayView rawKey, const QString& key) {
  SyncEntry entry;
  if (!in.take(kDirectory)) return std::nullopt;
  if (in.take(kTrue))
    entry.isDirectory = true;
  else if (!in.take(kFalse))
    return std::nullopt;
  if (!in.take(kDate)) return std::nullopt;
  const std::optional<QByteArrayView> date = in.bytes();
  const std::optional<QDateTime> modDate = date ? parseDate(*date) : std::nullopt;
  if (!modDate || !in.take(kName)) return std::nullopt;
  entry.modDate = *modDate;
  std::optional<QString> name = in.text();
  if (!name || !in.take(kPath)) return std::nullopt;
  entry.name = *name;
  std::optional<QString> path = in.text(rawKey, key);
  if (!path || !in.take(kSize)) return std::nullopt;
  entry.path = *path;
  const std::optional<QByteArrayView> size = in.bytes();
  bool ok = false;
  if (size) entry.size = size->toULongLong(&ok);
  if (!ok || !in.take(kEntryEnd)) return std::nullopt;
  return entry;
}

}  // namespace

bool writeStateFile(const StateRoots& roots, QIODevice& device) {
  Writer out(device);
  out.literal(kHeader);
  SideItems previous;
  for (const auto& [rootKey, side] : sortedItems(roots)) {
    out.literal(kRootKey);
    out.escaped(*rootKey);
    out.literal(kKeyEnd);
    if (side->isEmpty()) {
      out.literal(kEmptyRoot);
      continue;
    }
    out.literal(kRootOpen);
    previous = orderedItems(*side, previous);
    for (const auto& [path, entry] : previous) {
      out.literal(kPathKey);
      out.escaped(*path);
      out.literal(kKeyEnd);
      out.literal(kDirectory);
      if (entry->isDirectory)
        out.literal(kTrue);
      else
        out.literal(kFalse);
      out.literal(kDate);
      out.date(entry->modDate);
      out.literal(kName);
      out.escaped(entry->name);
      out.literal(kPath);
      out.escaped(entry->path);
      out.literal(kSize);
      out.number(entry->size);
      out.literal(kEntryEnd);
    }
    out.literal(kRootClose);
  }
  out.literal(kFooter);
  return out.finish();
}

std::optional<StateRoots> readStateFile(const QByteArray& bytes) {
  Reader in(bytes);
  if (!in.take(kHeader)) return std::nullopt;
  StateRoots roots;
  while (in.take(kRootKey)) {
    const std::optional<QString> rootKey = in.text();
    if (!rootKey || !in.take(kKeyEnd)) return std::nullopt;
    RootState& side = roots[*rootKey];
    if (in.take(kEmptyRoot)) continue;
    if (!in.take(kRootOpen)) return std::nullopt;
    // Every record takes at least kShortestRecord bytes: sized up front, the hash never grows.
    side.reserve(in.distanceTo(kRootEnd) / kShortestRecord + 1);
    while (in.take(kPathKey)) {
      const std::optional<QByteArrayView> rawPath = in.bytes();
      const std::optional<QString> path = rawPath ? Reader::decoded(*rawPath) : std::nullopt;
      if (!path || !in.take(kKeyEnd)) return std::nullopt;
      std::optional<SyncEntry> entry = readEntry(in, *rawPath, *path);
      if (!entry) return std::nullopt;
      side.insert(*path, std::move(*entry));
    }
    if (!in.take(kRootClose)) return std::nullopt;
  }
  if (!in.take(kFooter) || !in.atEnd()) return std::nullopt;
  return roots;
}

}  // namespace kc

#include "SyncStateFile.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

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

// Text as XML character data: the three characters that could end or open markup are escaped.
void appendEscaped(QByteArray& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  qsizetype from = 0;
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char* entity = utf8[i] == '&'   ? "&amp;"
                         : utf8[i] == '<' ? "&lt;"
                         : utf8[i] == '>' ? "&gt;"
                                          : nullptr;
    if (!entity) continue;
    out.append(utf8.constData() + from, i - from).append(entity);
    from = i + 1;
  }
  out.append(utf8.constData() + from, utf8.size() - from);
}

// "2023-11-14T22:13:20Z", the form property lists give dates in.
QByteArray dateText(const QDateTime& date) {
  const qint64 seconds = date.toSecsSinceEpoch();
  const qint64 days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const qint64 inDay = seconds - days * 86400;
  const QDate day = QDate(1970, 1, 1).addDays(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(),
                int(inDay / 3600), int(inDay / 60 % 60), int(inDay % 60));
  return text;
}

// A cursor over the bytes that accepts only the layout written above.
class Reader {
 public:
  explicit Reader(const QByteArray& bytes) : at_(bytes.constData()), end_(at_ + bytes.size()) {}

  bool atEnd() const { return at_ == end_; }
  bool take(const char* literal) {
    const size_t length = std::strlen(literal);
    if (size_t(end_ - at_) < length || std::memcmp(at_, literal, length) != 0) return false;
    at_ += length;
    return true;
  }
  // The text up to the next '<', unescaped; the '<' stays.
  std::optional<QString> text() {
    const char* stop = static_cast<const char*>(std::memchr(at_, '<', size_t(end_ - at_)));
    if (!stop) return std::nullopt;
    QByteArray raw(at_, stop - at_);
    at_ = stop;
    if (raw.contains('&') && !unescape(raw)) return std::nullopt;
    return QString::fromUtf8(raw);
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

std::optional<QDateTime> parseDate(const QString& text) {
  // yyyy-MM-ddTHH:mm:ssZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    return std::nullopt;
  bool ok[6];
  const int year = QStringView(text).mid(0, 4).toInt(&ok[0]);
  const int month = QStringView(text).mid(5, 2).toInt(&ok[1]);
  const int day = QStringView(text).mid(8, 2).toInt(&ok[2]);
  const int hour = QStringView(text).mid(11, 2).toInt(&ok[3]);
  const int minute = QStringView(text).mid(14, 2).toInt(&ok[4]);
  const int second = QStringView(text).mid(17, 2).toInt(&ok[5]);
  const QDate date(year, month, day);
  if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || !date.isValid() ||
      !QTime::isValid(hour, minute, second))
    return std::nullopt;
  const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
  return QDateTime::fromSecsSinceEpoch(days * 86400 + hour * 3600 + minute * 60 + second, Qt::UTC);
}

std::optional<SyncEntry> readEntry(Reader& in) {
  SyncEntry entry;
  if (!in.take(kDirectory)) return std::nullopt;
  if (in.take(kTrue))
    entry.isDirectory = true;
  else if (!in.take(kFalse))
    return std::nullopt;
  if (!in.take(kDate)) return std::nullopt;
  std::optional<QString> date = in.text();
  std::optional<QDateTime> modDate = date ? parseDate(*date) : std::nullopt;
  if (!modDate || !in.take(kName)) return std::nullopt;
  entry.modDate = *modDate;
  std::optional<QString> name = in.text();
  if (!name || !in.take(kPath)) return std::nullopt;
  entry.name = *name;
  std::optional<QString> path = in.text();
  if (!path || !in.take(kSize)) return std::nullopt;
  entry.path = *path;
  std::optional<QString> size = in.text();
  bool ok = false;
  if (size) entry.size = size->toULongLong(&ok);
  if (!ok || !in.take(kEntryEnd)) return std::nullopt;
  return entry;
}

}  // namespace

QByteArray stateFileBytes(const StateRoots& roots) {
  const qsizetype paths = std::accumulate(roots.cbegin(), roots.cend(), qsizetype(0),
                                          [](qsizetype n, const RootState& side) { return n + side.size(); });
  QByteArray out;
  out.reserve(1024 + 400 * paths);
  out.append(kHeader);
  QStringList rootKeys = roots.keys();
  rootKeys.sort();
  for (const QString& rootKey : rootKeys) {
    out.append(kRootKey);
    appendEscaped(out, rootKey);
    out.append(kKeyEnd);
    const RootState& side = roots[rootKey];
    if (side.isEmpty()) {
      out.append(kEmptyRoot);
      continue;
    }
    out.append(kRootOpen);
    QStringList sidePaths = side.keys();
    sidePaths.sort();
    for (const QString& path : sidePaths) {
      const SyncEntry& entry = side[path];
      out.append(kPathKey);
      appendEscaped(out, path);
      out.append(kKeyEnd).append(kDirectory).append(entry.isDirectory ? kTrue : kFalse);
      out.append(kDate).append(dateText(entry.modDate)).append(kName);
      appendEscaped(out, entry.name);
      out.append(kPath);
      appendEscaped(out, entry.path);
      out.append(kSize).append(QByteArray::number(entry.size)).append(kEntryEnd);
    }
    out.append(kRootClose);
  }
  out.append(kFooter);
  return out;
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
    while (in.take(kPathKey)) {
      const std::optional<QString> path = in.text();
      if (!path || !in.take(kKeyEnd)) return std::nullopt;
      std::optional<SyncEntry> entry = readEntry(in);
      if (!entry) return std::nullopt;
      side.insert(*path, std::move(*entry));
    }
    if (!in.take(kRootClose)) return std::nullopt;
  }
  if (!in.take(kFooter) || !in.atEnd()) return std::nullopt;
  return roots;
}

}  // namespace kc

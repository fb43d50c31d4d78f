#include "SyncState.h"

#include <QSaveFile>
#include <numeric>

#include "Plist.h"
#include "SyncError.h"

namespace kc {

SyncState SyncState::load(const QString& filePath) {
  SyncState state;
  const QVariant top = Plist::readFile(filePath);
  if (top.typeId() != QMetaType::QVariantMap) return state;
  const QVariantMap roots = top.toMap();
  for (auto root = roots.cbegin(); root != roots.cend(); ++root) {
    if (root.value().typeId() != QMetaType::QVariantMap) continue;
    RootState side;
    const QVariantMap records = root.value().toMap();
    for (auto record = records.cbegin(); record != records.cend(); ++record) {
      if (record.value().typeId() != QMetaType::QVariantMap) continue;
      if (auto entry = SyncEntry::fromVariantMap(record.value().toMap())) side.insert(record.key(), *entry);
    }
    state.roots_.insert(root.key(), side);
  }
  return state;
}

namespace {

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

void appendKey(QByteArray& out, const char* indent, const QString& key) {
  out.append(indent).append("<key>");
  appendEscaped(out, key);
  out.append("</key>\n");
}

void appendEntry(QByteArray& out, const SyncEntry& entry) {
  out.append("\t\t<dict>\n\t\t\t<key>isDirectory</key>\n\t\t\t")
      .append(entry.isDirectory ? "<true/>" : "<false/>");
  out.append("\n\t\t\t<key>modDate</key>\n\t\t\t<date>")
      .append(entry.modDate.toUTC().toString(Qt::ISODate).toLatin1())
      .append("</date>\n\t\t\t<key>name</key>\n\t\t\t<string>");
  appendEscaped(out, entry.name);
  out.append("</string>\n\t\t\t<key>path</key>\n\t\t\t<string>");
  appendEscaped(out, entry.path);
  out.append("</string>\n\t\t\t<key>size</key>\n\t\t\t<integer>")
      .append(QByteArray::number(entry.size))
      .append("</integer>\n\t\t</dict>\n");
}

}  // namespace

// The XML property list is written here rather than through a generic tree of values: a state of
// ten thousand paths is written at the end of every run, and building the tree first cost several
// times the writing. Keys go in sorted order so that equal states give equal files.
std::optional<Error> SyncState::save(const QString& filePath) const {
  QByteArray out;
  out.reserve(1024 +
              400 * std::accumulate(roots_.cbegin(), roots_.cend(), qsizetype(0),
                                    [](qsizetype n, const RootState& side) { return n + side.size(); }));
  out.append(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n");
  QStringList rootKeys = roots_.keys();
  rootKeys.sort();
  for (const QString& rootKey : rootKeys) {
    appendKey(out, "\t", rootKey);
    const RootState& side = roots_[rootKey];
    if (side.isEmpty()) {
      out.append("\t<dict/>\n");
      continue;
    }
    out.append("\t<dict>\n");
    QStringList paths = side.keys();
    paths.sort();
    for (const QString& path : paths) {
      appendKey(out, "\t\t", path);
      appendEntry(out, side[path]);
    }
    out.append("\t</dict>\n");
  }
  out.append("</dict>\n</plist>\n");

  QSaveFile file(filePath);
  if (file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.commit()) return std::nullopt;
  return Error{SyncDomain::kSync, SyncCode::kStateWriteFailed,
               QStringLiteral("Could not write the sync state to %1").arg(filePath)};
}

void SyncState::record(const QString& localKey, const QString& cloudKey, const QString& path,
                       const SyncEntry& local, const SyncEntry& cloud) {
  roots_[localKey].insert(path, local);
  roots_[cloudKey].insert(path, cloud);
}

void SyncState::drop(const QString& localKey, const QString& cloudKey, const QString& path) {
  roots_[localKey].remove(path);
  roots_[cloudKey].remove(path);
}

namespace {

RootState byPath(const QList<SyncEntry>& entries) {
  RootState state;
  for (const SyncEntry& entry : entries) state.insert(entry.path, entry);
  return state;
}

}  // namespace

PrunedRoot pruneRoot(const std::optional<RootState>& oldLocal, const std::optional<RootState>& oldCloud,
                     const QList<SyncEntry>& localEntries, const QList<SyncEntry>& cloudEntries) {
  const RootState local = oldLocal ? *oldLocal : byPath(localEntries);
  const RootState cloud = oldCloud ? *oldCloud : byPath(cloudEntries);
  PrunedRoot pruned;
  auto keep = [&](const QString& path) {
    if (auto it = local.constFind(path); it != local.cend()) pruned.local.insert(path, *it);
    if (auto it = cloud.constFind(path); it != cloud.cend()) pruned.cloud.insert(path, *it);
  };
  for (const SyncEntry& entry : localEntries) keep(entry.path);
  for (const SyncEntry& entry : cloudEntries) keep(entry.path);
  return pruned;
}

}  // namespace kc

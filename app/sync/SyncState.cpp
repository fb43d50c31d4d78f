#include "SyncState.h"

#include <QFile>
#include <QSaveFile>

#include "Plist.h"
#include "SyncError.h"
#include "SyncStateFile.h"

namespace kc {

SyncState SyncState::load(const QString& filePath) {
  SyncState state;
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return state;
  if (std::optional<StateRoots> roots = readStateFile(file.readAll())) {
    state.roots_ = std::move(*roots);
    return state;
  }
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

std::optional<Error> SyncState::save(const QString& filePath) const {
  const QByteArray out = stateFileBytes(roots_);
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
  pruned.local.reserve(local.size());
  pruned.cloud.reserve(cloud.size());
  auto keep = [&](const QString& path) {
    if (auto it = local.constFind(path); it != local.cend()) pruned.local.insert(path, *it);
    if (auto it = cloud.constFind(path); it != cloud.cend()) pruned.cloud.insert(path, *it);
  };
  for (const SyncEntry& entry : localEntries) keep(entry.path);
  for (const SyncEntry& entry : cloudEntries) keep(entry.path);
  return pruned;
}

}  // namespace kc

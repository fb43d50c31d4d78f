/*
 * Keeps the recorded sides in memory between reading them from the state file and writing them
 * back whole. The unsaved flag starts true, is cleared by a successful read and is raised again by
 * edits that change a record. Sides are implicitly shared hashes, so the edits look before they
 * write: an untouched side stays shared with its copies, and that is how setRoot() recognises it.
 */
#include "SyncState.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "Paths.h"
#include "Plist.h"
#include "SyncError.h"
#include "SyncStateFile.h"

namespace kc {

SyncState SyncState::load(const QString& filePath) { return read(filePath).value_or(SyncState()); }

std::optional<SyncState> SyncState::read(const QString& filePath) {
  SyncState state;
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // This reader takes only the exact layout save() writes; a property list laid out otherwise
  // falls through to the general parser below.
  if (std::optional<StateRoots> roots = readStateFile(file.readAll())) {
    state.roots_ = std::move(*roots);
    state.unsaved_ = false;
    return state;
  }
  const QVariant top = Plist::readFile(filePath);
  if (top.typeId() != QMetaType::QVariantMap) return std::nullopt;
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
  state.unsaved_ = false;
  return state;
}

std::optional<Error> SyncState::save(const QString& filePath) const {
  // Every synced path, its size and date: the user's own, whatever the umask.
  QSaveFile file(filePath);
  // The chain stops at the first failure, so commit() replaces the old file only after a full
  // write. The mode is set while the new file is still empty, before it holds a single path.
  if (Paths::ensurePrivateDirectory(QFileInfo(filePath).absolutePath(), geteuid()) &&
      file.open(QIODevice::WriteOnly) && fchmod(file.handle(), 0600) == 0 && writeStateFile(roots_, file) &&
      file.commit())
    return std::nullopt;
  return Error{SyncDomain::kSync, SyncCode::kStateWriteFailed,
               QStringLiteral("Could not write the sync state to %1").arg(filePath)};
}

void SyncState::setRoot(const QString& rootKey, const RootState& state) {
  // Compares the shared data, not the contents: an equal side built separately still counts as a
  // change. An empty side under a new key is stored too.
  if (const auto it = roots_.constFind(rootKey); it != roots_.cend() && it->isSharedWith(state)) return;
  roots_.insert(rootKey, state);
  unsaved_ = true;
}

void SyncState::record(const QString& localKey, const QString& cloudKey, const QString& path,
                       const SyncEntry& local, const SyncEntry& cloud) {
  // Unlike ||, |= always evaluates its right side, so the cloud side is recorded even when the
  // flag is already set.
  unsaved_ |= recordPath(roots_[localKey], path, local);
  unsaved_ |= recordPath(roots_[cloudKey], path, cloud);
}

bool recordPath(RootState& side, const QString& path, const SyncEntry& entry) {
  // constFind() does not detach a shared hash, while insert() does.
  if (const auto it = side.constFind(path); it != side.cend() && isStoredAs(*it, entry)) return false;
  side.insert(path, entry);
  return true;
}

void SyncState::drop(const QString& localKey, const QString& cloudKey, const QString& path) {
  unsaved_ |= roots_[localKey].remove(path);
  unsaved_ |= roots_[cloudKey].remove(path);
}

namespace {

RootState byPath(const QList<SyncEntry>& entries) {
  RootState state;
  state.reserve(entries.size());
  for (const SyncEntry& entry : entries) state.insert(entry.path, entry);
  return state;
}

}  // namespace

RootSides startingSides(const std::optional<RootState>& oldLocal, const std::optional<RootState>& oldCloud,
                        const QList<SyncEntry>& localEntries, const QList<SyncEntry>& cloudEntries) {
  // A side recorded as empty is not a missing one: it stays empty, and its listing is not used.
  return {oldLocal ? *oldLocal : byPath(localEntries), oldCloud ? *oldCloud : byPath(cloudEntries)};
}

}  // namespace kc

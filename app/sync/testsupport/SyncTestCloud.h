// The cloud side of the sync fixture: an account logged in, with the backend registered that
// Storage::storage() makes, and the two looks at the cloud that the storage interface does not
// give: its trash and whether a file was stored again.
//
// FakeServiceSyncCloud answers them from the fake service's account model, for the real backends;
// MemorySyncCloud (MemorySyncCloud.h) from the in-memory backend.
//
// Thread safety: as the account behind it; the looks are made between runs.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "AccountModel.h"
#include "Alerts.h"

namespace kc::testing {

class SyncTestCloud {
 public:
  virtual ~SyncTestCloud() = default;
  virtual ScriptedAlerts& alerts() = 0;
  // The names of the items in the cloud trash, sorted.
  virtual QStringList trashNames() = 0;
  // What identifies the bytes stored for the cloud file at the path: a new upload changes it.
  virtual std::optional<quint64> storedVersion(const QString& path) = 0;
};

class FakeServiceSyncCloud : public SyncTestCloud {
 public:
  virtual fakecloud::AccountModel& model() = 0;

  QStringList trashNames() override {
    QStringList names;
    for (const fakecloud::BinEntry& bin : model().Bin())
      names.append(QString::fromStdU16String(bin.entry.name));
    names.sort();
    return names;
  }
  std::optional<quint64> storedVersion(const QString& path) override {
    if (const std::optional<fakecloud::Entry> found = model().FindPath(path.toStdU16String()))
      return found->storageFileNo;
    return std::nullopt;
  }
};

}  // namespace kc::testing

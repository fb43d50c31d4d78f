// The storage backend of accounts whose storage type is 1: the cloud reached through the client
// API library, which runs the transfer engine in this process. The engine knows items by 64-bit
// file numbers and lists folders 50 entries a page; this backend turns cloud paths into numbers
// by walking from the root folder on every operation (nothing is cached between calls) and makes
// every call under the rule of OrvantaCall.h. Errors: "ORVANTA" with the engine's result, -9999
// for a path that names no item, "SERVER" when the storage ticket could not be renewed.
//
// Path resolution matches each name exactly first and, when no entry of the folder has that
// name, in Unicode normal form C, so a name typed in decomposed form still finds the item stored
// composed. Names the backend creates or renames are sent in normal form C.
//
// The session (login token, account code, ticket, server list, root folder number) lives in
// Server; login() starts the engine and stores the root folder number, logout() waits (within
// a bound) for a running folder sync or settings backup, then stops the engine.
//
// Thread safety: as for every Storage, an object runs one operation at a time; cancel() may come
// from any thread. The library lets one call through at a time, so operations of several objects
// queue there. login() and logout() must not run at the same time as each other.
#pragma once

#include <QDateTime>
#include <atomic>
#include <chrono>
#include <optional>

#include "Storage.h"

struct UDM_FILEINFO_ITEM_NEW;
struct UDM_FILEINFO_ITEM_DEL;

namespace kc {

class OrvantaStorage : public Storage {
 public:
  static constexpr int kPageLimit = 50;
  // How long the logout waits for a folder sync or settings backup to finish, and how often it
  // looks.
  static constexpr std::chrono::milliseconds kLogoutWaitLimit{60000};
  static constexpr std::chrono::milliseconds kLogoutPollInterval{500};

  // The factory's entry for storage type 1.
  static StorageBackend backend();
  // Starts the engine and negotiates with the session's ticket and servers; stores the root
  // folder number. -932 renews the ticket once. The error, or nothing.
  static std::optional<Error> login();
  // Waits (at most the wait limit, then logs and goes on) until no folder sync and no settings
  // backup runs, then ends the engine's session and stops it. The session is ended with the
  // ticket it was opened with, even when calls have renewed the account's ticket since. The root
  // folder number is cleared unless a -932 ticket renewal failed. The error, or nothing.
  static std::optional<Error> logout();
  // Tests shorten the logout's wait limit; a zero duration restores the default.
  static void setLogoutWaitLimit(std::chrono::milliseconds limit);

  OrvantaStorage() = default;

  // Sets cancelFlag (the transfers look at it between chunks); logs only the first time.
  void cancel() override;

  // Shreds every trash item deleted more than ageSeconds ago ("$thumb" siblings are items of
  // their own here). Stops with the listing's error; afterwards error() tells the last shred's
  // outcome only.
  void trashExpirationDelete(double ageSeconds) override;

  // The item's file number (the root folder's for "/"). Leaves the failure in error() without
  // clearing it first. `resolvedPath`, when given, receives the path spelled with the names the
  // folders actually hold.
  std::optional<quint64> fileNumberFromPath(const QString& path, QString* resolvedPath = nullptr);

 protected:
  QString errorDomain() const override;
  QList<CloudEntry> _getList(const QString& path) override;
  QList<CloudEntry> _getTrashList() override;
  void _mkdir(const QString& path, const QDateTime& modDate) override;
  void _remove(const QString& path, bool shred) override;
  void _rename(const QString& path, const QString& newName) override;
  void _move(const QString& path, const QString& dstCloudParentPath) override;
  void _restore(const QString& path, std::optional<quint64> fileNumber) override;
  void _shred(const QString& path, std::optional<quint64> fileNumber) override;
  void _shredAll() override;
  StorageInfo _getStorageInfo() override;

 private:
  // Resolves the path for an operation; on failure logs the resolution line.
  std::optional<quint64> resolveForOperation(const QString& path, QString* resolvedPath = nullptr);
  // The trash item whose former path is `path`, its newest deletion; -9999 in error() when none.
  std::optional<quint64> newestTrashNumber(const QString& path);

  std::atomic<bool> cancelled_{false};
};

}  // namespace kc

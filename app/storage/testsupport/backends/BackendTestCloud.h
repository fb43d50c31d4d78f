// One fake service behind either storage backend, for tests that run the same cases through both:
// the engine's storage (type 1: the real client API library and engine, logged in) or the
// scripted HTTP storage (type 2: the real kcsmv library running the bundle's protocol scripts),
// both serving the fake's one account model. Both backends are registered; the account's storage
// type picks the one Storage::storage() makes.
//
// Builds on OrvantaTestCloud, so tests using it take the CTest resource lock "engine_port". The
// engine keeps the listings it fetched: a test seeds the model before its first storage call.
#pragma once

#include <gtest/gtest.h>

#include <QFile>

#include "FileCipher.h"
#include "FileManagerUtil.h"
#include "MorvaneStorage.h"
#include "OrvantaTestCloud.h"

namespace kc::testing {

class BackendTestCloud {
 public:
  explicit BackendTestCloud(qint64 storageType) : storageType_(storageType) {
    Storage::registerBackend(MorvaneStorage::kStorageType, MorvaneStorage::backend());
    cloud_.cloud().Account().Handler().UpdateProfile(
        [storageType](fakecloud::AccountProfile& profile) { profile.storageType = int(storageType); });
    Server& server = OrvantaTestCloud::server();
    EXPECT_EQ(server.getStorageTicket(), std::nullopt);
    EXPECT_EQ(server.getStorageServerInfo(), std::nullopt);
    EXPECT_EQ(server.getContractInfo(), std::nullopt);
    EXPECT_EQ(server.storageType(), storageType);
    EXPECT_EQ(Storage::login(), std::nullopt);
  }

  qint64 storageType() const { return storageType_; }
  OrvantaTestCloud& cloud() { return cloud_; }
  fakecloud::AccountModel& model() { return cloud_.model(); }

  // A cloud file at the path holding the plaintext as the client stores it, in folders made
  // where missing; `modifyTime` in seconds since 1970.
  void seed(const QString& path, const QByteArray& plain, uint32_t modifyTime = 1600000000) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const uint64_t folder = model().MakePath(path.left(slash).toStdU16String()).entry.fileNo;
    const fakecloud::Entry file =
        model().SeedFile(folder, path.mid(slash + 1).toStdU16String(), encrypt(plain).toStdString());
    model().SetModifyTime(file.fileNo, modifyTime);
  }
  std::optional<fakecloud::Entry> at(const QString& path) { return model().FindPath(path.toStdU16String()); }
  // The names in the folder, folders marked with a trailing "/".
  QStringList names(const QString& folder) {
    QStringList found;
    if (const std::optional<fakecloud::Entry> entry = at(folder))
      for (const fakecloud::Entry& child : model().Children(entry->fileNo))
        found.append(QString::fromStdU16String(child.name) + (child.IsFolder() ? "/" : ""));
    return found;
  }
  // The former paths of the trash's items.
  QStringList trashPaths() {
    QStringList paths;
    for (const fakecloud::BinEntry& entry : model().Bin())
      paths.append(QString::fromStdU16String(entry.fullPath));
    return paths;
  }

 private:
  static QByteArray encrypt(const QByteArray& plain) {
    const QString in = Util::temporaryFile(), out = Util::temporaryFile();
    QFile plainFile(in);
    EXPECT_TRUE(plainFile.open(QIODevice::WriteOnly) && plainFile.write(plain) == plain.size());
    plainFile.close();
    const std::optional<QByteArray> key = Storage::fileKey();
    EXPECT_TRUE(key);
    EXPECT_EQ(FileCipher::cryptFile(FileCipher::kEncrypt, key.value_or(QByteArray()), in, out), 0);
    QFile cipherFile(out);
    const QByteArray cipher = cipherFile.open(QIODevice::ReadOnly) ? cipherFile.readAll() : QByteArray();
    QFile::remove(in);
    QFile::remove(out);
    return cipher;
  }

  OrvantaTestCloud cloud_;
  const qint64 storageType_;
};

}  // namespace kc::testing

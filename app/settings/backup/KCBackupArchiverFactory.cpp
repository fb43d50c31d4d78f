#include "backup/KCBackupArchiverFactory.h"

#include <QMap>
#include <QString>
#include <functional>

#include "backup/KCBrowserBackupArchiver.h"
#include "backup/KCMailerBackupArchiver.h"
#include "backup/KCiTunesBackupArchiver.h"

namespace kc {
namespace {

using Maker = std::function<std::unique_ptr<KCBackupArchiver>()>;

template <typename T>
Maker maker() {
  return [] { return std::make_unique<T>(); };
}

const QMap<int, QString>& classNameTable() {
  static const QMap<int, QString> table{
      {KCSettingTypeBrowser, QStringLiteral("KCBrowserBackupArchiver")},
      {KCSettingTypeMail, QStringLiteral("KCMailerBackupArchiver")},
      {KCSettingTypeiTunes, QStringLiteral("KCiTunesBackupArchiver")},
  };
  return table;
}

const QMap<QString, Maker>& classesByName() {
  static const QMap<QString, Maker> classes{
      {QStringLiteral("KCBrowserBackupArchiver"), maker<KCBrowserBackupArchiver>()},
      {QStringLiteral("KCMailerBackupArchiver"), maker<KCMailerBackupArchiver>()},
      {QStringLiteral("KCiTunesBackupArchiver"), maker<KCiTunesBackupArchiver>()},
  };
  return classes;
}

}  // namespace

std::unique_ptr<KCBackupArchiver> KCBackupArchiverFactory::archiverForSettingType(KCSettingType type) {
  const Maker make = classesByName().value(classNameTable().value(type));
  return make ? make() : nullptr;
}

std::unique_ptr<KCBackupArchiver> KCBackupArchiverFactory::browserArchiverForBrowserTypes(int browserType) {
  std::unique_ptr<KCBackupArchiver> archiver = archiverForSettingType(KCSettingTypeBrowser);
  archiver->context().setBrowserType(browserType);
  return archiver;
}

std::unique_ptr<KCBackupArchiver> KCBackupArchiverFactory::mailerArchiverForMailerTypes(int mailerType) {
  std::unique_ptr<KCBackupArchiver> archiver = archiverForSettingType(KCSettingTypeMail);
  archiver->context().setMailerType(mailerType);
  return archiver;
}

}  // namespace kc

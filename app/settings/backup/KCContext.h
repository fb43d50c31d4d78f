// The record of one settings item: its setting type, the browser or mailer it belongs to, the
// time stamp and automatic flag of its run, the producing application's name and version, its
// attribute flags, and how its processing ended.
//
// A backup worker makes a fresh context and fills it; on the restore side a context is rebuilt
// from an item folder name, "{yyyyMMddHHmmss}_{a|m}_{attributes}_{app name}_{app version}". A
// name that does not split into exactly those five fields still gives a context, with its text,
// isRestore set and the defaults; the caller sets the setting type from where the item was listed.
//
// Thread safety: a plain value holder without locks; use it from one thread at a time.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "backup/KCAttributes.h"
#include "core/KCSettingType.h"

namespace kc {

class KCRun;

class KCContext {
 public:
  // A backup-side context: no type, no run (manual, no process date), empty application name and
  // version, all-zero attributes.
  KCContext();
  // A restore-side context parsed from an item folder name.
  static KCContext contextWithString(const QString& string);

  // The item folder name the context was parsed from; null for a backup-side context.
  const QString& string() const { return string_; }
  KCResultType resultType() const { return resultType_; }
  KCSettingType settingType() const { return settingType_; }
  void setSettingType(KCSettingType type) { settingType_ = type; }
  bool autoFlag() const { return autoFlag_; }
  const QDateTime& processDate() const { return processDate_; }
  // Takes the automatic flag and process date of the run that makes the item.
  void setRun(const KCRun& run);
  bool isRestore() const { return isRestore_; }
  int mailerType() const { return mailerType_; }
  void setMailerType(int type) { mailerType_ = type; }
  int browserType() const { return browserType_; }
  void setBrowserType(int type) { browserType_ = type; }
  // kKCInfoKeyAppName and kKCInfoKeyAppVersion.
  const QVariantMap& info() const { return info_; }
  void setInfo(const QVariantMap& info) { info_ = info; }
  QString appName() const;
  QString appVersion() const;
  const QString& errorString() const { return errorString_; }
  void setErrorString(const QString& text) { errorString_ = text; }
  void setError(const QString& text) { errorString_ = text; }
  // Unset when a parsed name held malformed attributes.
  const std::optional<KCAttributes>& attributes() const { return attributes_; }
  void setAttributes(const KCAttributes& attributes) { attributes_ = attributes; }

  void succeed() { resultType_ = KCResultTypeSuccess; }
  void fail() { resultType_ = KCResultTypeFailure; }

  // The folder key, and " : {app name}" when the name is not empty (log lines).
  QString description() const;

 private:
  QString string_;
  KCResultType resultType_ = KCResultTypeNone;
  KCSettingType settingType_ = KCSettingTypeNone;
  bool autoFlag_ = false;
  QDateTime processDate_;
  bool isRestore_ = false;
  int mailerType_ = -1;
  int browserType_ = -1;
  QVariantMap info_;
  QString errorString_;
  std::optional<KCAttributes> attributes_;
};

}  // namespace kc

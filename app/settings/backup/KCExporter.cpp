/*
 * Runs an export from start to end on the calling thread. exportItem() hands writeItem() to
 * perform(), and writeItem() gets the object from the subclass, writes export.json, then lets
 * backup() and the report writer add their files. The steps share basePath_, which
 * writeExportFile() sets, and run_, which supplies the folder, the date and the stop flag.
 * Outcomes end in the context through recordOutcome().
 */
#include "backup/KCExporter.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

#include "AppLog.h"
#include "Dispatch.h"
#include "FileAttributeSource.h"
#include "Paths.h"
#include "adapters/KCException.h"
#include "adapters/KCObjectExtensions.h"
#include "backup/KCHTMLWriter.h"
#include "backup/KCHTMLWriterFactory.h"
#include "backup/KCZipArchiver.h"
#include "core/KCConstants.h"
#include "core/KCError.h"
#include "core/KCManager.h"

namespace kc {
namespace {

Error fileSystemError(int code, const QString& detail, const QString& path) {
  return Error{FileAttributeSource::kErrorDomain, code, QStringLiteral("%1: %2").arg(detail, path)};
}

// What a run's log line tells of the object: its members and how many elements each holds. The
// payloads themselves stay out of the log; several carry passwords.
QString summaryOfObject(const QVariantMap& json) {
  // The map is walked in key order, so an object with a two-member desktop map and version 1.0
  // gives {desktop{2}, version=1.0}. A value that is neither a list nor a map is written out in
  // full, so a plain string payload would show in the log.
  QStringList members;
  for (auto it = json.cbegin(); it != json.cend(); ++it) {
    const QVariant& value = it.value();
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
      members << QStringLiteral("%1[%2]").arg(it.key()).arg(value.toList().size());
    else if (value.typeId() == QMetaType::QVariantMap)
      members << QStringLiteral("%1{%2}").arg(it.key()).arg(value.toMap().size());
    else
      members << QStringLiteral("%1=%2").arg(it.key(), value.toString());
  }
  return QStringLiteral("{%1}").arg(members.join(QStringLiteral(", ")));
}

}  // namespace

KCExporter::KCExporter() { setRun(std::make_shared<KCRun>()); }

// The run must not be null: it is dereferenced here at once and later without a check.
void KCExporter::setRun(std::shared_ptr<KCRun> run) {
  run_ = std::move(run);
  context_.setRun(*run_);
}

std::optional<QVariantMap> KCExporter::JSONObject() { return std::nullopt; }

bool KCExporter::backup() { return false; }

std::optional<Error> KCExporter::exportItem() {
  KC_LOG("KCExporter.export Start", "%s", "");
  // The error of an earlier run is dropped first, since only the first error of a run is kept and
  // returned.
  forgetError();
  return perform([this] { return writeItem(); });
}

bool KCExporter::writeItem() {
  // A stop raised before the start ends the run here by exception, before the subclass reads
  // anything.
  handleAbort();
  const std::optional<QVariantMap> json = JSONObject();
  KC_LOG("KCExporter.export.json", "%s", json ? qUtf8Printable(summaryOfObject(*json)) : "(null)");
  if (!json) {
    handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
    return false;
  }
  if (!writeExportFile(*json)) return false;
  // Both results are ignored on purpose: from here on export.json exists, and that alone decides
  // success.
  backup();
  writeHTMLAtPath(basePath_, *json);
  return true;
}

// The context's error text serves both outcomes, so a text that is not empty does not by itself
// mean failure; a succeeded item may carry a note there.
void KCExporter::recordOutcome(bool succeeded) {
  if (succeeded) {
    context_.succeed();
    context_.setError(resultNote());
  } else {
    context_.fail();
    context_.setError(failureText());
  }
}

bool KCExporter::writeExportFile(const QVariantMap& json) {
  const Result<QByteArray> data = KCManager::dataWithJSONObject(json);
  if (!data) {
    handleReportError(*data.error());
    return false;
  }
  // The path is stored in the member, not a local, because archiveWithPath() later places
  // backup.zip in the same folder. An empty path means the run could not name a folder for this
  // context.
  basePath_ = run_->importPathWithContext(context_);
  if (basePath_.isEmpty()) {
    handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
    return false;
  }
  QString failure;
  if (!Paths::ensurePrivateDirectories(run_->basePath(), basePath_, &failure)) {
    handleReportError(fileSystemError(EACCES, failure, basePath_));
    return false;
  }
  const QString path = QDir(basePath_).filePath(kKCExportFileName);
  if (!Paths::writePrivateFile(path, *data, &failure)) {
    handleReportError(fileSystemError(EIO, failure, path));
    return false;
  }
  return true;
}

void KCExporter::start() {
  Dispatch::async([this] { exportItem(); });
}

void KCExporter::stop() { run_->abort(); }

void KCExporter::handleAbort() {
  // The lock covers both the check and the report, so two threads cannot report the stop at the
  // same time; the guard releases it when the exception leaves.
  std::lock_guard lock(abortMutex_);
  if (!aborted()) return;
  const Error error = KCExtensions::errorWithKCErrorCode(KCErrorAborted);
  handleReportError(error);
  throw KCException(QStringLiteral("KCExporterAbort"), error.description);
}

void KCExporter::deliverDidBegin() {
  if (delegate_) delegate_->didBeginExporter(this);
}

void KCExporter::deliverDidEnd() {
  if (delegate_) delegate_->didEndExporter(this);
}

void KCExporter::handleReportProgress(qint64 current, qint64 total) {
  // The division is done in float, so 50 of 200 gives 25.0 where integers would give 0.
  const float percent = float(current) / float(total) * 100.0f;
  if (delegate_) delegate_->exporter(this, percent, current, total);
}

void KCExporter::deliverError(const Error& error) {
  if (delegate_) delegate_->exporter(this, error);
}

bool KCExporter::writeHTMLAtPath(const QString& path, const QVariantMap& json) {
  const std::unique_ptr<KCHTMLWriter> writer = htmlWriter();
  if (!writer) return false;
  writer->setJSONObject(json);
  writer->setBasePath(path);
  writer->setProcessDate(run_->processDate());
  return writer->write();
}

std::unique_ptr<KCHTMLWriter> KCExporter::htmlWriter() {
  return KCHTMLWriterFactory::htmlWriterForSettingType(context_.settingType());
}

bool KCExporter::archiveWithPath(const QString& path) {
  KCZipArchiver archiver;
  archiver.setForceArchive(true);
  archiver.setTargetPath(path);
  archiver.setArchiveFilePath(QDir(basePath_).filePath(kKCBackupFileName));
  // archive() returns an optional error, so an empty result means the zip was written.
  return !archiver.archive().has_value();
}

QString KCExporter::failureText() const { return QString::fromUtf8(kKCExporterErrorText); }

QString KCExporter::resultNote() const { return {}; }

void KCExporter::setItem(KCSettingType type, const KCAttributes& attributes) {
  context_.setSettingType(type);
  context_.setAttributes(attributes);
}

void KCExporter::setApplication(const QString& name, const std::optional<QString>& version) {
  context_.setInfo({{kKCInfoKeyAppName, name}, {kKCInfoKeyAppVersion, version.value_or(QString())}});
}

QVariantMap KCExporter::JSONObjectWithPayload(const char* key, const QVariant& payload) {
  // Throwing keeps an export.json without its payload from being written, since this happens while
  // JSONObject() is still building the object.
  if (!payload.isValid() || payload.isNull())
    throw KCException(QStringLiteral("NSInvalidArgumentException"),
                      QStringLiteral("no payload for \"%1\"").arg(QString::fromLatin1(key)));
  return {{QString::fromLatin1(key), payload},
          {QString::fromLatin1(kKCExportVersionKey), QString::fromLatin1(kKCExportVersion)}};
}

}  // namespace kc

#include "backup/KCExporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>
#include <functional>

#include "FileAttributeSource.h"
#include "QtTestPrinters.h"
#include "backup/KCExporterFactory.h"
#include "backup/testsupport/TestRuns.h"
#include "core/KCError.h"
#include "core/KCManager.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"

namespace kc {
namespace {

using testing::Succeeded;

// Hears a run as a list of events: "begin running=<flag>", "error <domain> <code>", "end".
class EventRecorder : public KCExporterDelegate {
 public:
  void didBeginExporter(KCExporter* exporter) override {
    events << QStringLiteral("begin running=%1").arg(exporter->running());
  }
  void didEndExporter(KCExporter* exporter) override {
    events << QStringLiteral("end running=%1").arg(exporter->running());
  }
  void exporter(KCExporter*, const Error& error) override {
    events << QStringLiteral("error %1 %2").arg(error.domain).arg(error.code);
  }
  QStringList events;
};

// The base's steps around a payload the test chooses: the item is an applications list (type 10),
// whose payload the test gives or whose building the test scripts.
class ScriptedExporter : public KCExporter {
 public:
  ScriptedExporter() {
    context().setSettingType(KCSettingTypeSystemApplication);
    context().setAttributes(CreateKCAttributes(1, 0, 0, 0));
  }
  std::optional<QVariantMap> JSONObject() override {
    if (build) build(*this);
    if (!payload.isValid()) return std::nullopt;
    return JSONObjectWithPayload("application", payload);
  }
  using KCExporter::handleAbort;
  using KCExporter::handleReportError;

  QVariant payload;
  std::function<void(ScriptedExporter&)> build;
};

class KCExporterTest : public ::testing::Test {
 protected:
  KCExporterTest() {
    exporter.setRun(testing::manualTestRun(home.path("Settings")));
    exporter.setDelegate(&recorder);
  }

  QString itemFolder() const {
    return home.path("Settings/DEV1/import/system_application/20260301091500_m_1000__");
  }
  QVariant exportedObject() const {
    QFile file(QDir(itemFolder()).filePath("export.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).toVariant() : QVariant();
  }

  testing::SettingsTestHome home;
  EventRecorder recorder;
  ScriptedExporter exporter;
};

TEST_F(KCExporterTest, WritesThePayloadAndVersionIntoTheItemFolderAndReplacesAnEarlierFile) {
  exporter.payload = QVariantList{QVariantMap{{"name", "Editor"}, {"path", "/Applications/Editor.app"}}};
  ASSERT_TRUE(Succeeded(exporter.exportItem()));
  EXPECT_EQ(exporter.basePath(), itemFolder());
  EXPECT_EQ(exporter.context().resultType(), KCResultTypeSuccess);
  EXPECT_EQ(recorder.events, QStringList({"begin running=1", "end running=1"}));

  // The same item again: the folder is reused and the file replaced whole.
  exporter.payload = QVariantList{};
  ASSERT_TRUE(Succeeded(exporter.exportItem()));
  EXPECT_EQ(exportedObject(), QVariant(QVariantMap{{"application", QVariantList{}}, {"version", "1.0"}}));
  EXPECT_FALSE(exporter.running());
}

TEST_F(KCExporterTest, AFileWhereTheItemFolderShouldBeFailsTheExport) {
  home.writeFile("Settings/DEV1/import/system_application/20260301091500_m_1000__", "in the way");
  exporter.payload = QVariantList{};
  EXPECT_FALSE(Succeeded(exporter.exportItem()));
  ASSERT_EQ(recorder.events.size(), 3);
  EXPECT_EQ(recorder.events[1].section(' ', 0, 1), "error " + FileAttributeSource::kErrorDomain);
  EXPECT_EQ(exporter.context().resultType(), KCResultTypeFailure);
  EXPECT_EQ(exporter.context().errorString(), "（バックアップ）");
}

TEST_F(KCExporterTest, NoPayloadIsAnInternalErrorAndMakesNoFolder) {
  EXPECT_FALSE(Succeeded(exporter.exportItem()));
  EXPECT_EQ(recorder.events,
            QStringList({"begin running=1", "error com.kestrumcloud.KCError 5", "end running=1"}));
  EXPECT_FALSE(QFileInfo::exists(home.path("Settings/DEV1/import")));

  // A null payload (an adapter that had nothing) ends the same way, through the exception.
  recorder.events.clear();
  exporter.payload = QVariant::fromValue(nullptr);
  EXPECT_FALSE(Succeeded(exporter.exportItem()));
  EXPECT_EQ(recorder.events,
            QStringList({"begin running=1", "error com.kestrumcloud.KCError 5", "end running=1"}));
}

TEST_F(KCExporterTest, OnlyTheFirstErrorOfARunReachesTheDelegate) {
  exporter.build = [](ScriptedExporter& self) {
    self.handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorFormat));
    throw std::runtime_error("adapter failed");
  };
  const std::optional<Error> failure = exporter.exportItem();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, KCErrorFormat) << "the run's first error, not the exception's";
  EXPECT_EQ(recorder.events,
            QStringList({"begin running=1", "error com.kestrumcloud.KCError 7", "end running=1"}));

  // The next run starts afresh and reports its own first error.
  recorder.events.clear();
  EXPECT_FALSE(Succeeded(exporter.exportItem()));
  EXPECT_EQ(recorder.events.value(1), "error com.kestrumcloud.KCError 7");
}

TEST_F(KCExporterTest, AStopOfItsRunEndsTheExportWithErrorSixAndOtherRunsGoOn) {
  exporter.payload = QVariantList{};
  ScriptedExporter otherRun;  // made without a run: it has one of its own
  otherRun.stop();
  EXPECT_TRUE(otherRun.aborted());
  EXPECT_FALSE(exporter.aborted());
  EXPECT_TRUE(Succeeded(exporter.exportItem()));

  recorder.events.clear();
  ScriptedExporter sameRun;
  sameRun.setRun(exporter.run());  // the flag is the run's: another worker's stop reaches this export
  exporter.build = [&sameRun](ScriptedExporter& self) {
    sameRun.stop();
    self.handleAbort();
  };
  EXPECT_FALSE(Succeeded(exporter.exportItem()));
  EXPECT_EQ(recorder.events,
            QStringList({"begin running=1", "error com.kestrumcloud.KCError 6", "end running=1"}));
  EXPECT_EQ(exporter.context().errorString(), "（バックアップ）");

  // A stopped run stays stopped: its next export ends at the start.
  recorder.events.clear();
  exporter.build = nullptr;
  EXPECT_FALSE(Succeeded(exporter.exportItem()));
  EXPECT_EQ(recorder.events.value(1), "error com.kestrumcloud.KCError 6");
}

TEST_F(KCExporterTest, FactoryHasNoExporterForZippedOrUnknownTypes) {
  for (int type : {-1, 1, 5, 12, 15}) {
    EXPECT_FALSE(KCExporterFactory::exporterForSettingType(type)) << type;
    EXPECT_FALSE(KCExporterFactory::browserExporterForSettingType(type, 0)) << type;
    EXPECT_FALSE(KCExporterFactory::mailerExporterForSettingType(type, 0)) << type;
  }
}

}  // namespace
}  // namespace kc

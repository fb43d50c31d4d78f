// The run most settings tests work in: manual, device "DEV1", stamped 2026-03-01 00:15 UTC (its
// folders read "20260301091500_m", Japan time), its settings tree under the given base path.
#pragma once

#include <QDateTime>
#include <QString>
#include <memory>

#include "backup/KCRun.h"

namespace kc::testing {

inline const QDateTime kTestRunDate(QDate(2026, 3, 1), QTime(0, 15, 0), Qt::UTC);

inline std::shared_ptr<KCRun> manualTestRun(const QString& basePath) {
  return std::make_shared<KCRun>(KCRun::Settings{
      .processDate = kTestRunDate, .autoFlag = false, .deviceID = "DEV1", .basePath = basePath});
}

}  // namespace kc::testing

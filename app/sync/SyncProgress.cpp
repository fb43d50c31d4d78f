#include "SyncProgress.h"

#include <algorithm>
#include <cmath>

#include "Bundle.h"

namespace kc {

double progressPercent(quint64 transferred, quint64 total) {
  if (total == 0) return 100.0;
  return std::min(100.0, double(transferred) / double(total) * 100.0);
}

std::optional<qint64> remainingSeconds(double elapsedSeconds, quint64 transferred, quint64 total) {
  if (transferred == 0 || total == 0) return std::nullopt;
  const double share = double(transferred) / double(total);
  return std::max<qint64>(0, qint64(std::ceil(elapsedSeconds / share - elapsedSeconds)));
}

RemainingTexts RemainingTexts::fromBundle() {
  const Bundle& bundle = Bundle::mainBundle();
  return {bundle.localizedString("remainingText"), bundle.localizedString("secondText"),
          bundle.localizedString("minuteText"), bundle.localizedString("hourText")};
}

QString humanReadableRemaining(qint64 seconds, const RemainingTexts& texts) {
  if (seconds < 60) return QString("%1 %2 %3").arg(texts.remaining).arg(seconds).arg(texts.second);
  if (seconds < 3600) return QString("%1 %2%3").arg(texts.remaining).arg(seconds / 60).arg(texts.minute);
  const qint64 hours = seconds / 3600;
  const qint64 minutes = (seconds / 60) % 60;
  if (minutes == 0) return QString("%1 %2%3").arg(texts.remaining).arg(hours).arg(texts.hour);
  return QString("%1 %2%3%4%5")
      .arg(texts.remaining)
      .arg(hours)
      .arg(texts.hour)
      .arg(minutes)
      .arg(texts.minute);
}

}  // namespace kc

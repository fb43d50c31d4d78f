/*
 * Turns byte counts and elapsed time into the texts the status window shows, and feeds that window
 * while transfers run. A report enters through the callback, which updates the atomic count and
 * works out the figures on the reporting thread. The main queue then gets a closure holding
 * finished values and the window, so the drawing side computes nothing. The figure functions keep
 * no state; the words they need are read from the bundle once, when the progress object is
 * constructed.
 */
#include "SyncProgress.h"

#include <algorithm>
#include <cmath>

#include "Bundle.h"
#include "Dispatch.h"
#include "SizeText.h"

namespace kc {

double progressPercent(quint64 transferred, quint64 total) {
  if (total == 0) return 100.0;
  return std::min(100.0, double(transferred) / double(total) * 100.0);
}

std::optional<qint64> remainingSeconds(double elapsedSeconds, quint64 transferred, quint64 total) {
  // Either zero would leave the share at 0 or undefined, and the division below without a usable
  // result.
  if (transferred == 0 || total == 0) return std::nullopt;
  const double share = double(transferred) / double(total);
  // 30 of 100 bytes in 10 s gives 33.33 - 10 = 23.33, rounded up to 24. Past the total the
  // estimate turns negative (2000 of 1000 in 4 s gives 2 - 4 = -2), so it is held at 0.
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
  // 3720 s is 62 minutes, which leaves 2 past the hour. Hours are not split into days: 90061 s
  // reads as 25 hours and 1 minute.
  const qint64 minutes = (seconds / 60) % 60;
  if (minutes == 0) return QString("%1 %2%3").arg(texts.remaining).arg(hours).arg(texts.hour);
  return QString("%1 %2%3%4%5")
      .arg(texts.remaining)
      .arg(hours)
      .arg(texts.hour)
      .arg(minutes)
      .arg(texts.minute);
}

SyncProgressDisplay progressDisplay(quint64 transferred, quint64 total, double elapsedSeconds,
                                    const RemainingTexts& texts, const QString& perSec) {
  SyncProgressDisplay display;
  display.percent = progressPercent(transferred, total);
  // The cast cuts the fraction off, so 99.9 still reads "99%".
  display.percentage = QString("%1%").arg(int(display.percent));
  if (transferred == 0) return display;
  if (const auto remaining = remainingSeconds(elapsedSeconds, transferred, total))
    display.remaining = humanReadableRemaining(*remaining, texts);
  // With no measurable time elapsed there is nothing to divide by, and the bytes moved so far
  // stand in as the rate.
  const quint64 perSecond = elapsedSeconds > 0 ? quint64(double(transferred) / elapsedSeconds) : transferred;
  display.rate = Util::humanReadableSize(perSecond) + perSec;
  return display;
}

SyncTransferProgress::SyncTransferProgress(SyncDirection direction, quint64 total,
                                           std::chrono::steady_clock::time_point start,
                                           std::shared_ptr<SyncStatusWindow> window)
    : direction_(direction),
      total_(total),
      start_(start),
      window_(std::move(window)),
      texts_(RemainingTexts::fromBundle()),
      perSec_(Bundle::mainBundle().localizedString("perSec")) {}

TransferCallback SyncTransferProgress::callback() {
  // Needs the object to be owned by a shared_ptr already; otherwise shared_from_this() throws.
  return [self = shared_from_this()](int type, const QString& path, quint64 value) {
    self->report(type, path, value);
  };
}

void SyncTransferProgress::report(int type, const QString& path, quint64 value) {
  // The queued closure captures the window's shared_ptr and not this object, so it may run after
  // the progress is gone.
  auto post = [this](std::function<void(SyncStatusWindow&)> show) {
    Dispatch::mainAsync([window = window_, show = std::move(show)] { show(*window); });
  };
  switch (type) {
    case TransferType::kStarted:
      post([direction = direction_, path](SyncStatusWindow& window) { window.showPath(direction, path); });
      return;
    case TransferType::kProgress:
    case TransferType::kFinished: {
      // The atomic += yields the new sum, so a progress report's figures include its own bytes. A
      // finish adds nothing and ignores its value.
      const quint64 transferred =
          type == TransferType::kProgress ? transferred_ += value : transferred_.load();
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      post([direction = direction_, display = progressDisplay(transferred, total_, elapsed, texts_, perSec_)](
               SyncStatusWindow& window) { window.showProgress(direction, display); });
      if (type == TransferType::kFinished && transferred == total_)
        post([direction = direction_](SyncStatusWindow& window) { window.showPath(direction, {}); });
      return;
    }
    default:
      return;
  }
}

}  // namespace kc

// The figures the sync status window shows for one direction of a run (uploads or downloads):
// the percentage, the remaining time and its text.
//
// Thread safety: reentrant.
#pragma once

#include <QString>
#include <optional>

namespace kc {

// transferred / total as a percentage, at most 100. A total of 0 (the run expected nothing in
// this direction) shows 100: there is nothing left to wait for.
double progressPercent(quint64 transferred, quint64 total);

// Seconds still needed at the run's average rate so far: ceil(elapsed / share - elapsed) with
// share = transferred / total. Nullopt before the first byte, or when there is no estimate.
std::optional<qint64> remainingSeconds(double elapsedSeconds, quint64 transferred, quint64 total);

// The localized words of the remaining-time text.
struct RemainingTexts {
  QString remaining;
  QString second;
  QString minute;
  QString hour;

  // From the application's string table.
  static RemainingTexts fromBundle();
};

// "<remaining> 59 <second>", "<remaining> 1<minute>", "<remaining> 1<hour>",
// "<remaining> 1<hour>2<minute>": seconds up to 59, minutes below an hour, then hours and the
// minutes past them when there are any.
QString humanReadableRemaining(qint64 seconds, const RemainingTexts& texts);

}  // namespace kc

#include "ui/time_left.h"

namespace orvex::ui {

std::optional<std::chrono::seconds> EstimateTimeLeft(std::chrono::steady_clock::duration elapsed,
                                                     long long done, long long total) {
  if (done <= 0 || done > total || elapsed < std::chrono::seconds(2)) return std::nullopt;
  const double seconds = std::chrono::duration<double>(elapsed).count() *
                         static_cast<double>(total - done) / static_cast<double>(done);
  return std::chrono::seconds(static_cast<long long>(seconds + 0.5));
}

QString TimeLeftText(std::chrono::seconds left) {
  // Whole minutes, to the nearest: an estimate shown to the second would pretend to a
  // precision it has not got and flicker with every update.
  const long long minutes = (left.count() + 30) / 60;
  if (minutes < 1) return QStringLiteral("Less than a minute left");
  if (minutes < 60) return QStringLiteral("About %1 min left").arg(minutes);
  return QStringLiteral("About %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

}  // namespace orvex::ui

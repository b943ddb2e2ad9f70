#pragma once

#include <chrono>
#include <optional>

#include <QString>

namespace orvex::ui {

// The time a run still needs at the pace it has kept so far: `done` of `total` units of
// progress in `elapsed`. None while too little has happened to go on: nothing done yet,
// or less than two seconds gone, which is mostly loading and says little about the pace.
std::optional<std::chrono::seconds> EstimateTimeLeft(std::chrono::steady_clock::duration elapsed,
                                                     long long done, long long total);

// "About 5 min left", "About 1 h 20 min left", "Less than a minute left".
QString TimeLeftText(std::chrono::seconds left);

}  // namespace orvex::ui

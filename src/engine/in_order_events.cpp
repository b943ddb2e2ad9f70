/*
 * Turns each observer call into a closure and sends it through Tell, the one place that passes it
 * on, queues it or discards it, as state_ says. The closures capture by value, because a held one
 * runs after the call that made it has returned.
 */
#include "engine/in_order_events.h"

#include <utility>

namespace orvex {

InOrderEvents::InOrderEvents(BatchObserver& target, std::function<void()> poll)
    : target_(target), poll_(std::move(poll)) {}

void InOrderEvents::Hold() { state_ = State::Holding; }

void InOrderEvents::Release() {
  state_ = State::Passing;
  // Taken first: an event the target is told may not come back here, but the list must
  // not change under the loop if it did.
  std::vector<std::function<void(BatchObserver&)>> held = std::move(held_);
  held_.clear();
  for (const auto& event : held) event(target_);
}

void InOrderEvents::Drop() {
  state_ = State::Dropping;
  held_.clear();
}

void InOrderEvents::Tell(std::function<void(BatchObserver&)> event) {
  // The poll may call Release or Drop, so state_ is read again after it: an event that came in
  // while holding can still go straight to the target. polling_ keeps an event told during the
  // poll from starting another.
  if (state_ == State::Holding && !polling_) {
    polling_ = true;
    poll_();
    polling_ = false;
  }
  switch (state_) {
    case State::Passing:
      event(target_);
      break;
    case State::Holding:
      held_.push_back(std::move(event));
      break;
    case State::Dropping:
      break;
  }
}

void InOrderEvents::LogMessage(std::string_view line) {
  // Copied into a string: a captured string_view could point at text that is gone by the time a
  // held event is released.
  Tell([text = std::string(line)](BatchObserver& to) { to.LogMessage(text); });
}

void InOrderEvents::ProgressChanged(int finished, int total) {
  Tell([=](BatchObserver& to) { to.ProgressChanged(finished, total); });
}

void InOrderEvents::ImageStarted(int index, const std::string& source_path) {
  Tell([=](BatchObserver& to) { to.ImageStarted(index, source_path); });
}

void InOrderEvents::ImageProgress(int index, int percent) {
  Tell([=](BatchObserver& to) { to.ImageProgress(index, percent); });
}

void InOrderEvents::ImageSaved(const SavedImage& image) {
  Tell([=](BatchObserver& to) { to.ImageSaved(image); });
}

void InOrderEvents::ImageFinished(int index, std::chrono::seconds time) {
  Tell([=](BatchObserver& to) { to.ImageFinished(index, time); });
}

}  // namespace orvex

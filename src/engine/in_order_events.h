#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job_runner.h"

namespace orvex {

// What a job tells the run's observer, kept in the order of the jobs while one job's
// result is saved behind the next job's work: the next job's events wait until the saving
// job has ended and told its own end, so that every front end sees one job after another
// as before. Used on the run's thread only.
class InOrderEvents final : public BatchObserver {
 public:
  // `poll` is called before an event is held: it ends the saving job if its saving is
  // done, which Releases or Drops what is held.
  InOrderEvents(BatchObserver& target, std::function<void()> poll);

  // From now on events wait (a job before is being saved).
  void Hold();
  // What waited goes to the target in its order, and later events go straight.
  void Release();
  // What waited is dropped, and every later event until Hold or Release: the job that
  // tells them is abandoned, for the run ends with the job before it.
  void Drop();

  void LogMessage(std::string_view line) override;
  void ProgressChanged(int finished, int total) override;
  void ImageStarted(int index, const std::string& source_path) override;
  void ImageProgress(int index, int percent) override;
  void ImageSaved(const SavedImage& image) override;
  void ImageFinished(int index, std::chrono::seconds time) override;

 private:
  enum class State { Passing, Holding, Dropping };
  void Tell(std::function<void(BatchObserver&)> event);

  BatchObserver& target_;
  std::function<void()> poll_;
  State state_ = State::Passing;
  bool polling_ = false;
  std::vector<std::function<void(BatchObserver&)>> held_;
};

}  // namespace orvex

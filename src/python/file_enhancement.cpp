#include "python/file_enhancement.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/batch_run.h"
#include "engine/job_failure.h"
#include "engine/job_runner.h"
#include "engine/result_path.h"
#include "io/picture_file.h"
#include "python/background_work.h"
#include "python/environment_locale.h"
#include "python/python_errors.h"

namespace py = pybind11;

namespace orvex::python {
namespace {

// The run's log is for a terminal or the window; a Python caller has the result, the
// exception and the progress callback.
class MailboxObserver final : public BatchObserver {
 public:
  explicit MailboxObserver(ProgressMailbox& mailbox) : mailbox_(mailbox) {}
  void LogMessage(std::string_view) override {}
  void ProgressChanged(int, int) override {}
  void ImageProgress(int, int percent) override { mailbox_.Post(percent / 100.0); }

 private:
  ProgressMailbox& mailbox_;
};

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A result named by the caller is refused before any work when its extension says
// another format than the one it would hold (a JPEG in "x.png" misleads every program
// that opens it by its name), or when it is the source itself.
void CheckNamedResult(const std::string& source, const std::string& result, const ImageJob& job) {
  std::error_code error;
  if (std::filesystem::equivalent(source, result, error))
    throw py::value_error("result: \"" + result + "\" is the source itself; name another file");
  PictureFormat format{};
  try {
    format = ResultPictureFormat(job, PictureReader(source).format());
  } catch (...) {
    RaiseJobFailure(std::current_exception(), JobFailureMessage(source, std::current_exception(), kResourceAdvice));
  }
  const std::string extension = LowerCase(std::filesystem::path(result).extension().string());
  const auto& usual = FormatRow(format).extensions;
  if (!extension.empty() && std::find(usual.begin(), usual.end(), extension.substr(1)) != usual.end()) return;
  std::string names;
  for (std::size_t i = 0; i < usual.size(); ++i)
    names += std::string(i == 0 ? "" : i + 1 == usual.size() ? " or " : ", ") + "." + std::string(usual[i]);
  throw py::value_error("result: \"" + result + "\" would hold a " + std::string(PictureFormatName(format)) +
                        " picture; end its name in " + names + ", or choose its format with format=");
}

}  // namespace

std::string EnhanceFile(const std::string& source, const std::optional<std::string>& result,
                        const JobSettings& settings, ResultFormat format, double quality,
                        const py::object& progress) {
  JobParameters parameters = settings.parameters;
  parameters.format = format;
  parameters.quality = quality;
  const ImageJob job = MakeImageJob(source, parameters);
  if (result) CheckNamedResult(source, *result, job);

  BatchSettings run;
  run.decimal_separator = EnvironmentDecimalSeparator();
  run.engine = settings.engine;
  run.threads = settings.threads;
  run.resource_advice = kResourceAdvice;
  run.pixel_limit = settings.pixel_limit;

  JobOutcome outcome;
  const Work work = [&](const CancellationToken& cancel, ProgressMailbox& mailbox) {
    MailboxObserver observer(mailbox);
    const SystemClock clock;
    JobRunner runner(run, observer, cancel, clock);
    outcome = runner.Run(0, job, result);
    return outcome.status == JobStatus::Saved;
  };
  RunInBackground(work, progress);
  // Cancelled only through the token, by an exception that RunInBackground raised.
  if (outcome.status == JobStatus::Failed) RaiseJobFailure(outcome.failure, outcome.message);
  return outcome.result_path;
}

}  // namespace orvex::python

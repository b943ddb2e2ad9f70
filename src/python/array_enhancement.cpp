#include "python/array_enhancement.h"

#include <climits>
#include <exception>
#include <string>
#include <vector>

#include "engine/job_failure.h"
#include "engine/job_runner.h"
#include "engine/memory_estimate.h"
#include "engine/picture_enhancement.h"
#include "engine/pixel_limit.h"
#include "python/array_picture.h"
#include "python/background_work.h"
#include "python/python_errors.h"
#include "support/log_sink.h"

namespace py = pybind11;

namespace orvex::python {
namespace {

// The name an array goes by in the engine's messages, where a file's name would be.
constexpr const char* kArrayName = "image";

constexpr const char* kTaken =
    "image must be an array of uint8 or uint16 samples shaped (H, W) for gray, (H, W, 3) for RGB or "
    "(H, W, 4) for RGBA";

// As numpy writes it: (4, 4, 2), (12,), ().
std::string ShapeText(const py::array& array) {
  py::tuple shape(array.ndim());
  for (py::ssize_t i = 0; i < array.ndim(); ++i) shape[i] = array.shape(i);
  return py::str(shape);
}

// The array as numpy holds it, refused when it is none the engine takes. A uint16 array
// of the other byte order is converted first: its samples are what counts.
py::array TakenArray(const py::object& image) {
  py::array array = py::module_::import("numpy").attr("asarray")(image);
  const py::dtype dtype = array.dtype();
  const bool unsigned_samples = dtype.kind() == 'u' && (dtype.itemsize() == 1 || dtype.itemsize() == 2);
  const int channels = array.ndim() == 2 ? 1 : array.ndim() == 3 ? static_cast<int>(array.shape(2)) : 0;
  if (!unsigned_samples || (channels != 1 && channels != 3 && channels != 4)) {
    // Text and objects were never arrays of samples: what was given says more.
    if (dtype.kind() == 'U' || dtype.kind() == 'S' || dtype.kind() == 'O') {
      const bool a_path = py::isinstance(image, py::module_::import("os").attr("PathLike")) ||
                          py::isinstance<py::str>(image) || py::isinstance<py::bytes>(image);
      throw py::type_error(std::string(kTaken) + "; it is a " +
                           std::string(py::str(py::type::handle_of(image).attr("__name__"))) +
                           (a_path ? " (a picture file goes to enhance_file())" : ""));
    }
    throw py::type_error(std::string(kTaken) + "; it is " + std::string(py::str(dtype.attr("name"))) + " shaped " +
                         ShapeText(array));
  }
  if (array.shape(0) == 0 || array.shape(1) == 0)
    throw py::value_error("image has no pixels (it is shaped " + ShapeText(array) + ")");
  if (array.shape(0) > INT_MAX || array.shape(1) > INT_MAX)
    throw py::value_error("image is too large: at most " + std::to_string(INT_MAX) + " pixels a side (it is shaped " +
                          ShapeText(array) + ")");
  if (!py::cast<bool>(dtype.attr("isnative"))) array = array.attr("astype")(dtype.attr("newbyteorder")("="));
  return array;
}

SampleArray SamplesOf(const py::array& array) {
  SampleArray samples;
  samples.first = static_cast<const std::uint8_t*>(array.data());
  samples.height = static_cast<int>(array.shape(0));
  samples.width = static_cast<int>(array.shape(1));
  samples.channels = array.ndim() == 2 ? 1 : static_cast<int>(array.shape(2));
  samples.row_stride = array.strides(0);
  samples.column_stride = array.strides(1);
  samples.channel_stride = array.ndim() == 3 ? array.strides(2) : 0;
  samples.sixteen_bits = array.itemsize() == 2;
  return samples;
}

// What went wrong, raised as the file path would raise it.
[[noreturn]] void RaiseFailure(std::exception_ptr failure) {
  RaiseJobFailure(failure, JobFailureMessage(kArrayName, failure, kResourceAdvice));
}

}  // namespace

py::array EnhanceArray(const py::object& image, const JobSettings& settings, const py::object& progress) {
  const py::array array = TakenArray(image);
  const SampleArray samples = SamplesOf(array);
  const ImageJob job = MakeImageJob(kArrayName, settings.parameters);
  const bool subsampled = job.SubsetMode == SubsetMode::Subsampled;
  const std::size_t pixels = static_cast<std::size_t>(samples.width) * static_cast<std::size_t>(samples.height);

  ArrayPicture source;
  try {
    ValidateJob(job);
    RequirePixelLimit(kArrayName, samples.width, samples.height, settings.pixel_limit);
    // As for a file, before anything is allocated: the alpha set aside for the job, and
    // the result's array in place of the encoder's buffers.
    const FileMemory arrays{samples.channels == 4 ? pixels : 0, 0, pixels * static_cast<std::size_t>(samples.channels)};
    RequireMemory(kArrayName, job, samples.width, samples.height, settings.engine, settings.threads,
                  AvailableMemoryNow(), arrays);
    source = PictureFromArray(samples);
  } catch (...) {
    RaiseFailure(std::current_exception());
  }

  Enhancement enhancement;
  const Work work = [&](const CancellationToken& cancel, ProgressMailbox& mailbox) {
    // The pass and the rebuild each report their own fraction; the image's is their
    // shares, as the command line's progress line shows them.
    class StageShare final : public WorkProgress {
     public:
      StageShare(ProgressMailbox& mailbox, double first, double last) : mailbox_(mailbox), first_(first), last_(last) {}
      void Reached(double fraction) override { mailbox_.Post(first_ + fraction * (last_ - first_)); }

     private:
      ProgressMailbox& mailbox_;
      double first_;
      double last_;
    };
    const double pass_end = subsampled ? kSubsampledPassShare / 100.0 : 1.0;
    StageShare pass(mailbox, 0.0, pass_end);
    StageShare rebuild(mailbox, pass_end, 1.0);
    NullLogSink log;
    enhancement = EnhancePicture(source.picture, job, settings.engine, settings.threads, log, cancel, {&pass, &rebuild});
    return enhancement.completed;
  };
  try {
    RunInBackground(work, progress);
  } catch (const py::error_already_set&) {
    throw;
  } catch (...) {
    RaiseFailure(std::current_exception());
  }

  std::vector<py::ssize_t> shape{samples.height, samples.width};
  if (samples.channels > 1) shape.push_back(samples.channels);
  py::array_t<std::uint8_t> result(shape);
  PictureToArray(enhancement.result, source.alpha, samples.channels, result.mutable_data());
  return result;
}

}  // namespace orvex::python

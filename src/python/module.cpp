// The extension module under the orvex package: the package's __init__.py gives the
// functions their signatures and documentation and passes every argument on, in order,
// as the caller gave it; the checks and the work are here.
#include <optional>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "python/array_enhancement.h"
#include "python/file_enhancement.h"
#include "python/job_settings.h"
#include "support/version.h"

namespace py = pybind11;
using namespace orvex::python;

namespace {

py::array Enhance(const py::object& image, const py::object& subsample, const py::object& shape,
                  const py::object& slope, const py::object& scaling, const py::object& alfa,
                  const py::object& keep_gray, const py::object& engine, const py::object& threads,
                  const py::object& max_pixels, const py::object& progress) {
  const JobSettings settings =
      ReadJobSettings({subsample, shape, slope, scaling, alfa, keep_gray, engine, threads, max_pixels});
  RequireProgressCallable(progress);
  return EnhanceArray(image, settings, progress);
}

// Paths come as the bytes os.fsencode() gives (the result's may be None): the engine
// opens files by their names' own bytes.
py::bytes EnhanceFilePath(const py::bytes& source, const py::object& result,
                            const py::object& format, const py::object& quality, const py::object& subsample,
                            const py::object& shape, const py::object& slope, const py::object& scaling,
                            const py::object& alfa, const py::object& keep_gray, const py::object& engine,
                            const py::object& threads, const py::object& max_pixels,
                            const py::object& progress) {
  const JobSettings settings =
      ReadJobSettings({subsample, shape, slope, scaling, alfa, keep_gray, engine, threads, max_pixels});
  const orvex::ResultFormat chosen = ReadResultFormat(format);
  const double chosen_quality = ReadQuality(quality);
  RequireProgressCallable(progress);
  std::optional<std::string> result_path;
  if (!result.is_none()) result_path = py::cast<std::string>(result);
  return py::bytes(EnhanceFile(std::string(source), result_path, settings, chosen, chosen_quality, progress));
}

}  // namespace

PYBIND11_MODULE(_orvex, module) {
  module.doc() = "The engine of the orvex package; use the package's own functions.";
  module.attr("__version__") = orvex::kVersion;
  module.def("enhance", &Enhance);
  module.def("enhance_file", &EnhanceFilePath);
}

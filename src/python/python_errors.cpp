#include "python/python_errors.h"

#include <new>
#include <system_error>

#include <pybind11/pybind11.h>

#include "engine/memory_estimate.h"
#include "engine/pixel_limit.h"
#include "support/error.h"

namespace py = pybind11;

namespace orvex::python {

void RaiseJobFailure(std::exception_ptr failure, const std::string& message) {
  try {
    std::rethrow_exception(failure);
  } catch (const py::error_already_set&) {
    throw;
  } catch (const NotEnoughMemory&) {
    PyErr_SetString(PyExc_MemoryError, message.c_str());
  } catch (const std::bad_alloc&) {
    PyErr_SetString(PyExc_MemoryError, message.c_str());
  } catch (const PixelLimitExceeded&) {
    // The picture is refused for a size the caller can allow (max_pixels), as a setting
    // out of its range is.
    PyErr_SetString(PyExc_ValueError, message.c_str());
  } catch (const std::system_error& e) {
    // OSError(errno, text): Python picks the subclass of the errno (PermissionError, ...).
    PyErr_SetObject(PyExc_OSError, py::make_tuple(e.code().value(), message).ptr());
  } catch (const Error&) {
    // The boundaries' errors: a file that cannot be read or written, each with its name
    // and the system's reason in the message.
    PyErr_SetString(PyExc_OSError, message.c_str());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, message.c_str());
  }
  throw py::error_already_set();
}

}  // namespace orvex::python

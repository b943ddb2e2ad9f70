/*
 * Sorts a failure by throwing it again and letting the catch clauses pick by type. Their order
 * matters: std::bad_alloc and std::system_error both derive from std::exception, so they must
 * stand before it to get their own wording.
 */
#include "engine/job_failure.h"

#include <new>
#include <system_error>

#include "support/error.h"

namespace orvex {

std::string JobFailureMessage(const std::string& file_name, std::exception_ptr failure,
                              const std::string& resource_advice) {
  const std::string file = "\"" + file_name + "\"";
  try {
    // `failure` must hold an exception, since rethrowing a null exception_ptr is undefined.
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "Not enough memory to process " + file +
           ": an allocation failed. Close other programs, or choose a sub-sampled job.";
  } catch (const std::system_error& e) {
    return "Cannot process " + file + ": the system refused a resource (" + e.code().message() + "). " +
           resource_advice;
  } catch (const std::exception& e) {
    return "Cannot process " + file + ": " + e.what();
  } catch (...) {
    return "Cannot process " + file + ": an unknown error ended the job";
  }
}

}  // namespace orvex

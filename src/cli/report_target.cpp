/*
 * Checks the report's path before the run can write to it. RequireReportTarget looks at what
 * stands there now and goes from the cheap questions to the dear one: is it a folder, is it one of
 * the named inputs, and last, do its first bytes look like a picture.
 */
#include "cli/report_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "io/picture_format.h"

namespace orvex::cli {
namespace {

// Both numbers are compared, since an inode number is unique only within its device.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the file at `path` starts as a picture does.
bool HoldsAPicture(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  std::array<std::uint8_t, kSniffBytes> head{};
  ssize_t length;
  do {
    length = ::read(descriptor, head.data(), head.size());
  } while (length < 0 && errno == EINTR);
  ::close(descriptor);
  // Only the bytes really read are looked at; an empty or unreadable file is taken as no picture.
  return length > 0 && SniffPictureFormat(std::span(head.data(), static_cast<std::size_t>(length))).has_value();
}

}  // namespace

void RequireReportTarget(const CommandLine& command) {
  if (!command.report || *command.report == "-") return;
  const std::string& report = *command.report;
  struct stat target {};
  // Where stat finds nothing, there is nothing to replace.
  if (::stat(report.c_str(), &target) != 0) return;
  const std::string refused = "--report " + report + ": ";
  if (S_ISDIR(target.st_mode)) throw UsageError(refused + "it is a folder; name a file for the report");
  for (const NamedInput& input : command.inputs) {
    struct stat named {};
    // A list on standard input has no path to compare.
    if (input.is_list && input.job.FileName == "-") continue;
    if (::stat(input.job.FileName.c_str(), &named) != 0 || !SameFile(named, target)) continue;
    throw UsageError(refused + "it is " + (input.is_list ? "the list " : "the picture ") + input.job.FileName +
                     " that the run reads; the report would replace it, name another file");
  }
  // Only a regular file is opened for this, so a FIFO or a device given as the report is not read
  // from.
  if (S_ISREG(target.st_mode) && HoldsAPicture(report))
    throw UsageError(refused + "it is the picture " + report + "; the report would replace it, name another file");
}

}  // namespace orvex::cli

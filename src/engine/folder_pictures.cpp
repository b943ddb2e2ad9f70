/*
 * Lists a folder in one pass, sorts the bare names, joins the folder's name to each, and then sets
 * apart the results whose source is in the same list. ReadFolder itself goes by names and file
 * status, not by contents, so a file that is no picture can stay in the list.
 */
#include "engine/folder_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/result_path.h"
#include "support/error.h"
#include "support/system_error_text.h"

namespace orvex {

bool IsFolder(const std::string& path) {
  struct stat status {};
  // A path that stat cannot examine, a missing one included, counts as no folder.
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

FolderEntries ReadFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  // Failures of the listing land in `error` instead of being thrown. One in the middle ends the
  // loop, and the check after it refuses the partial list.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // A code of its own: an entry whose status cannot be read is passed over without ending the
    // listing.
    std::error_code status_error;
    if (std::filesystem::is_regular_file(entries->status(status_error))) names.push_back(name);
  }
  if (error) throw Error("Cannot read the folder \"" + folder + "\": " + SystemErrorText(error.value()));
  std::sort(names.begin(), names.end());
  const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  for (std::string& name : names) name.insert(0, prefix);

  // A folder run over twice holds the first run's results beside their sources.
  const SourcesNamedTogether together(names);
  FolderEntries entries_taken;
  for (std::string& name : names) {
    if (together.SourceOf(name)) ++entries_taken.results_left_out;
    else entries_taken.files.push_back(std::move(name));
  }
  return entries_taken;
}

std::string ResultsLeftOutMessage(std::size_t count, const std::string& folder) {
  return "Passing over " + std::to_string(count) + " result" + (count == 1 ? "" : "s") + " of pictures in " +
         folder + ", which this run processes too";
}

std::string NotAPictureMessage(const std::string& file) { return "Passing over " + file + ": not a picture"; }

}  // namespace orvex

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/list_reader.h"
#include "engine/image_job.h"
#include "engine/job_source.h"
#include "engine/result_path.h"
#include "support/cancellation.h"

namespace orvex::cli {

// The jobs of the names on a command line, one at a time, in order: a picture is one
// job; a folder, its pictures (hidden files left out) in the byte order of their names;
// a list, a job for each line that is not blank or a comment, read only as far as the run
// has got. Every picture and every list line has a position in the whole list; with a
// shard, only the items at the shard's positions are given, and only they are looked at
// beyond their names, so that the processes of a cluster share the cost of a list. A list
// is read in a way that `cancel` stops within a fraction of a second, and a line longer
// than any path ends its list as a failure.
class JobStream final : public JobSource {
 public:
  // Opens every list at once, so that one that cannot be read stops the run before its
  // work starts: throws orvex::Error naming it. The file descriptor `standard_input` is
  // read for the list "-" (and left open). With `check_pictures` false, a folder's files
  // are given as jobs unread. Once `cancel` is cancelled, the stream ends.
  JobStream(const std::vector<NamedInput>& inputs, std::optional<Shard> shard, int standard_input,
            const CancellationToken& cancel, bool check_pictures = true);
  ~JobStream();
  JobStream(const JobStream&) = delete;
  JobStream& operator=(const JobStream&) = delete;

  std::optional<SourcedJob> Next() override;
  // Names, folders and lists in regular files: none waits for a writer.
  bool CanLookAhead() const override { return can_look_ahead_; }

 private:
  struct OpenList {
    ImageJob job;  // the options given before the list
    std::shared_ptr<const std::vector<JobParameters>> sheet;
    std::optional<ListReader> file;  // none: standard input
    std::int64_t line_number = 0;
  };
  struct OpenFolder {
    ImageJob job;
    std::shared_ptr<const std::vector<JobParameters>> sheet;
    std::vector<std::string> pictures;
    std::size_t next = 0;
  };

  bool IsMine(std::int64_t position) const;
  std::optional<SourcedJob> NextListLine();
  std::optional<SourcedJob> NextFolderEntry();
  std::optional<SourcedJob> OpenInput(const NamedInput& input);
  // A job of this process's share, with the settings of its sheet if it has one:
  // numbered as the observer counts jobs.
  SourcedJob Job(ImageJob job, std::shared_ptr<const std::vector<JobParameters>> sheet, std::int64_t position);

  std::vector<NamedInput> inputs_;
  std::vector<ListReader> list_files_;  // in the order of the lists
  std::size_t next_input_ = 0;
  std::size_t next_list_file_ = 0;
  std::optional<Shard> shard_;
  ListReader standard_input_;
  const CancellationToken& cancel_;
  bool check_pictures_;
  SourcesNamedTogether arguments_;
  std::optional<OpenList> list_;
  std::optional<OpenFolder> folder_;
  std::int64_t next_position_ = 0;
  int jobs_given_ = 0;
  bool can_look_ahead_ = true;
};

}  // namespace orvex::cli

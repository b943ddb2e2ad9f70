/*
 * Turns the inputs of a command line into a stream of jobs, failures and notices, handed out one
 * per call of Next. At most one list or folder is open at a time, and it is drained before the
 * next input is opened. Every picture and list line that counts takes a number from one running
 * counter before the shard test, so processes given the same inputs agree on who does what. Lists
 * are opened in the constructor and read line by line later, while a folder is read whole when its
 * turn comes.
 */
#include "cli/job_stream.h"

#include <limits>

#include "engine/folder_pictures.h"
#include "io/picture_file.h"
#include "support/error.h"
#include "support/system_error_text.h"

namespace orvex::cli {
namespace {

std::vector<std::string> NamesOfPictures(const std::vector<NamedInput>& inputs) {
  std::vector<std::string> names;
  for (const NamedInput& input : inputs)
    if (!input.is_list) names.push_back(input.job.FileName);
  return names;
}

// Only the test skips leading blanks; the name itself keeps them. A picture called "#a.png" can be
// listed as "./#a.png".
bool IsBlankOrComment(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

}  // namespace

JobStream::JobStream(const std::vector<NamedInput>& inputs, std::optional<Shard> shard, int standard_input,
                     const CancellationToken& cancel, bool check_pictures)
    : inputs_(inputs), shard_(shard), standard_input_(ListReader::Borrowing(standard_input)), cancel_(cancel),
      check_pictures_(check_pictures), arguments_(NamesOfPictures(inputs)) {
  // Readers are stored in the order of the inputs, which OpenInput relies on to pair each list
  // with its reader. A single list that is not a regular file turns looking ahead off for the
  // whole stream.
  for (const NamedInput& input : inputs_) {
    if (!input.is_list) continue;
    if (input.job.FileName == "-") {
      can_look_ahead_ = can_look_ahead_ && standard_input_.ReadsAFile();
    } else {
      list_files_.push_back(ListReader::Open(input.job.FileName));
      can_look_ahead_ = can_look_ahead_ && list_files_.back().ReadsAFile();
    }
  }
}

JobStream::~JobStream() = default;

// With shard 1/3, positions 1, 4 and 7 are this process's; without a shard, all are.
bool JobStream::IsMine(std::int64_t position) const {
  return !shard_ || position % shard_->count == shard_->index;
}

// An empty result from a helper means either "nothing to give this time" or "source used up"; the
// helper resets list_ or folder_ in the second case, and that is what the tests here tell apart.
// Only running out of inputs ends the stream.
std::optional<SourcedJob> JobStream::Next() {
  for (;;) {
    if (list_) {
      if (std::optional<SourcedJob> item = NextListLine()) return item;
      if (list_) continue;  // a line of another process's share, or one passed over
    }
    if (folder_) {
      if (std::optional<SourcedJob> item = NextFolderEntry()) return item;
      if (folder_) continue;
    }
    if (next_input_ == inputs_.size()) return std::nullopt;
    if (std::optional<SourcedJob> item = OpenInput(inputs_[next_input_++])) return item;
  }
}

std::optional<SourcedJob> JobStream::OpenInput(const NamedInput& input) {
  const std::string& name = input.job.FileName;
  if (input.is_list) {
    std::optional<ListReader> file;  // none: standard input
    if (name != "-") file = std::move(list_files_[next_list_file_++]);
    list_ = OpenList{input.job, input.sheet, std::move(file)};
    return std::nullopt;
  }
  if (!IsFolder(name)) {
    const std::int64_t position = next_position_++;
    if (!IsMine(position)) return std::nullopt;
    SourcedJob job = Job(input.job, input.sheet, position);
    // This points into the stream itself, so the stream must outlive the job's use of it.
    job.named_with = &arguments_;
    return job;
  }

  FolderEntries entries;
  try {
    entries = ReadFolder(name);
  } catch (const Error& e) {
    // An unreadable folder takes one position, so a single shard reports it.
    const std::int64_t position = next_position_++;
    if (!IsMine(position)) return std::nullopt;
    return SourcedJob{SourcedJob::Kind::Failure, input.job, e.what(), position};
  }
  // The folder is set before the notice below is returned, so the following call goes on with its
  // pictures.
  folder_ = OpenFolder{input.job, input.sheet, std::move(entries.files)};
  if (entries.results_left_out == 0) return std::nullopt;
  return SourcedJob{SourcedJob::Kind::PassedOver, input.job, ResultsLeftOutMessage(entries.results_left_out, name)};
}

std::optional<SourcedJob> JobStream::NextFolderEntry() {
  OpenFolder& folder = *folder_;
  if (folder.next == folder.pictures.size()) {
    folder_.reset();
    return std::nullopt;
  }
  ImageJob job = folder.job;
  job.FileName = std::move(folder.pictures[folder.next++]);
  const std::int64_t position = next_position_++;
  if (!IsMine(position)) return std::nullopt;
  // Tested after the shard, so that a process opens only its own files. A file passed over keeps
  // its position but uses up no job number.
  if (check_pictures_ && !IsReadablePicture(job.FileName))
    return SourcedJob{SourcedJob::Kind::PassedOver, job, NotAPictureMessage(job.FileName), position};
  return Job(std::move(job), folder.sheet, position);
}

std::optional<SourcedJob> JobStream::NextListLine() {
  OpenList& list = *list_;
  ListReader& in = list.file ? *list.file : standard_input_;
  const std::string name = list.file ? list.job.FileName : std::string("standard input");
  std::string line;
  const ListReader::Read read = in.NextLine(line, cancel_);
  // A line one byte over the limit is accepted if that byte is a '\r', which is removed below.
  const bool too_long = read == ListReader::Read::TooLong ||
                        (read == ListReader::Read::Line && line.size() > kLongestListLine &&
                         !(line.size() == kLongestListLine + 1 && line.back() == '\r'));
  if (read != ListReader::Read::Line || too_long) {
    // What the messages need is copied first, because the reset destroys what `list`, and for a
    // file `in`, refer to.
    ImageJob about = list.job;
    const std::int64_t line_number = list.line_number + 1;
    const int error = in.error();
    list_.reset();
    if (too_long)
      return SourcedJob{SourcedJob::Kind::Failure, about,
                        "The list \"" + name + "\", line " + std::to_string(line_number) + ", is longer than " +
                            std::to_string(kLongestListLine) +
                            " bytes, which no file name is: the list is read no further (it names one picture "
                            "per line)",
                        -1};
    if (read != ListReader::Read::Broken) return std::nullopt;
    return SourcedJob{SourcedJob::Kind::Failure, about,
                      "Cannot read the list \"" + name + "\" to its end: " + SystemErrorText(error), -1};
  }
  ++list.line_number;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Blank lines and comments take no position, though they do count in line_number.
  if (IsBlankOrComment(line)) return std::nullopt;
  const std::int64_t position = next_position_++;
  if (!IsMine(position)) return std::nullopt;
  ImageJob job = list.job;
  job.FileName = line;
  if (line.find('\0') != std::string::npos) {
    // The system would read the name only up to the NUL: another file than the one listed.
    const std::string where = (list.file ? list.job.FileName : std::string("standard input")) + ", line " +
                              std::to_string(list.line_number);
    return SourcedJob{SourcedJob::Kind::Failure, job, "Cannot load the picture named on " + where +
                                                          ": the name holds a NUL byte, which no file name can",
                      position};
  }
  return Job(std::move(job), list.sheet, position);
}

// Numbers only the jobs given here, unlike positions: under shard 1/3, positions 1, 4 and 7 get 0,
// 1 and 2 if all become jobs.
SourcedJob JobStream::Job(ImageJob job, std::shared_ptr<const std::vector<JobParameters>> sheet,
                          std::int64_t position) {
  SourcedJob item{SourcedJob::Kind::Job, std::move(job), {}, position, jobs_given_};
  item.sheet = std::move(sheet);
  // A list longer than an int can count shares the last number.
  if (jobs_given_ < std::numeric_limits<int>::max()) ++jobs_given_;
  return item;
}

}  // namespace orvex::cli

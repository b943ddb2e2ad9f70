/*
 * Runs the command line program from its arguments to its exit code. main sets up the process and
 * the stop signals, then Run parses the arguments, picks a display, and lets RunJobs pull jobs
 * from a JobStream through a JobRunner, with one observer passing events to the display and the
 * report. Usage mistakes are caught before any folder or report is made; later errors end in one
 * handler that first clears the display. The cancellation token is shared by the signals, the job
 * stream, the counting and the run.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLocale>

#include "appearance/exact_kernel.h"
#include "appearance/engine_table.h"
#include "cli/command_line.h"
#include "cli/job_report.h"
#include "cli/job_stream.h"
#include "cli/log_lines_display.h"
#include "cli/progress_line_display.h"
#include "cli/report_target.h"
#include "cli/run_observer.h"
#include "cli/shard_choice.h"
#include "cli/stop_signals.h"
#include "cli/terminal_text.h"
#include "engine/batch_run.h"
#include "engine/locale_settings.h"
#include "support/error.h"
#include "support/freed_memory.h"
#include "support/system_error_text.h"
#include "support/version.h"

namespace {

// Help and version texts end with this code as well. A run stopped by a signal uses none of these
// three but 128 plus the signal's number.
constexpr int kExitSaved = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::string VersionText() {
  return std::string(orvex::kApplicationTitle) + "\nEngines: " + orvex::AppearanceEngineNames(", ") +
         "\nSIMD target: " + orvex::WholeNumberKernelTarget() + "\n";
}

// Lists that can be read twice, first to count them: neither standard input nor a FIFO,
// which the count would empty, nor a device that never ends.
bool ListsCanBeCounted(const orvex::cli::CommandLine& command) {
  for (const orvex::cli::NamedInput& input : command.inputs) {
    std::error_code error;
    // Pictures named directly never prevent counting. The error argument makes a path that cannot
    // be examined count as not regular instead of throwing.
    if (input.is_list && (input.job.FileName == "-" || !std::filesystem::is_regular_file(input.job.FileName, error)))
      return false;
  }
  return true;
}

// Falls back to 80 columns when the system gives no size or a width of 0.
int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The jobs of the stream, counted by a stream of their own that looks at nothing but names
// (a folder's files are counted, pictures or not).
int CountJobs(const orvex::cli::CommandLine& command, const std::optional<orvex::cli::Shard>& shard,
              const orvex::CancellationToken& cancel) {
  orvex::cli::JobStream counting(command.inputs, shard, STDIN_FILENO, cancel, false);
  int count = 0;
  // Only items with a position of 0 or more are counted; the others come out of the stream too but
  // are no part of the total.
  while (const auto item = counting.Next())
    if (item->position >= 0) ++count;
  return count;
}

// The names the run was given, for a run that found no picture in them.
std::string NamedInputs(const orvex::cli::CommandLine& command) {
  std::string names;
  for (const orvex::cli::NamedInput& input : command.inputs) {
    if (!names.empty()) names += ", ";
    names += input.is_list && input.job.FileName == "-" ? std::string("standard input") : input.job.FileName;
  }
  return names;
}

// The count comes first, then the rate if there is one, then one closing sentence: nothing found,
// plainly done, or done with the output folder named.
std::string EndLines(const orvex::RunTally& tally, const orvex::cli::CommandLine& command, const std::string& rate) {
  std::string lines = orvex::RunCountLine(tally) + "\n";
  if (!rate.empty()) lines += rate + "\n";
  if (tally.saved + tally.skipped + tally.failed == 0) return lines + "No picture found in " + NamedInputs(command) + ".";
  if (command.output_directory.empty()) return lines + orvex::kDoneMessage;
  return lines + "Done.\nResult images are in " + command.output_directory + ".";
}

int Run(const std::vector<std::string>& arguments, orvex::CancellationToken& cancel,
        const orvex::cli::StopSignals& stop) {
  using namespace orvex;
  cli::CommandLine command;
  std::optional<cli::ShardChoice> shard;
  try {
    command = cli::ParseCommandLine(arguments);
    if (command.help) {
      std::cout << cli::HelpText();
      return kExitSaved;
    }
    if (command.version) {
      std::cout << VersionText();
      return kExitSaved;
    }
    if (command.inputs.empty()) throw cli::UsageError("no image given");
    cli::RequireReportTarget(command);
    shard = cli::ChooseShard(command, cli::ProcessEnvironment);
  } catch (const cli::UsageError& e) {
    std::cerr << "orvex-cli: " << cli::TerminalText(e.what()) << "\nTry 'orvex-cli --help' for more information.\n";
    return kExitUsage;
  }
  // The observer and the streams need the share alone; where the choice came from is only told in
  // the log.
  const std::optional<cli::Shard> share = shard ? std::optional(shard->shard) : std::nullopt;
  if (!command.quiet)
    for (const std::string& warning : command.warnings) std::cerr << "orvex-cli: warning: " << warning << '\n';

  // Declared outside the try so that the handler below can still clear a half-drawn line.
  std::unique_ptr<cli::RunDisplay> display;
  try {
    if (!command.output_directory.empty()) {
      // A folder that exists already is no error here, so a run can be repeated into the same one.
      std::error_code error;
      std::filesystem::create_directories(command.output_directory, error);
      if (error)
        throw Error("Cannot create the output folder \"" + command.output_directory + "\": " +
                    SystemErrorText(error.value()));
    }
    cli::JobStream stream(command.inputs, share, STDIN_FILENO, cancel);
    std::unique_ptr<cli::JobReportFile> report;
    if (command.report) report = std::make_unique<cli::JobReportFile>(*command.report);

    BatchSettings settings;
    ApplyLocale(QLocale::system(), settings);
    settings.engine = command.engine;
    settings.threads = command.threads;
    settings.output_directory = command.output_directory;
    settings.skip_existing = command.skip_existing;
    settings.preview_side = command.preview;
    settings.resource_advice = "Fewer threads (--threads) or a smaller job may go through.";
    settings.pixel_limit.most = command.max_pixels;
    settings.same_name_advice =
        "to keep both, run them with different --output-dir folders, or without --output-dir so that each result "
        "lands beside its own source";

    SystemClock clock;
    const bool report_on_standard_output = command.report && *command.report == "-";
    RunOptions options{command.keep_going, -1, true};
    // The rewritten line needs a terminal and a standard output that is free of the report. Quiet
    // runs take the other branch, where LogLinesDisplay prints failures only.
    if (!command.quiet && !report_on_standard_output && ::isatty(STDOUT_FILENO)) {
      display = std::make_unique<cli::ProgressLineDisplay>(std::cout, std::cerr, clock, TerminalColumns());
      // With a total the line reads "Image 3 of 10"; without one it is just "Image 3". The share
      // is passed on so that only this run's part is counted.
      if (ListsCanBeCounted(command)) options.total = CountJobs(command, share, cancel);
    } else {
      // With the report on standard output, the log goes to standard error.
      display = std::make_unique<cli::LogLinesDisplay>(report_on_standard_output ? std::cerr : std::cout, std::cerr,
                                                       command.quiet);
    }
    // With index 1 and count 4, these are the positions 1, 5, 9 and so on.
    if (shard)
      display->LogMessage("Taking the images whose positions in the list are " + std::to_string(shard->shard.index) +
                          " modulo " + std::to_string(shard->shard.count) + " (" + shard->origin + ")");

    cli::CommandLineObserver observer(*display, report.get(), share);
    JobRunner runner(settings, observer, cancel, clock);
    const Clock::Reading started = clock.Now();
    const RunTally tally = RunJobs(stream, runner, observer, options, cancel);
    const std::string rate = RunRateLine(tally.saved, clock.Now().steady - started.steady, settings.time_pattern);
    // A run that ends early does not get to EndLines, so its count goes to the log here.
    if (tally.cancelled || tally.ended_by_failure) display->LogMessage(RunCountLine(tally));
    if (tally.cancelled) {
      // The progress line is cleared and standard output flushed before the message, so that the
      // two streams do not mix on a terminal.
      display->ShowStop();
      std::cout.flush();
      const int signal = stop.received();
      std::cerr << "orvex-cli: stopped by " << (signal == SIGINT ? "SIGINT" : "SIGTERM") << "; "
                << StoppedImageText(tally) << "; the results saved before stay\n";
      // The shell's convention for a death by signal: 130 for SIGINT, 143 for SIGTERM.
      return 128 + signal;
    }
    if (tally.ended_by_failure) {
      display->ShowStop();
      return kExitFailed;
    }
    display->ShowEnd(EndLines(tally, command, rate));
    // When the run keeps going past failures, a single failed job still makes the exit code 1,
    // however many were saved.
    return tally.failed > 0 ? kExitFailed : kExitSaved;
  } catch (const Error& e) {
    // The display is still null when the error came before it was made, for instance from the
    // output folder.
    if (display) display->ShowStop();
    std::cout.flush();
    std::cerr << "orvex-cli: " << cli::TerminalText(e.what()) << '\n';
    return kExitFailed;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // A reader that stops early (orvex-cli ... | head) must not end the run: without the
  // signal, writes to the closed pipe fail quietly and the images are still processed.
  std::signal(SIGPIPE, SIG_IGN);
  // Has to come before the first output on the standard streams. From then on C++ streams have
  // buffers of their own, hence the explicit flushes in Run.
  std::ios::sync_with_stdio(false);
  // A run of many photos reuses what each job frees rather than have the system clear it
  // again for the next.
  orvex::KeepFreedMemory();
  // Declared before the StopSignals that is given it, and so destroyed after it.
  orvex::CancellationToken cancel;
  // Before any thread starts, so that every thread leaves the two signals to it.
  const orvex::cli::StopSignals stop(cancel);
  return Run(std::vector<std::string>(argv + 1, argv + argc), cancel, stop);
}

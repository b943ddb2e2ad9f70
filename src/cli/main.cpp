#include <iostream>
#include <string>
#include <vector>

#include <QLocale>

#include "cli/command_line.h"
#include "cli/terminal_observer.h"
#include "engine/batch_run.h"
#include "engine/job_table.h"

namespace {

constexpr int kExitSaved = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

orvex::BatchSettings SettingsFromLocale(const orvex::cli::CommandLine& command) {
  const QLocale locale = QLocale::system();
  orvex::BatchSettings settings;
  settings.decimal_separator = locale.decimalPoint().toStdString();
  settings.time_pattern = locale.timeFormat(QLocale::LongFormat).toStdString();
  settings.engine = command.engine;
  settings.threads = command.threads;
  return settings;
}

int Run(const std::vector<std::string>& arguments) {
  using namespace orvex;
  cli::CommandLine command;
  try {
    command = cli::ParseCommandLine(arguments);
    if (command.help) {
      std::cout << cli::HelpText();
      return kExitSaved;
    }
    if (command.version) {
      std::cout << "Orvex v. 5.5\n";
      return kExitSaved;
    }
    if (command.jobs.empty()) throw cli::UsageError("no image given");
    if (command.jobs.size() > static_cast<std::size_t>(JobTable::kCapacity))
      throw cli::UsageError(std::to_string(command.jobs.size()) + " images given; a run takes at most " +
                            std::to_string(JobTable::kCapacity));
  } catch (const cli::UsageError& e) {
    std::cerr << "orvex-cli: " << e.what() << "\nTry 'orvex-cli --help' for more information.\n";
    return kExitUsage;
  }

  JobTable jobs;
  for (const ImageJob& job : command.jobs) jobs.Append(job);
  cli::TerminalObserver observer(std::cout, command.quiet);
  CancellationToken cancel;
  SystemClock clock;
  const BatchResult result = RunBatch(jobs, SettingsFromLocale(command), observer, cancel, clock);
  if (result.outcome != BatchOutcome::Completed) {
    std::cout.flush();
    std::cerr << "orvex-cli: " << result.error << '\n';
    return kExitFailed;
  }
  observer.LogMessage(kDoneMessage);
  return kExitSaved;
}

}  // namespace

int main(int argc, char* argv[]) {
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}

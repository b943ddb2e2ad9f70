#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <QLocale>

#include "appearance/exact_kernel.h"
#include "appearance/visual_appearance.h"
#include "cli/command_line.h"
#include "cli/terminal_observer.h"
#include "engine/batch_run.h"
#include "engine/job_table.h"
#include "engine/locale_settings.h"
#include "support/version.h"

namespace {

constexpr int kExitSaved = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::string VersionText() {
  std::string engines;
  for (const orvex::AppearanceEngine engine : orvex::kAppearanceEngines)
    engines += (engines.empty() ? "" : ", ") + std::string(orvex::AppearanceEngineName(engine));
  return std::string(orvex::kApplicationTitle) + "\nEngines: " + engines +
         "\nSIMD target: " + orvex::WholeNumberKernelTarget() + "\n";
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
      std::cout << VersionText();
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
  BatchSettings settings;
  ApplyLocale(QLocale::system(), settings);
  settings.engine = command.engine;
  settings.threads = command.threads;
  cli::TerminalObserver observer(std::cout, command.quiet);
  CancellationToken cancel;
  SystemClock clock;
  const BatchResult result = RunBatch(jobs, settings, observer, cancel, clock);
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
  // A reader that stops early (orvex-cli ... | head) must not end the run: without the
  // signal, writes to the closed pipe fail quietly and the images are still processed.
  std::signal(SIGPIPE, SIG_IGN);
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}

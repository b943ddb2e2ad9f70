#include "cli_runner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_images.h"

namespace orvex::testing {
namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& arguments, const std::string& locale) {
  TempDir capture;
  std::string command = "env LC_ALL=";
  command += Quoted(locale);
  command += ' ';
  command += Quoted(ORVEX_CLI_PATH);
  for (const std::string& argument : arguments) {
    command += ' ';
    command += Quoted(argument);
  }
  command += " >";
  command += Quoted((capture / "out").string());
  command += " 2>";
  command += Quoted((capture / "err").string());
  const int status = std::system(command.c_str());
  CliResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = Slurp(capture / "out");
  result.err = Slurp(capture / "err");
  return result;
}

}  // namespace orvex::testing

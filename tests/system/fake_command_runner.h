#pragma once
// Scripted helper programs: records every argv and answers from a table
// keyed by the program name; unknown programs "cannot be started".

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "system/command_runner.h"

namespace vexlo::testing {

class FakeCommandRunner final : public system::CommandRunner {
 public:
  // Output of `run` for argv whose joined form (space-separated) equals key.
  std::map<std::string, std::string> outputs;
  // Program names that exist (for `launch`, and `run` of a key not listed).
  std::vector<std::string> installed;
  std::vector<std::vector<std::string>> calls;

  Result<system::CommandOutput> run(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
    calls.push_back(argv);
    if (auto it = outputs.find(join(argv)); it != outputs.end()) return system::CommandOutput{it->second, false};
    if (isInstalled(argv.front())) return system::CommandOutput{};
    return makeError("No such file or directory");
  }
  Status launch(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    if (isInstalled(argv.front())) return okStatus();
    return makeError("No such file or directory");
  }

  static std::string join(const std::vector<std::string>& argv) {
    std::string out;
    for (const auto& a : argv) out += (out.empty() ? "" : " ") + a;
    return out;
  }

 private:
  bool isInstalled(const std::string& program) const {
    for (const auto& p : installed) {
      if (p == program) return true;
    }
    for (const auto& [key, value] : outputs) {
      if (key.rfind(program + " ", 0) == 0) return true;
    }
    return false;
  }
};

}  // namespace vexlo::testing

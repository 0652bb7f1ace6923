#pragma once
// Helper programs as a table, for code that runs short tools through a
// process launcher (clipboard readers, settings programs): every start is
// recorded as its argv and answered from `outputs`, keyed by the argv joined
// with spaces. A program named in `installed` (or as the first word of an
// `outputs` key) starts and writes nothing for other argv; any other program
// fails to start the way a missing one does.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_process.h"

namespace vexlo::testing {

class FakePrograms final : public base::ProcessLauncher {
 public:
  std::map<std::string, std::string> outputs;
  std::vector<std::string> installed;
  std::vector<std::vector<std::string>> calls;

  Result<std::shared_ptr<base::Process>> start(const base::ProcessSpec& spec) override {
    std::vector<std::string> argv{spec.program};
    argv.insert(argv.end(), spec.args.begin(), spec.args.end());
    calls.push_back(argv);
    base::FakeProcessScript script;
    if (auto it = outputs.find(join(argv)); it != outputs.end()) {
      script.out.chunks = {it->second};
    } else if (!isInstalled(spec.program)) {
      return makeError("No such file or directory");
    }
    return std::shared_ptr<base::Process>(std::make_shared<base::FakeProcess>(std::move(script)));
  }

  static std::string join(const std::vector<std::string>& argv) {
    std::string out;
    for (const auto& a : argv) out += (out.empty() ? "" : " ") + a;
    return out;
  }

 private:
  [[nodiscard]] bool isInstalled(const std::string& program) const {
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

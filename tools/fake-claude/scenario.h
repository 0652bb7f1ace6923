#pragma once
// Scenario files of the substitute `claude`: what to print, when, and how to
// end. See README.md for the format.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fake_claude {

using Json = nlohmann::json;

struct Scenario {
  std::vector<Json> steps;
  std::string baseDir;  // folder of the scenario file, for relative stdoutFile paths
};

// Reads a whole-file JSON object {"steps":[…]} or JSON lines, one step each.
std::optional<Scenario> loadScenario(const std::string& path, std::string& error);

// The transcript printed when no scenario is given: a short successful run
// that answers with the prompt.
Scenario defaultScenario();

// Replaces {{name}} in every string of `value` (keys stay as they are).
Json substitute(const Json& value, const std::map<std::string, std::string>& vars);
std::string substitute(const std::string& text, const std::map<std::string, std::string>& vars);

}  // namespace fake_claude

/*
 * Turns a scenario file into a list of JSON steps, supplies a built-in three-step transcript when
 * none is given, and fills {{name}} placeholders in step values. A file is first read as one JSON
 * object with a "steps" array, and otherwise as one JSON object per line. The scenario's baseDir
 * comes from the file path.
 */
#include "scenario.h"

#include <fstream>
#include <sstream>

namespace fake_claude {

// Parsing uses the non-throwing form, so bad JSON gives a discarded value rather than an
// exception. Only the line form can report an error about the content.
std::optional<Scenario> loadScenario(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read scenario " + path;
    return std::nullopt;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  Scenario scenario;
  // For "dir/sub/run.jsonl" this gives "dir/sub". A bare "run.jsonl" gives ".". "/run.jsonl" gives
  // an empty string.
  const auto slash = path.rfind('/');
  scenario.baseDir = slash == std::string::npos ? "." : path.substr(0, slash);

  Json whole = Json::parse(text, nullptr, false);
  // A whole-file object without a "steps" array is not rejected here. It falls through to line
  // parsing, so a one-line object becomes a single step.
  if (!whole.is_discarded() && whole.is_object() && whole.contains("steps") && whole["steps"].is_array()) {
    for (auto& step : whole["steps"]) scenario.steps.push_back(step);
    return scenario;
  }
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Blank or whitespace-only lines are skipped but still counted, so error positions match the
    // file's own line numbers.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Json step = Json::parse(line, nullptr, false);
    if (step.is_discarded() || !step.is_object()) {
      error = path + ":" + std::to_string(number) + ": a step must be a JSON object";
      return std::nullopt;
    }
    scenario.steps.push_back(std::move(step));
  }
  return scenario;
}

Scenario defaultScenario() {
  Scenario s;
  s.baseDir = ".";
  // Placeholders such as {{cwd}} and {{prompt}} stay literal here. They are filled in when
  // substitute runs over each step.
  s.steps = {
      Json{{"stdout",
            {{"type", "system"},
             {"subtype", "init"},
             {"cwd", "{{cwd}}"},
             {"session_id", "{{session_id}}"},
             {"tools", {"Bash", "Edit", "Read", "Write"}},
             {"mcp_servers", Json::array()},
             {"model", "{{model}}"},
             {"permissionMode", "{{permission_mode}}"},
             {"apiKeySource", "none"},
             {"claude_code_version", "2.1.348"},
             {"uuid", "3f1c2b7a-0d4e-4a51-9f0e-6c2d8b9e1a01"}}}},
      Json{{"delayMs", 20},
           {"stdout",
            {{"type", "assistant"},
             {"message",
              {{"id", "msg_01FakeClaudeDefault"},
               {"type", "message"},
               {"role", "assistant"},
               {"model", "{{model}}"},
               {"content", {{{"type", "text"}, {"text", "Echo: {{prompt}}"}}}},
               {"stop_reason", nullptr},
               {"usage",
                {{"input_tokens", 12},
                 {"cache_creation_input_tokens", 0},
                 {"cache_read_input_tokens", 0},
                 {"output_tokens", 1}}}}},
             {"parent_tool_use_id", nullptr},
             {"session_id", "{{session_id}}"}}}},
      Json{{"stdout",
            {{"type", "result"},
             {"subtype", "success"},
             {"is_error", false},
             {"duration_ms", 812},
             {"duration_api_ms", 790},
             {"num_turns", 1},
             {"result", "Echo: {{prompt}}"},
             {"session_id", "{{session_id}}"},
             {"total_cost_usd", 0.0021},
             {"usage",
              {{"input_tokens", 12},
               {"cache_creation_input_tokens", 0},
               {"cache_read_input_tokens", 0},
               {"output_tokens", 9}}},
             {"permission_denials", Json::array()}}}},
  };
  return s;
}

std::string substitute(const std::string& text, const std::map<std::string, std::string>& vars) {
  // Text with no "{{" is returned unchanged without building a new string.
  if (text.find("{{") == std::string::npos) return text;
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto open = text.find("{{", pos);
    if (open == std::string::npos) break;
    const auto close = text.find("}}", open + 2);
    // An unclosed "{{" ends the scan, and the remainder is copied verbatim.
    if (close == std::string::npos) break;
    out.append(text, pos, open - pos);
    auto it = vars.find(text.substr(open + 2, close - open - 2));
    if (it != vars.end()) {
      out += it->second;
    } else {
      // Unknown names are kept as written. With x=A, "Hi {{x}} {{y}}" becomes "Hi A {{y}}".
      // Inserted values are never rescanned.
      out.append(text, open, close + 2 - open);
    }
    pos = close + 2;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

Json substitute(const Json& value, const std::map<std::string, std::string>& vars) {
  // Strings are rewritten and arrays and objects are walked recursively. Numbers, booleans and
  // null are returned unchanged.
  if (value.is_string()) return substitute(value.get<std::string>(), vars);
  if (value.is_array() || value.is_object()) {
    Json copy = value;
    for (auto& item : copy) item = substitute(item, vars);
    return copy;
  }
  return value;
}

}  // namespace fake_claude

// The substitute `claude`: honours the print-mode command line the host uses,
// records how it was started, and replays a scenario. Usage: README.md.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mcp_client.h"
#include "scenario.h"

// Read by record, which copies every NAME=VALUE entry of the environment into the recorded
// document.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace fake_claude {
namespace {

// Command-line settings filled by parse; an unset optional means the flag was absent, and
// askAndAct and main read these when deciding permissions and filling template variables.
struct Options {
  bool print = false;
  bool verbose = false;
  std::string outputFormat = "text";
  std::optional<std::string> model;
  std::optional<std::string> maxTurns;
  std::optional<std::string> systemPrompt;
  bool skipPermissions = false;
  std::optional<std::string> resume;
  std::optional<std::string> mcpConfig;
  std::optional<std::string> permissionPromptTool;
  std::optional<std::string> permissionMode;
  std::optional<std::string> permissionPrompts;
  std::optional<std::string> tools;
  std::optional<std::string> allowedTools;
  std::optional<std::string> disallowedTools;
  bool strictMcpConfig = false;
  std::optional<std::string> prompt;
};

// Prints to stderr and yields exit code 1, so parse can return the call directly as its failure
// result.
int usageError(const std::string& message) {
  std::cerr << "error: " << message << "\n";
  return 1;
}

// Loops until every byte is out, resuming after partial writes and after EINTR; any other error
// returns false with part of the data possibly already written.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Parses the arguments of Claude Code's print mode; the prompt is always the
// last argument, whatever it looks like.
std::optional<int> parse(const std::vector<std::string>& args, Options& o) {
  // Returns nullopt when the command line is accepted, otherwise the exit code main should return;
  // with no arguments there is no prompt and no --print, so the missing --print refusal applies.
  if (args.empty()) return usageError("interactive mode is not supported by the substitute; pass --print");
  const std::size_t last = args.size() - 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::optional<std::string>& into) -> bool {
      // A value may not be the last argument, which is reserved for the prompt: for -p --model hi,
      // last is 2 and --model at index 1 finds i + 1 == 2, so it reports a missing argument.
      if (i + 1 >= last) return false;
      into = args[++i];
      return true;
    };
    // Tested before any option match, so a final --print or --verbose becomes the prompt text
    // rather than a flag.
    if (i == last) {
      o.prompt = a;
    } else if (a == "--" && i + 1 == last) {
      continue;  // end of options: the prompt follows
    } else if (a == "--print" || a == "-p") {
      o.print = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--output-format") {
      std::optional<std::string> v;
      if (!value(v)) return usageError("option '--output-format <format>' argument missing");
      if (*v != "text" && *v != "json" && *v != "stream-json") {
        return usageError("option '--output-format <format>' argument '" + *v + "' is invalid");
      }
      o.outputFormat = *v;
    } else if (a == "--model") {
      if (!value(o.model)) return usageError("option '--model <model>' argument missing");
    } else if (a == "--max-turns") {
      if (!value(o.maxTurns)) return usageError("option '--max-turns <turns>' argument missing");
      // Digits only and not zero: 007 passes as 7, while 0, -1 and 3.5 are rejected.
      if (o.maxTurns->empty() || o.maxTurns->find_first_not_of("0123456789") != std::string::npos ||
          std::stoul(*o.maxTurns) == 0) {
        return usageError("--max-turns must be a positive integer");
      }
    } else if (a == "--system-prompt") {
      if (!value(o.systemPrompt)) return usageError("option '--system-prompt <prompt>' argument missing");
    } else if (a == "--dangerously-skip-permissions") {
      o.skipPermissions = true;
    } else if (a == "--resume" || a == "-r") {
      if (!value(o.resume)) return usageError("option '--resume <sessionId>' argument missing");
    } else if (a == "--mcp-config") {
      if (!value(o.mcpConfig)) return usageError("option '--mcp-config <configs...>' argument missing");
    } else if (a == "--permission-prompt-tool") {
      if (!value(o.permissionPromptTool))
        return usageError("option '--permission-prompt-tool <tool>' argument missing");
    } else if (a == "--permission-mode") {
      if (!value(o.permissionMode)) return usageError("option '--permission-mode <mode>' argument missing");
      // The mode must match one of these names exactly, case included.
      static const std::vector<std::string> kModes = {"acceptEdits", "auto",    "bypassPermissions",
                                                      "manual",      "dontAsk", "plan"};
      if (std::find(kModes.begin(), kModes.end(), *o.permissionMode) == kModes.end()) {
        return usageError("option '--permission-mode <mode>' argument '" + *o.permissionMode + "' is invalid");
      }
    } else if (a == "--permission-prompts") {
      if (!value(o.permissionPrompts)) return usageError("option '--permission-prompts <target>' argument missing");
      if (*o.permissionPrompts != "host" && *o.permissionPrompts != "none") {
        return usageError("option '--permission-prompts <target>' argument '" + *o.permissionPrompts + "' is invalid");
      }
    } else if (a == "--tools") {
      if (!value(o.tools)) return usageError("option '--tools <tools...>' argument missing");
    } else if (a == "--allowedTools" || a == "--allowed-tools") {
      if (!value(o.allowedTools)) return usageError("option '--allowedTools <tools...>' argument missing");
    } else if (a == "--disallowedTools" || a == "--disallowed-tools") {
      if (!value(o.disallowedTools)) return usageError("option '--disallowedTools <tools...>' argument missing");
    } else if (a == "--strict-mcp-config") {
      o.strictMcpConfig = true;
    } else {
      return usageError("unknown option '" + a + "'");
    }
  }
  // These checks run after the loop, so an unknown option is reported before a missing --print.
  if (!o.print) return usageError("interactive mode is not supported by the substitute; pass --print");
  if (!o.prompt)
    return usageError("Input must be provided either through stdin or as a prompt argument when using --print");
  // text and json pass the value check above but are refused just below; stream-json without
  // --verbose gets its own message, still with exit code 1.
  if (o.outputFormat == "stream-json" && !o.verbose) {
    std::cerr << "Error: When using --print, --output-format=stream-json requires --verbose\n";
    return 1;
  }
  if (o.outputFormat != "stream-json") return usageError("the substitute only speaks --output-format stream-json");
  return std::nullopt;
}

// Writes a pretty-printed JSON document of arguments, working directory, environment, prompt and
// pid, replacing invalid UTF-8 instead of throwing; entries without = are dropped and a repeated
// name keeps its last value.
void record(const std::string& path, const std::vector<std::string>& args, const Options& o) {
  Json env = Json::object();
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // If the working directory can't be read, ec is set and an empty path is recorded instead of an
  // exception.
  std::error_code ec;
  const Json doc{{"args", args},
                 {"cwd", std::filesystem::current_path(ec).string()},
                 {"env", env},
                 {"prompt", *o.prompt},
                 {"pid", ::getpid()}};
  // Whole file or nothing: tests read it while we may still be running.
  const std::string tmp = path + ".tmp." + std::to_string(::getpid());
  {
    // The pid suffix keeps concurrent runs with one target from sharing a temporary file; the
    // block closes and flushes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  }
  // Errors are swallowed: a failed rename leaves the temporary file and no record.
  std::filesystem::rename(tmp, path, ec);
}

// What a signal does, prepared before it can arrive (the handler may only
// call async-signal-safe functions).
struct SignalPlan {
  // -1 until configureSignal prepares this signal; onSignal is only installed alongside a real
  // code.
  volatile sig_atomic_t exitCode = -1;
  // Fixed storage so the handler can write without allocating.
  char message[1024] = {};
  std::size_t messageSize = 0;
};
// Indexed by signal number; configureSignal fills an entry before installing onSignal for it.
SignalPlan g_plans[NSIG];

// Uses only write and _exit, which are async-signal-safe, and reads nothing but the prepared plan.
extern "C" void onSignal(int sig) {
  const SignalPlan& plan = g_plans[sig];
  if (plan.messageSize > 0) {
    [[maybe_unused]] const ssize_t n = ::write(2, plan.message, plan.messageSize);
  }
  ::_exit(plan.exitCode);
}

// Accepts a raw integer or one of the listed names; any other value yields 0.
int signalNumber(const Json& value) {
  if (value.is_number_integer()) return value.get<int>();
  if (!value.is_string()) return 0;
  const std::map<std::string, int> names = {{"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}, {"SIGINT", SIGINT},
                                            {"SIGHUP", SIGHUP},   {"SIGABRT", SIGABRT}, {"SIGSEGV", SIGSEGV},
                                            {"SIGPIPE", SIGPIPE}, {"SIGQUIT", SIGQUIT}};
  auto it = names.find(value.get<std::string>());
  return it == names.end() ? 0 : it->second;
}

// An object with exit installs onSignal with that code and optional stderr text; the string ignore
// sets SIG_IGN; any other value restores the default action. Example: {exit: 143, stderr: bye}
// makes a later signal print bye and a newline, then exit 143.
void configureSignal(int sig, const Json& how) {
  struct sigaction action {};
  if (how.is_object() && how.contains("exit")) {
    g_plans[sig].exitCode = how["exit"].get<int>();
    const std::string message = how.contains("stderr") ? how["stderr"].get<std::string>() + "\n" : "";
    // The size includes the added newline; a 2000-byte text is cut to 1024 bytes, dropping that
    // newline. The plan is complete before sigaction runs.
    g_plans[sig].messageSize = std::min(message.size(), sizeof g_plans[sig].message);
    std::memcpy(g_plans[sig].message, message.data(), g_plans[sig].messageSize);
    action.sa_handler = onSignal;
  } else if (how == "ignore") {
    action.sa_handler = SIG_IGN;
  } else {
    action.sa_handler = SIG_DFL;
  }
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

// Strings are substituted and written as they are; any other JSON is substituted, then dumped
// compactly with invalid UTF-8 replaced, one line per call.
std::string lineOf(const Json& value, const std::map<std::string, std::string>& vars) {
  if (value.is_string()) return substitute(value.get<std::string>(), vars) + "\n";
  return substitute(value, vars).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Turns each pair of hex digits into one byte; an odd trailing digit is ignored, and a non-hex
// pair throws from stoi, which main reports as a bad scenario step.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Copies the file to stdout repeat times in 1 MiB chunks, reopening it for each pass; a repeat of
// zero or less writes nothing and succeeds.
bool streamFile(const std::string& path, int repeat) {
  std::vector<char> buffer(1 << 20);
  for (int r = 0; r < repeat; ++r) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
      std::cerr << "fake-claude: cannot read " << path << "\n";
      return false;
    }
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
      if (!writeAll(1, buffer.data(), n)) {
        std::fclose(f);
        return false;
      }
    }
    std::fclose(f);
  }
  return true;
}

// Restores the default action first, so a handler or ignore set by an earlier step can't intercept
// the signal; if raise returns and pause is woken, the exit code still follows the 128 plus signal
// convention shells report.
[[noreturn]] void dieBy(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  ::raise(sig);
  ::pause();
  ::_exit(128 + sig);
}

// One tool use that needs permission, asked through the prompt tool the way
// Claude Code does: prints the assistant's tool_use, then the tool_result
// (the tool "runs": a Write writes its file, anything else only reports),
// or an is_error tool_result with the denial's message, kept for the result.
bool listed(const std::optional<std::string>& commaList, const std::string& name) {
  // Splits on commas with no trimming, so Bash, Write does not list Write; for Bash,Write the
  // second piece runs from index 5 to the end and matches.
  if (!commaList) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = commaList->find(',', start);
    if (commaList->substr(start, end - start) == name) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// Returns false only when writing to stdout fails; a denial still returns true.
bool askAndAct(const Json& use, const Options& o, std::map<std::string, std::string>& vars, Json& denials) {
  const std::string toolName = use.value("tool_name", "Bash");
  // Substituted with the current vars, so the input can use tool_result from an earlier ask.
  const Json input = substitute(use.value("input", Json::object()), vars);
  const std::string toolUseId = use.value("tool_use_id", "toolu_01");
  const Json toolUse{
      {"type", "assistant"},
      {"message",
       {{"id", "msg_ask_" + toolUseId},
        {"role", "assistant"},
        {"content", Json::array({{{"type", "tool_use"}, {"id", toolUseId}, {"name", toolName}, {"input", input}}})},
        {"usage", {{"input_tokens", 5}, {"output_tokens", 1}}}}}};
  std::string line = toolUse.dump() + "\n";
  if (!writeAll(1, line.data(), line.size())) return false;
  PermissionAnswer answer;
  // Like Claude Code: a tool left out of --tools does not exist in the
  // session, a refused one is refused, an allowed one runs without asking.
  if ((o.tools && !listed(o.tools, toolName)) || listed(o.disallowedTools, toolName)) {
    answer = PermissionAnswer{false, Json::object(), "No such tool available: " + toolName};
  } else if (o.skipPermissions || listed(o.allowedTools, toolName)) {
    answer = PermissionAnswer{true, input, ""};
  } else if (!o.mcpConfig || !o.permissionPromptTool) {
    // Without both an MCP config and a prompt tool there is nobody to ask, so the use is denied.
    answer = PermissionAnswer{false, Json::object(), "This command requires approval"};
  } else {
    answer = askPermission(*o.mcpConfig, *o.permissionPromptTool, toolName, input, toolUseId);
  }
  Json result{{"type", "tool_result"}, {"tool_use_id", toolUseId}};
  if (answer.allow) {
    // Only an allowed Write with a file_path touches the disk, using the possibly updated input;
    // without content it writes an empty file.
    if (toolName == "Write" && answer.updatedInput.contains("file_path")) {
      std::ofstream(answer.updatedInput["file_path"].get<std::string>()) << answer.updatedInput.value("content", "");
    }
    result["content"] = "ran " + toolName + " " + answer.updatedInput.dump();
    // tool_result feeds later scenario lines, prefixed allowed: or denied: so a scenario can echo
    // the outcome.
    vars["tool_result"] = "allowed: " + result["content"].get<std::string>();
  } else {
    vars["tool_result"] = "denied: " + answer.message;
    result["content"] = answer.message;
    result["is_error"] = true;
    // Records the input as substituted before any prompt-tool update; replay attaches this list to
    // result lines.
    denials.push_back(Json{{"tool_name", toolName}, {"tool_use_id", toolUseId}, {"tool_input", input}});
  }
  line = Json{{"type", "user"}, {"message", {{"role", "user"}, {"content", Json::array({result})}}}}.dump() + "\n";
  return writeAll(1, line.data(), line.size());
}

// A program a tool would start (a test suite, a build): it stays in this
// process's group, its streams on /dev/null, and nobody waits for it.
bool spawnDetached(const std::vector<std::string>& argv) {
  // The child inherits this process's group, so signals sent to the group reach it too.
  if (argv.empty()) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  // The parent reports success once fork works, even if exec fails later in the child with 127;
  // the child is never reaped.
  if (pid > 0) return true;
  const int devNull = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) ::dup2(devNull, fd);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// vars is a copy, so tool_result set by askAndAct lives only for this run. Within one step the
// keys act in a fixed order: delays, signal setup, permission ask, stdout, stderr, hex output,
// file output, spawn, closing stdout, waiting, kill, then exit.
int replay(const Scenario& scenario, std::map<std::string, std::string> vars, const Options& options) {
  Json denials = Json::array();
  for (const Json& step : scenario.steps) {
    if (step.contains("delayMs")) std::this_thread::sleep_for(std::chrono::milliseconds(step["delayMs"].get<int>()));
    if (step.contains("sleepMs")) std::this_thread::sleep_for(std::chrono::milliseconds(step["sleepMs"].get<int>()));
    if (step.contains("onSigterm")) configureSignal(SIGTERM, step["onSigterm"]);
    if (step.contains("onSigint")) configureSignal(SIGINT, step["onSigint"]);
    if (step.contains("askPermission") && !askAndAct(step["askPermission"], options, vars, denials)) return 1;
    if (step.contains("stdout")) {
      Json out = step["stdout"];
      // A result line lists what was denied, as Claude Code's does.
      if (out.is_object() && out.value("type", "") == "result" && !out.contains("permission_denials")) {
        out["permission_denials"] = denials;
      }
      const std::string line = lineOf(out, vars);
      if (!writeAll(1, line.data(), line.size())) return 1;
    }
    if (step.contains("stderr")) {
      const std::string line = lineOf(step["stderr"], vars);
      // Failures writing stderr are ignored, unlike stdout, where a failure ends the run with 1.
      writeAll(2, line.data(), line.size());
    }
    if (step.contains("stdoutHex")) {
      const std::string bytes = fromHex(step["stdoutHex"].get<std::string>());
      if (!writeAll(1, bytes.data(), bytes.size())) return 1;
    }
    if (step.contains("stderrHex")) {
      const std::string bytes = fromHex(step["stderrHex"].get<std::string>());
      writeAll(2, bytes.data(), bytes.size());
    }
    if (step.contains("stdoutFile")) {
      std::string file = step["stdoutFile"].get<std::string>();
      // Relative paths resolve against the scenario's baseDir, not the working directory.
      if (file.empty() || file.front() != '/') file = scenario.baseDir + "/" + file;
      if (!streamFile(file, step.value("repeat", 1))) return 1;
    }
    if (step.contains("spawn") && !spawnDetached(step["spawn"].get<std::vector<std::string>>())) return 1;
    // Later stdout writes then fail and end the replay with 1.
    if (step.contains("closeStdout")) ::close(1);
    if (step.value("waitForSignal", false)) {
      // Never returns by itself; only a signal whose plan or default action ends the process gets
      // out.
      for (;;) ::pause();
    }
    if (step.contains("kill")) dieBy(signalNumber(step["kill"]));
    // The first step with exit ends the replay; running out of steps returns 0.
    if (step.contains("exit")) return step["exit"].get<int>();
  }
  return 0;
}

}  // namespace
}  // namespace fake_claude

int main(int argc, char** argv) {
  using namespace fake_claude;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Answered only as the sole argument; otherwise --version reaches parse, where it is rejected as
  // unknown or taken as the prompt.
  if (args.size() == 1 && (args[0] == "--version" || args[0] == "-v")) {
    std::cout << "2.1.348 (Claude Code)\n";
    return 0;
  }
  if (args.size() >= 2 && args[0] == "auth" && args[1] == "status") {
    // When set, the variable's text replaces the whole printed line.
    const char* status = std::getenv("FAKE_CLAUDE_AUTH_STATUS");
    std::cout << (status != nullptr ? status
                                    : R"({"loggedIn":true,"authMethod":"claude.ai","apiProvider":"firstParty"})")
              << "\n";
    return 0;
  }

  Options options;
  if (auto failed = parse(args, options)) return *failed;
  // Recording follows a successful parse, so rejected command lines leave no record; only the
  // first %p becomes the pid, giving concurrent runs separate files.
  if (const char* path = std::getenv("FAKE_CLAUDE_RECORD"); path != nullptr && *path != '\0') {
    std::string target = path;
    if (auto at = target.find("%p"); at != std::string::npos) target.replace(at, 2, std::to_string(::getpid()));
    record(target, args, options);
  }

  Scenario scenario;
  std::string scenarioPath;
  if (const char* path = std::getenv("FAKE_CLAUDE_SCENARIO"); path != nullptr) scenarioPath = path;
  if (const char* dir = std::getenv("FAKE_CLAUDE_SCENARIO_DIR"); dir != nullptr && *dir != '\0') {
    // The prompt's first word picks a scenario, so concurrent runs of one
    // test (or one page) can behave differently.
    const std::string& prompt = *options.prompt;
    // For the prompt alpha run tests, word is alpha and dir/alpha.jsonl is used if it exists; the
    // character check keeps slashes and dots out of the path, and a missing file leaves
    // FAKE_CLAUDE_SCENARIO in effect.
    const std::string word = prompt.substr(0, prompt.find_first_of(" \t\n"));
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyz"
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") == std::string::npos;
    std::error_code ec;
    if (plain && std::filesystem::exists(std::string(dir) + "/" + word + ".jsonl", ec)) {
      scenarioPath = std::string(dir) + "/" + word + ".jsonl";
    }
  }
  // An empty path from both sources means defaultScenario; a path that fails to load exits 2 with
  // the loader's message.
  if (const char* path = scenarioPath.c_str(); *path != '\0') {
    std::string error;
    auto loaded = loadScenario(path, error);
    if (!loaded) {
      std::cerr << "fake-claude: " << error << "\n";
      return 2;
    }
    scenario = std::move(*loaded);
  } else {
    scenario = defaultScenario();
  }

  std::error_code ec;
  // Values the scenario's lines can have substituted; absent options get fixed defaults, and
  // skipping permissions reports bypassPermissions over any --permission-mode.
  const std::map<std::string, std::string> vars = {
      {"prompt", *options.prompt},
      {"cwd", std::filesystem::current_path(ec).string()},
      {"model", options.model.value_or("claude-sonnet-4-6")},
      {"session_id", options.resume.value_or("5b1e3c9a-7f2d-4e8b-a6c1-0d9f8e7a6b5c")},
      {"permission_mode", options.skipPermissions ? "bypassPermissions" : options.permissionMode.value_or("default")},
      {"system_prompt", options.systemPrompt.value_or("")},
      {"max_turns", options.maxTurns.value_or("")},
      {"pid", std::to_string(::getpid())},
  };
  // Exceptions from malformed steps, such as a non-integer exit, become exit code 2 with a message
  // instead of terminating the process.
  try {
    return replay(scenario, vars, options);
  } catch (const std::exception& e) {
    std::cerr << "fake-claude: bad scenario step: " << e.what() << "\n";
    return 2;
  }
}

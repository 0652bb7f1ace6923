/*
 * Asks an MCP server's permission-prompt tool whether one tool use may go ahead. askPermission
 * splits the mcp__SERVER__TOOL name, reads that server's entry from the JSON config file, and
 * starts it as a child through Server, which speaks newline-delimited JSON-RPC over two pipes.
 * Requests go out in a fixed order with ids 0 to 3: discover, initialize (then the initialized
 * notification), tools/list, then tools/call. Each failure along the way becomes a refusal
 * carrying a message, never an error. Only a first text block whose JSON has behavior allow grants
 * permission.
 */
#include "mcp_client.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace fake_claude {
namespace {

// A denial with an empty updated input and the given message.
PermissionAnswer refused(const std::string& why) { return PermissionAnswer{false, Json::object(), why}; }

class Server {
 public:
  // Starts `command args…` with the config's env added to ours.
  bool start(const Json& entry) {
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return false;
    // The command is passed to execve as a path, so it is not searched for on PATH.
    std::vector<std::string> argv{entry.value("command", "")};
    const Json args = entry.contains("args") ? entry["args"] : Json::array();
    for (const auto& a : args) argv.push_back(a.get<std::string>());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    const Json extra = entry.contains("env") ? entry["env"] : Json::object();
    // Config env entries are appended after the inherited ones; each value must be a string or get
    // throws.
    for (auto it = extra.begin(); it != extra.end(); ++it) env.push_back(it.key() + "=" + it->get<std::string>());
    m_pid = ::fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      ::close(toChild[1]);
      ::close(fromChild[0]);
      std::vector<char*> cargv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      std::vector<char*> cenv;
      for (auto& e : env) cenv.push_back(e.data());
      cenv.push_back(nullptr);
      ::execve(cargv[0], cargv.data(), cenv.data());
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // Each end the child uses was closed above, so the server sees end of input once m_in closes.
    m_in = ::fdopen(toChild[1], "w");
    m_out = ::fdopen(fromChild[0], "r");
    return m_in != nullptr && m_out != nullptr;
  }
  ~Server() {
    // m_in is closed before waitpid so the server reads end of input and can exit, instead of both
    // sides blocking.
    if (m_in != nullptr) std::fclose(m_in);
    if (m_out != nullptr) std::fclose(m_out);
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  }
  void send(const Json& message) {
    const std::string line = message.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), m_in);
    std::fflush(m_in);
  }
  // The response to request `id` (other lines are skipped); null when the
  // server's output ends first.
  Json responseTo(int id) {
    std::string line;
    // Reads byte by byte until a newline; unparsable lines and responses with other ids are
    // skipped, and a final line without a newline is dropped.
    for (int c; (c = std::fgetc(m_out)) != EOF;) {
      if (c != '\n') {
        line.push_back(static_cast<char>(c));
        continue;
      }
      Json message = Json::parse(line, nullptr, false);
      line.clear();
      if (message.is_object() && message.value("id", Json()) == id) return message;
    }
    return nullptr;
  }
  Json request(int id, const std::string& method, Json params) {
    Json message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) message["params"] = std::move(params);
    send(message);
    return responseTo(id);
  }

 private:
  pid_t m_pid = -1;
  FILE* m_in = nullptr;
  FILE* m_out = nullptr;
};

}  // namespace

PermissionAnswer askPermission(const std::string& mcpConfigPath, const std::string& promptTool,
                               const std::string& toolName, const Json& input, const std::string& toolUseId) {
  // mcp__SERVER__TOOL
  const auto second = promptTool.rfind("__");
  // For mcp__perm__approve, second is 9, so server is perm and tool is approve; second <= 5
  // rejects names with no server part, such as mcp__x, where the only __ is the prefix's.
  if (promptTool.rfind("mcp__", 0) != 0 || second == std::string::npos || second <= 5) {
    return refused("bad --permission-prompt-tool " + promptTool);
  }
  const std::string server = promptTool.substr(5, second - 5);
  const std::string tool = promptTool.substr(second + 2);
  std::ifstream file(mcpConfigPath);
  std::stringstream text;
  text << file.rdbuf();
  const Json config = Json::parse(text.str(), nullptr, false);
  if (!config.is_object() || !config.contains("mcpServers") || !config["mcpServers"].contains(server)) {
    return refused("MCP server " + server + " not found in " + mcpConfigPath);
  }
  ::signal(SIGPIPE, SIG_IGN);
  Server s;
  if (!s.start(config["mcpServers"][server])) return refused("cannot start MCP server " + server);
  // The order Claude Code 2.1.349 was seen to use.
  s.request(0, "server/discover", nullptr);
  const Json init = s.request(1, "initialize",
                              Json{{"protocolVersion", "2025-11-25"},
                                   {"capabilities", Json::object()},
                                   {"clientInfo", {{"name", "claude-code"}, {"version", "2.1.348"}}}});
  if (!init.contains("result")) return refused("MCP server " + server + " did not initialize");
  s.send(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  const Json list = s.request(2, "tools/list", Json::object());
  bool listed = false;
  const Json tools =
      list.is_object() && list.contains("result") ? list["result"].value("tools", Json::array()) : Json::array();
  // Any entry with the exact name counts; an empty or missing list refuses.
  for (std::size_t i = 0; i < tools.size(); ++i) listed = listed || tools[i].value("name", "") == tool;
  if (!listed) return refused("MCP tool " + tool + " not listed by " + server);
  const Json call =
      s.request(3, "tools/call",
                Json{{"name", tool},
                     {"arguments", {{"tool_name", toolName}, {"input", input}, {"tool_use_id", toolUseId}}},
                     {"_meta", {{"claudecode/toolUseId", toolUseId}}}});
  const Json content = call.value("result", Json::object()).value("content", Json::array());
  if (!content.is_array() || content.empty() || !content[0].contains("text")) {
    return refused("MCP tool " + tool + " answered without a text block: " + call.dump());
  }
  const Json answer = Json::parse(content[0]["text"].get<std::string>(), nullptr, false);
  // Without updatedInput the original input is used; anything other than allow is a denial, with
  // denied as the default message.
  if (answer.value("behavior", "") == "allow") return PermissionAnswer{true, answer.value("updatedInput", input), ""};
  return refused(answer.value("message", "denied"));
}

}  // namespace fake_claude

#include "runner/run_journal.h"

#include <iostream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/json.h"

namespace vexlo::runner {

namespace {

constexpr std::chrono::milliseconds kAfterKill{1000};

struct Note {
  std::uint32_t pid = 0;
  std::string startTime;
  std::string projectId;
  std::uint32_t hostPid = 0;
  std::string hostStartTime;
};

// Notes are our own files, but a half-written or hand-edited one must only
// ever be dropped, never acted on.
std::optional<Note> parseNote(const std::string& text) {
  const Json json = Json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto uint = [&](const char* key) -> std::optional<std::uint32_t> {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number_unsigned()) return std::nullopt;
    const auto value = it->get<std::uint64_t>();
    if (value == 0 || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  };
  const auto str = [&](const char* key) -> std::optional<std::string> {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
  };
  auto pid = uint("pid");
  auto hostPid = uint("hostPid");
  auto start = str("startTime");
  auto hostStart = str("hostStartTime");
  const auto project = json.find("projectId");
  if (!pid || !hostPid || !start || !hostStart || project == json.end() || !project->is_string()) return std::nullopt;
  return Note{*pid, *start, project->get<std::string>(), *hostPid, *hostStart};
}

}  // namespace

RunJournal::RunJournal(std::filesystem::path dir, std::shared_ptr<ProcessTable> processes)
    : m_dir(std::move(dir)), m_processes(std::move(processes)) {
  m_selfPid = m_processes->selfPid();
  m_selfStart = m_processes->startTime(m_selfPid);
}

std::filesystem::path RunJournal::noteOf(std::uint32_t pid) const { return m_dir / (std::to_string(pid) + ".json"); }

void RunJournal::record(std::uint32_t pid, const std::string& projectId) {
  const auto start = m_processes->startTime(pid);
  // Already gone (or this system cannot tell): nothing could be left over.
  if (!start || !m_selfStart) return;
  std::error_code ec;
  std::filesystem::create_directories(m_dir, ec);
  const Json note{{"pid", pid},
                  {"startTime", *start},
                  {"projectId", projectId},
                  {"hostPid", m_selfPid},
                  {"hostStartTime", *m_selfStart}};
  if (auto written = writeFileAtomically(noteOf(pid), note.dump()); !written) {
    std::cerr << "[Runner] Could not note the run of process " << pid << ": " << written.error() << "\n";
  }
}

void RunJournal::forget(std::uint32_t pid) {
  std::error_code ec;
  std::filesystem::remove(noteOf(pid), ec);
}

std::vector<LeftoverRun> RunJournal::sweep(std::chrono::milliseconds grace) {
  std::vector<LeftoverRun> stopped;
  std::error_code ec;
  std::filesystem::directory_iterator it(m_dir, ec);
  if (ec) return stopped;  // no folder: no run was ever noted
  std::vector<std::filesystem::path> files;
  for (const auto& entry : it) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  for (const auto& file : files) {
    auto read = readFileIfExists(file);
    const std::string text = read && *read ? **read : std::string();
    const auto note = parseNote(text);
    if (!note) {
      std::filesystem::remove(file, ec);
      continue;
    }
    // Its instance still runs and still watches it (this one, or a
    // `vexlo invoke` now running).
    if (m_processes->startTime(note->hostPid) == note->hostStartTime) continue;
    if (m_processes->startTime(note->pid) == note->startTime &&
        m_processes->signal(note->pid, note->startTime, StopSignal::Terminate)) {
      if (!m_processes->waitGone(note->pid, note->startTime, grace)) {
        m_processes->signal(note->pid, note->startTime, StopSignal::Kill);
        m_processes->waitGone(note->pid, note->startTime, kAfterKill);
      }
      stopped.push_back({note->projectId, note->pid});
      std::cout << "[Runner] Stopped Claude Code (process " << note->pid << ", project " << note->projectId
                << ") left running by an earlier start" << std::endl;
    }
    // A run of this instance may have been noted under the same id since
    // (the id of a long-gone process came back): that note stays.
    if (auto again = readFileIfExists(file); again && *again && **again == text) std::filesystem::remove(file, ec);
  }
  return stopped;
}

}  // namespace vexlo::runner

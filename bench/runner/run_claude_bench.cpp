// Throughput and memory of run_claude on a large stream, beside the floor:
// the same substitute writing the same file into a pipe, read with getline
// and parsed line by line with the same JSON library, doing nothing else.
// Each measurement runs in its own child process so peak RSS is its own.
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "base/json.h"
#include "platform/platform.h"
#include "runner/claude_runner.h"
#include "transcript_generator.h"

namespace {

namespace fs = std::filesystem;
using vexlo::Json;

// One measurement. The child sends it to the parent as raw bytes through a pipe, so it holds only
// plain fields. A default-constructed value has ok false and marks a failed or missing
// measurement.
struct Figures {
  double seconds = 0;
  unsigned long long events = 0;  // run events (runner) or parsed lines (floor)
  // The parent fills this from the child's rusage after reaping it, never from the child's own
  // copy. print divides it by 1024 to show megabytes.
  long peakRssKb = 0;
  bool ok = false;
};

// Counts every event handed to it, whatever its kind, and does nothing else, so the measured time
// is the runner's own cost. The return value is true only for JSON objects.
class CountingSink final : public vexlo::core::EventSink {
 public:
  bool send(const Json& event) override {
    ++count;
    return event.is_object();
  }
  unsigned long long count = 0;
};

// Runs `work` in a child; returns its figures and the child's own peak RSS.
template <class Work>
Figures inChild(Work work) {
  // The pipe carries one Figures from the child back to the parent.
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The struct is written as raw bytes. This works because parent and child are the same process
    // image with the same layout. The parent takes ok from these bytes, not from the exit status.
    const Figures f = work();
    [[maybe_unused]] const ssize_t n = write(fds[1], &f, sizeof f);
    // _exit skips stdio flushing in the forked copy. Anything the parent had printed but not yet
    // flushed is therefore not written a second time by the child.
    _exit(f.ok ? 0 : 1);
  }
  // Closing the parent's write end lets read see end-of-file if the child dies without writing.
  // read would block otherwise.
  close(fds[1]);
  Figures f;
  const ssize_t got = read(fds[0], &f, sizeof f);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  // wait4 both reaps the child and returns that child's own resource usage. ru_maxrss is then the
  // peak of this measurement alone, not of the parent or an earlier round.
  wait4(pid, &status, 0, &usage);
  // A child that died before writing leaves got short of sizeof f. That turns into an empty
  // Figures with ok false.
  if (got != static_cast<ssize_t>(sizeof f)) return {};
  f.peakRssKb = usage.ru_maxrss;
  return f;
}

// The floor starts the same executable with the runner's stream-json flags and the same scenario.
// It parses every line with the same JSON library and counts the lines that parse. No other work
// is done, so this is the least any reader of this stream must spend.
Figures floorRun(const std::string& scenario) {
  Figures f;
  const auto start = std::chrono::steady_clock::now();
  // Both paths are wrapped in single quotes for the shell that popen starts, so neither may itself
  // contain a single quote.
  const std::string command = std::string("FAKE_CLAUDE_SCENARIO='") + scenario + "' '" + FAKE_CLAUDE_PATH +
                              "' --print --verbose --output-format stream-json bench";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return f;
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t length = 0;
  // getline reuses and grows one buffer across all lines, so the multi-megabyte lines cost an
  // allocation only when they exceed the largest seen so far. The loop ends on end-of-file or
  // error (-1).
  while ((length = getline(&line, &capacity, pipe)) > 0) {
    // With exceptions off, a line that does not parse comes back discarded instead of throwing,
    // and is simply not counted.
    Json doc = Json::parse(line, line + length, nullptr, false);
    if (!doc.is_discarded()) ++f.events;
  }
  free(line);
  f.ok = pclose(pipe) == 0;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return f;
}

// The runner's host environment names the bench home. main placed a link named claude under its
// .local/bin.
Figures runnerRun(const fs::path& home, const fs::path& project) {
  Figures f;
  auto registry = std::make_shared<vexlo::runner::RunRegistry>();
  vexlo::runner::ClaudeRunner runner(vexlo::platform::systemProcessLauncher(), registry, [home] {
    return vexlo::runner::HostEnvironment{home.string(), std::nullopt};
  });
  vexlo::runner::RunRequest request;
  request.prompt = "bench";
  request.projectId = "bench";
  request.workDir = project.string();
  auto sink = std::make_shared<CountingSink>();
  // Only runner.run is timed. Building the registry, runner and sink is left out.
  const auto start = std::chrono::steady_clock::now();
  auto result = runner.run(request, sink);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.events = sink->count;
  // writeTranscript always ends the stream with a result of "Done.". A run that fails, stops early
  // or misses the final line is therefore marked failed.
  f.ok = result.ok() && *result == "Done.";
  if (!result.ok()) std::cerr << "run failed: " << result.error() << "\n";
  return f;
}

// Both rates divide by the measured seconds. megabytes is the stream's size, the same for both
// rows, so the MB/s figures compare directly.
void print(const char* name, const Figures& f, double megabytes) {
  std::printf("%-26s %8.3f s  %10.0f events/s  %8.1f MB/s  peak RSS %7.1f MB%s\n", name, f.seconds,
              static_cast<double>(f.events) / f.seconds, megabytes / f.seconds,
              static_cast<double>(f.peakRssKb) / 1024.0, f.ok ? "" : "  (FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
  // First argument: the stream's target size in megabytes, 200 when absent.
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  // Second argument: the longest line in megabytes, converted to bytes by the shift. For example,
  // 4 becomes 4 << 20 = 4194304.
  const std::size_t longest = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4) << 20;
  // The process id in the folder name keeps runs that happen at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("vexlo-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "home/.local/bin");
  fs::create_directories(dir / "project");
  fs::create_symlink(FAKE_CLAUDE_PATH, dir / "home/.local/bin/claude");

  std::printf("stream: generating %zu MB (longest line %zu MB)...\n", megabytes, longest >> 20);
  std::fflush(stdout);
  const auto stats = vexlo::bench::writeTranscript((dir / "stream.jsonl").string(), megabytes << 20, longest);
  // The scenario is one JSON line naming the generated stream as stdoutFile.
  std::ofstream(dir / "scenario.jsonl") << R"({"stdoutFile":")" << (dir / "stream.jsonl").string() << "\"}\n";
  // Setting it in this process lets every child the runner starts inherit it. floorRun also passes
  // it on its own command line.
  setenv("FAKE_CLAUDE_SCENARIO", (dir / "scenario.jsonl").c_str(), 1);
  // The size comes from the bytes actually written, which can pass the requested size by up to a
  // turn.
  const double mb = static_cast<double>(stats.bytes) / (1 << 20);
  std::printf("stream: %.1f MB, %zu lines, longest line %.2f MB\n", mb, stats.lines,
              static_cast<double>(stats.longestLine) / (1 << 20));

  // Twice each, interleaved, so a busy machine hurts both sides alike.
  Figures floorBest;
  Figures runnerBest;
  for (int round = 0; round < 2; ++round) {
    const Figures fl = inChild([&] { return floorRun((dir / "scenario.jsonl").string()); });
    const Figures rn = inChild([&] { return runnerRun(dir / "home", dir / "project"); });
    // Round 0 always seeds the best. After that, only a faster run replaces it.
    if (round == 0 || fl.seconds < floorBest.seconds) floorBest = fl;
    if (round == 0 || rn.seconds < runnerBest.seconds) runnerBest = rn;
  }
  print("floor (pipe+getline+parse)", floorBest, mb);
  print("run_claude", runnerBest, mb);
  std::printf("time ratio run_claude/floor: %.2fx (target <= 1.20x)\n", runnerBest.seconds / floorBest.seconds);
  std::printf("lines parsed by the floor: %llu; run events sent: %llu\n", floorBest.events, runnerBest.events);
  // Removes the stream, scenario and links made above.
  fs::remove_all(dir);
  return floorBest.ok && runnerBest.ok ? 0 : 1;
}

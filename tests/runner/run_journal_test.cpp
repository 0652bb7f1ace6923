// Run notes in the data folder and the start-up sweep over them, against a
// process table in memory: what is stopped, what is dropped, what stays.
#include "runner/run_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "runner/claude_runner.h"
#include "support/fake_process.h"
#include "support/fake_process_table.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace vexlo::runner {
namespace {

using testing::FakeProcessTable;
using Sent = FakeProcessTable::Sent;

// Zero grace, so the case whose process ignores SIGTERM reaches SIGKILL without the test having to
// wait.
constexpr std::chrono::milliseconds kGrace{0};

// Returns the file names in the journal folder, sorted so comparisons don't depend on directory
// order; a folder that does not exist gives an empty list instead of letting directory_iterator
// throw.
std::vector<std::string> notesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An earlier instance (process 10, started at "t10") noted a run of process
// 500 that started at "t500"; what the system looks like now varies per case.
TEST(RunJournal, TheSweepStopsOnlyTheSameProcessOfAnEndedInstance) {
  // Each case sets up the process table the new instance sees, then gives the signals expected,
  // whether the run comes back as a leftover, and whether its note survives the sweep.
  struct Case {
    const char* name;
    std::function<void(FakeProcessTable&)> now;
    std::vector<Sent> sent;
    bool reported;
    bool noteKept;
  };
  const std::vector<Case> cases = {
      {"the claude of an ended instance is stopped with SIGTERM",
       [](FakeProcessTable& t) { t.add(500, "t500"); },
       {{500, StopSignal::Terminate}},
       true,
       false},
      {"one that ignores SIGTERM gets SIGKILL after the grace",
       [](FakeProcessTable& t) { t.add(500, "t500", /*ignoresTerminate=*/true); },
       {{500, StopSignal::Terminate}, {500, StopSignal::Kill}},
       true,
       false},
      {"an id reused by a later process is never signalled, and its note is dropped",
       [](FakeProcessTable& t) { t.add(500, "t999"); },
       {},
       false,
       false},
      {"a run that ended with its instance leaves a stale note, dropped", [](FakeProcessTable&) {}, {}, false, false},
      {"the instance's id reused by another program does not keep the note",
       [](FakeProcessTable& t) {
         // Id 10 exists, but with a start time other than the note's "t10", so the noting instance
         // still counts as ended and its run is stopped.
         t.add(10, "t-other");
         t.add(500, "t500");
       },
       {{500, StopSignal::Terminate}},
       true,
       false},
      {"a run of an instance that still runs (a vexlo invoke) is left alone",
       [](FakeProcessTable& t) {
         // Id and start time both match the instance that wrote the note, so it counts as still
         // running: nothing is signalled and the note is kept.
         t.add(10, "t10");
         t.add(500, "t500");
       },
       {},
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    {
      // The earlier instance exists only inside this block: its table holds itself (10, "t10") and
      // the run (500, "t500"), so the note carries both pairs. The journal object is gone before
      // the later instance sweeps.
      auto earlier = std::make_shared<FakeProcessTable>(10, "t10");
      earlier->add(500, "t500");
      RunJournal(dir.path(), earlier).record(500, "proj-A");
    }
    // The note is named after the run's process id.
    ASSERT_EQ(notesIn(dir.path()), std::vector<std::string>{"500.json"});

    // The sweeping instance is process 20, so whether host 10 counts as running depends only on
    // what each case adds.
    auto table = std::make_shared<FakeProcessTable>(20, "t20");
    c.now(*table);
    RunJournal journal(dir.path(), table);
    // For the first case, 500 at "t500" matches the note and host 10 is absent, so 500 gets
    // SIGTERM and comes back as {"proj-A", 500}.
    const auto stopped = journal.sweep(kGrace);
    EXPECT_EQ(table->sent(), c.sent);
    const std::vector<LeftoverRun> expected =
        c.reported ? std::vector<LeftoverRun>{{"proj-A", 500}} : std::vector<LeftoverRun>{};
    EXPECT_EQ(stopped, expected);
    // Whether or not a process was stopped, the note is removed unless its instance still runs.
    EXPECT_EQ(notesIn(dir.path()).size(), c.noteKept ? 1u : 0u);
  }
}

TEST(RunJournal, NotesThatAreNotWholeAreDroppedUnread) {
  testing::TempDir dir;
  auto table = std::make_shared<FakeProcessTable>(20, "t20");
  table->add(500, "t500");
  // Each file names the live process 500 at "t500" but is broken in one way: JSON cut short, a
  // host id of 0, the run id as a string, an empty start time, or an array instead of an object.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"1.json", R"({"pid":500,"startTime":"t500")"},  // cut off while written
           {"2.json", R"({"pid":500,"startTime":"t500","projectId":"p","hostPid":0,"hostStartTime":"x"})"},
           {"3.json", R"({"pid":"500","startTime":"t500","projectId":"p","hostPid":10,"hostStartTime":"x"})"},
           {"4.json", R"({"pid":500,"startTime":"","projectId":"p","hostPid":10,"hostStartTime":"x"})"},
           {"5.json", "[]"}}) {
    std::ofstream(dir.path() / name) << text;
  }
  RunJournal journal(dir.path(), table);
  EXPECT_TRUE(journal.sweep(kGrace).empty());
  EXPECT_TRUE(table->sent().empty());
  EXPECT_TRUE(notesIn(dir.path()).empty());
  // Even though each note matches a running process, that process is never signalled.
  EXPECT_TRUE(table->running(500));
}

TEST(RunJournal, ARunLeavesNoNoteOnceItHasReapedItsProcess) {
  testing::TempDir dir;
  auto table = std::make_shared<FakeProcessTable>(20, "t20");
  table->add(4242, "t4242");
  // Shared, so the runner below and the test both use this one journal.
  auto journal = std::make_shared<RunJournal>(dir.path(), table);
  journal->record(4242, "p");
  EXPECT_EQ(notesIn(dir.path()), std::vector<std::string>{"4242.json"});

  base::FakeProcessScript script;
  script.pid = 4242;
  script.out.chunks = {"{\"type\":\"result\",\"result\":\"done\",\"is_error\":false}\n"};
  base::FakeProcessLauncher launcher;
  // The scripted process has the noted id 4242 and writes one successful result line.
  launcher.push(script);
  ClaudeRunner runner(
      launcher, std::make_shared<RunRegistry>(),
      [] {
        return HostEnvironment{"/h", "/bin"};
      },
      [](const std::string&) { return false; });
  runner.setJournal(journal);
  RunRequest request;
  request.projectId = "p";
  request.workDir = "/work";
  ASSERT_TRUE(runner.run(request, std::make_shared<testing::RecordingSink>()).ok());
  // Once the run has reaped process 4242, its note is gone.
  EXPECT_TRUE(notesIn(dir.path()).empty());

  // A process that is gone before it is noted cannot be left over.
  journal->record(777, "p");
  // 777 is not in the table, so record writes no note.
  EXPECT_TRUE(notesIn(dir.path()).empty());
}

}  // namespace
}  // namespace vexlo::runner

// The quit's order and bounds with a run registry over scripted processes:
// the page hears first, every run is stopped, and the loop ends only once
// the runs have ended and the page has answered, or when the page's bound
// has passed.
#include "shell/orderly_quit.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <mutex>

#include "qt_test_util.h"

namespace vexlo::shell {
namespace {

using testing::spinUntil;

// A running process that only records the signals sent to it (Qt's
// `signals` keyword rules out base::FakeProcess here).
class RecordingProcess final : public base::Process {
 public:
  [[nodiscard]] std::uint32_t pid() const override { return 7; }
  std::unique_ptr<base::ReadStream> takeStdout() override { return nullptr; }
  std::unique_ptr<base::ReadStream> takeStderr() override { return nullptr; }
  std::unique_ptr<base::WriteStream> takeStdin() override { return nullptr; }
  Result<base::ExitStatus> wait() override { return base::ExitStatus::exited(0); }
  Result<std::optional<base::ExitStatus>> tryWait() override { return std::optional<base::ExitStatus>(); }
  bool signal(int sig) override {
    std::lock_guard lock(m_mutex);
    m_sent.push_back(sig);
    return true;
  }
  std::vector<int> sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<int> m_sent;
};

struct QuitBed {
  explicit QuitBed(std::chrono::milliseconds pageWait)
      : quit(registry, OrderlyQuit::Bounds{pageWait, std::chrono::hours(1)}, [this] { ++loopEnds; }) {
    quit.setPageNotifier([this] {
      ++pageTold;
      signalsWhenTold = process->sent().size();
    });
    registry->add("A", ticket);
  }
  std::shared_ptr<runner::RunRegistry> registry =
      std::make_shared<runner::RunRegistry>([](const std::shared_ptr<runner::RunTicket>&) {});
  std::shared_ptr<RecordingProcess> process = std::make_shared<RecordingProcess>();
  std::shared_ptr<runner::RunTicket> ticket = std::make_shared<runner::RunTicket>(7, process);
  int loopEnds = 0;
  int pageTold = 0;
  std::size_t signalsWhenTold = 99;
  OrderlyQuit quit;
};

TEST(OrderlyQuit, EndsTheLoopOnlyOnceTheRunsHaveEndedAndThePageHasAnswered) {
  for (const bool pageFirst : {true, false}) {
    SCOPED_TRACE(pageFirst ? "the page answers before the run ends" : "the run ends before the page answers");
    QuitBed bed(std::chrono::hours(1));
    bed.quit.begin("SIGTERM");
    bed.quit.begin("SIGINT");
    EXPECT_EQ(bed.pageTold, 1);
    EXPECT_EQ(bed.signalsWhenTold, 0u) << "the page hears of the quit before its run is stopped";
    EXPECT_EQ(bed.process->sent(), std::vector<int>{SIGTERM});
    EXPECT_TRUE(bed.ticket->stopRequested);

    const std::function<void()> runEnds = [&] { bed.registry->remove("A", *bed.ticket); };
    const std::function<void()> pageAnswers = [&] { bed.quit.pageReady(); };
    (pageFirst ? pageAnswers : runEnds)();
    EXPECT_FALSE(spinUntil([&] { return bed.loopEnds > 0; }, 200)) << "ended with half the quit done";
    (pageFirst ? runEnds : pageAnswers)();
    ASSERT_TRUE(spinUntil([&] { return bed.loopEnds > 0; }));
    EXPECT_FALSE(spinUntil([&] { return bed.loopEnds > 1; }, 100)) << "once";
  }
}

TEST(OrderlyQuit, APageThatNeverAnswersHoldsTheQuitOnlyUntilItsBound) {
  QuitBed bed(std::chrono::milliseconds(100));
  bed.quit.begin("SIGTERM");
  bed.registry->remove("A", *bed.ticket);
  ASSERT_TRUE(spinUntil([&] { return bed.loopEnds > 0; }));
}

}  // namespace
}  // namespace vexlo::shell

// SIGHUP, SIGTERM and SIGINT raised at this very process arrive as counted
// shutdown requests on the watcher's own thread, never in the signal handler.
#include "platform/posix/shutdown_signals_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vexlo::platform {
namespace {

TEST(PosixShutdownSignals, EverySignalIsOneCountedRequestOnTheWatchersThread) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<ShutdownRequest> seen;
  std::vector<std::thread::id> threads;
  PosixShutdownSignals signals;
  ASSERT_TRUE(signals
                  .start([&](const ShutdownRequest& request) {
                    std::lock_guard lock(mutex);
                    seen.push_back(request);
                    threads.push_back(std::this_thread::get_id());
                    arrived.notify_all();
                  })
                  .ok());
  const auto waitFor = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
  };

  // The process would end here with the default handling of these signals.
  const int raised[] = {SIGHUP, SIGTERM, SIGINT};
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(::kill(::getpid(), raised[i]), 0);
    ASSERT_TRUE(waitFor(i + 1)) << "request " << i + 1;
  }
  signals.request();
  ASSERT_TRUE(waitFor(4));

  std::lock_guard lock(mutex);
  const std::vector<std::pair<int, std::string>> expected = {
      {SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {0, "application quit"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].second);
    EXPECT_EQ(seen[i].count, static_cast<int>(i + 1));
    EXPECT_EQ(seen[i].signal, expected[i].first);
    EXPECT_EQ(seen[i].cause, expected[i].second);
    EXPECT_NE(threads[i], std::this_thread::get_id());
  }
  EXPECT_FALSE(signals.start([](const ShutdownRequest&) {}).ok()) << "one watcher per process";
}

}  // namespace
}  // namespace vexlo::platform

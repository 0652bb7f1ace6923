#include "power/power_service.h"

#include <gtest/gtest.h>

#include <sstream>

#include "power/power_manager.h"

namespace vexlo::power {
namespace {

class FakePowerManager final : public PowerManager {
 public:
  Result<std::uint64_t> idle = std::uint64_t{7};
  Result<std::uint64_t> system = std::uint64_t{8};
  std::vector<std::string> calls;

  void beginActivity() override { calls.emplace_back("activity"); }
  Result<std::uint64_t> preventIdleSleep(const std::string& reason) override {
    calls.push_back("idle: " + reason);
    return idle;
  }
  Result<std::uint64_t> preventSystemSleep(const std::string& reason) override {
    calls.push_back("system: " + reason);
    return system;
  }
  Status openEnergySettings() override { return okStatus(); }
};

TEST(PreventSleep, TheIdleHoldAloneDecidesTheStatusAndEveryOutcomeIsPrinted) {
  struct Case {
    const char* name;
    Result<std::uint64_t> idle;
    Result<std::uint64_t> system;
    bool active;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"both granted", std::uint64_t{7}, std::uint64_t{8}, true,
       "[Power] Idle sleep prevention active (assertion_id=7)\n"
       "[Power] System sleep prevention active on AC (assertion_id=8)\n",
       ""},
      {"system refused (on battery)", std::uint64_t{7}, makeError("0xe00002c2"), true,
       "[Power] Idle sleep prevention active (assertion_id=7)\n",
       "[Power] System sleep assertion not available (expected on battery): 0xe00002c2\n"},
      {"idle refused", makeError("0xe00002c1"), std::uint64_t{9}, false,
       "[Power] System sleep prevention active on AC (assertion_id=9)\n",
       "[Power] Failed to create idle sleep assertion: 0xe00002c1\n"},
      {"both refused", makeError("logind refused"), makeError("logind refused"), false, "",
       "[Power] Failed to create idle sleep assertion: logind refused\n"
       "[Power] System sleep assertion not available (expected on battery): logind refused\n"},
  };
  for (const auto& c : cases) {
    FakePowerManager power;
    power.idle = c.idle;
    power.system = c.system;
    std::atomic<bool> active{false};
    std::ostringstream out;
    std::ostringstream err;
    preventSleep(&power, active, out, err);
    EXPECT_EQ(active.load(), c.active) << c.name;
    EXPECT_EQ(out.str(), c.out) << c.name;
    EXPECT_EQ(err.str(), c.err) << c.name;
    EXPECT_EQ(power.calls, (std::vector<std::string>{"activity", std::string("idle: ") + kIdleSleepReason,
                                                     std::string("system: ") + kSystemSleepReason}))
        << c.name;
  }
}

TEST(PreventSleep, WithoutAPowerServiceItOnlyReportsTheRefusal) {
  std::atomic<bool> active{false};
  std::ostringstream out;
  std::ostringstream err;
  preventSleep(nullptr, active, out, err);
  EXPECT_FALSE(active.load());
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str().rfind("[Power] Failed to create idle sleep assertion: ", 0), 0u) << err.str();
}

}  // namespace
}  // namespace vexlo::power

#pragma once
// The phone messages this desktop has run, so none runs twice, not even after
// a restart. An entry only has to outlive the time in which its signature
// would still be accepted, so entries older than the retention go, and the
// oldest go first once the file holds the most it may.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "base/result.h"

namespace vexlo::trust {

inline constexpr const char* kLedgerFileName = "message-ledger.json";

// Milliseconds since 1970; tests pass a fake.
using NowMs = std::function<std::int64_t()>;
NowMs systemNowMs();

class MessageLedger {
 public:
  static constexpr std::int64_t kRetentionMs = 2LL * 60 * 60 * 1000;
  static constexpr std::size_t kMaxEntries = 10000;

  // `dataDir` empty: every call fails (and so nothing runs). Another kind of
  // claim (scheduled prompts) keeps its own file and retention.
  MessageLedger(const std::filesystem::path& dataDir, NowMs now, std::size_t maxEntries = kMaxEntries,
                std::int64_t retentionMs = kRetentionMs, const char* fileName = kLedgerFileName);

  // Adds `key` unless it is there; false when it was (a replay). The entry is
  // on disk before this returns true.
  Result<bool> claim(const std::string& key);

  Result<bool> contains(const std::string& key) const;

 private:
  std::filesystem::path m_file;
  NowMs m_now;
  std::size_t m_maxEntries;
  std::int64_t m_retentionMs;
  mutable std::mutex m_mutex;
};

}  // namespace vexlo::trust

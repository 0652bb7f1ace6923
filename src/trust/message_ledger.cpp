/*
 * Keeps the claimed keys in a JSON file of [key, claimedAt] pairs. The file is reread whole on
 * every call under the object's mutex, so each call sees the latest disk state, and the same code
 * serves ledgers on different files with different limits. Only claim prunes and writes the file;
 * contains only reads it.
 */
#include "trust/message_ledger.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/json.h"

namespace vexlo::trust {

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::int64_t>>;

// A missing file is an empty ledger. Any malformed entry fails the whole read instead of being
// skipped, so callers run nothing rather than forget earlier claims.
Result<Entries> readEntries(const fs::path& file) {
  if (file.empty()) return makeError("Failed to read the message ledger: no data folder");
  auto text = readFileIfExists(file);
  if (!text) return makeError("Failed to read the message ledger: " + text.error());
  Entries entries;
  if (!*text) return entries;
  const Json doc = Json::parse(**text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array()) {
    return makeError("Failed to read the message ledger: the file is damaged");
  }
  for (const auto& item : doc["entries"]) {
    if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_number_integer()) {
      return makeError("Failed to read the message ledger: the file is damaged");
    }
    entries.emplace_back(item[0].get<std::string>(), item[1].get<std::int64_t>());
  }
  return entries;
}

}  // namespace

// Wall-clock milliseconds, the scale the cloud's document times are compared on.
NowMs systemNowMs() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

MessageLedger::MessageLedger(const fs::path& dataDir, NowMs now, std::size_t maxEntries, std::int64_t retentionMs,
                             const char* fileName)
    : m_file(dataDir.empty() ? fs::path() : dataDir / fileName),
      m_now(std::move(now)),
      m_maxEntries(maxEntries),
      m_retentionMs(retentionMs) {}

Result<bool> MessageLedger::contains(const std::string& key) const {
  // The lock serialises this read only with calls on the same object.
  const std::lock_guard lock(m_mutex);
  auto entries = readEntries(m_file);
  if (!entries) return makeError(entries.error());
  return std::any_of(entries->begin(), entries->end(), [&](const auto& e) { return e.first == key; });
}

Result<bool> MessageLedger::claim(const std::string& key) {
  const std::lock_guard lock(m_mutex);
  auto entries = readEntries(m_file);
  if (!entries) return makeError(entries.error());
  // The duplicate check runs before pruning, so a key still in the file counts as claimed even if
  // it is older than the retention.
  if (std::any_of(entries->begin(), entries->end(), [&](const auto& e) { return e.first == key; })) return false;
  const std::int64_t now = m_now();
  // Only entries strictly older than the retention are dropped. With 2 hours, an entry claimed
  // exactly 2 hours ago stays until a later claim.
  std::erase_if(*entries, [&](const auto& e) { return now - e.second > m_retentionMs; });
  entries->emplace_back(key, now);
  // Oldest first out when full; the file keeps insertion order.
  if (entries->size() > m_maxEntries) {
    // Trims from the front, where the oldest entries are. With 10000 allowed and 10001 after the
    // append, only the single oldest entry goes, and the new key at the back is kept.
    entries->erase(entries->begin(), entries->begin() + static_cast<std::ptrdiff_t>(entries->size() - m_maxEntries));
  }
  Json list = Json::array();
  for (const auto& [k, at] : *entries) list.push_back(Json::array({k, at}));
  std::error_code ec;
  // The data folder may not exist yet at the first claim.
  fs::create_directories(m_file.parent_path(), ec);
  if (ec) return makeError("Failed to save the message ledger: " + ec.message());
  AtomicWriteOptions options;
  options.mode = fs::perms::owner_read | fs::perms::owner_write;
  if (auto written = writeFileAtomically(m_file, Json{{"entries", list}}.dump(), options); !written) {
    return makeError("Failed to save the message ledger: " + written.error());
  }
  return true;
}

}  // namespace vexlo::trust

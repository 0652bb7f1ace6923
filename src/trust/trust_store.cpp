/*
 * Keeps the trust state in one JSON file with three keys: devices, requireSignatures and projects.
 * load takes the mutex and calls loadLocked, which reads the file if it exists and parses it
 * strictly, so one malformed field rejects the whole file. modify holds the same mutex across the
 * read, the caller's change and the atomic write, so two modifications in this process cannot
 * interleave. Each write replaces the file with owner-only read and write permissions.
 */
#include "trust/trust_store.h"

#include "base/atomic_file.h"
#include "base/json.h"

namespace vexlo::trust {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDamaged = "Failed to read paired devices: the file is damaged";

// Every field must be present with its JSON type, and pairedAt must be an integer, so 1.5 or "1"
// fails. A false return makes parse report the file as damaged rather than skip the item.
bool readDevice(const Json& item, PairedDevice& out) {
  if (!item.is_object()) return false;
  for (const char* key : {"id", "name", "os", "publicKey", "keyId"}) {
    if (!item.contains(key) || !item[key].is_string()) return false;
  }
  if (!item.contains("pairedAt") || !item["pairedAt"].is_number_integer()) return false;
  out = {item["id"], item["name"], item["os"], item["publicKey"], item["keyId"], item["pairedAt"]};
  return true;
}

bool readProject(const Json& item, AdoptedProject& out) {
  if (!item.is_object() || !item.contains("projectId") || !item["projectId"].is_string() || !item.contains("path") ||
      !item["path"].is_string()) {
    return false;
  }
  out = {item["projectId"], item["path"]};
  return true;
}

// With exceptions turned off, bad text gives a discarded value instead of a throw. Absent keys
// keep the defaults: "{}" parses to no devices, no projects and requireSignatures true.
Result<TrustState> parse(const std::string& text) {
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return makeError(kDamaged);
  TrustState state;
  if (doc.contains("requireSignatures")) {
    if (!doc["requireSignatures"].is_boolean()) return makeError(kDamaged);
    state.requireSignatures = doc["requireSignatures"];
  }
  // The lists are type-checked first so that value() below yields either an array or the empty
  // default.
  for (const char* list : {"devices", "projects"}) {
    if (doc.contains(list) && !doc[list].is_array()) return makeError(kDamaged);
  }
  for (const auto& item : doc.value("devices", Json::array())) {
    PairedDevice device;
    if (!readDevice(item, device)) return makeError(kDamaged);
    state.devices.push_back(std::move(device));
  }
  for (const auto& item : doc.value("projects", Json::array())) {
    AdoptedProject project;
    if (!readProject(item, project)) return makeError(kDamaged);
    state.projects.push_back(std::move(project));
  }
  return state;
}

// dump(2) indents by two spaces, and the added newline ends the file with a line break.
std::string serialise(const TrustState& state) {
  Json devices = Json::array();
  for (const auto& d : state.devices) {
    devices.push_back({{"id", d.id},
                       {"name", d.name},
                       {"os", d.os},
                       {"publicKey", d.publicKey},
                       {"keyId", d.keyId},
                       {"pairedAt", d.pairedAt}});
  }
  Json projects = Json::array();
  for (const auto& p : state.projects) projects.push_back({{"projectId", p.projectId}, {"path", p.path}});
  return Json{{"devices", devices}, {"requireSignatures", state.requireSignatures}, {"projects", projects}}.dump(2) +
         "\n";
}

}  // namespace

// Returns the first match, so a duplicated keyId resolves to the earlier device. The pointer is
// into devices and lasts only until that vector changes.
const PairedDevice* TrustState::deviceByKeyId(const std::string& keyId) const {
  for (const auto& d : devices) {
    if (d.keyId == keyId) return &d;
  }
  return nullptr;
}

// Both fields must match, so a known projectId at another path is not adopted.
bool TrustState::isAdopted(const std::string& projectId, const std::string& path) const {
  for (const auto& p : projects) {
    if (p.projectId == projectId && p.path == path) return true;
  }
  return false;
}

// An empty dataDir leaves m_file empty, which loadLocked checks. Joining it would instead give the
// relative path "trust.json".
TrustStore::TrustStore(const fs::path& dataDir) : m_file(dataDir.empty() ? fs::path() : dataDir / kTrustFileName) {}

// The caller must hold m_mutex. A successful read holding no text means the file does not exist,
// which yields the default state.
Result<TrustState> TrustStore::loadLocked() const {
  if (m_file.empty()) return makeError("Failed to read paired devices: no data folder");
  auto text = readFileIfExists(m_file);
  if (!text) return makeError("Failed to read paired devices: " + text.error());
  if (!*text) return TrustState{};
  return parse(**text);
}

Result<TrustState> TrustStore::load() const {
  const std::lock_guard lock(m_mutex);
  return loadLocked();
}

// If change fails, its status is returned as it is and the file is left unchanged.
Status TrustStore::modify(const std::function<Status(TrustState&)>& change) {
  const std::lock_guard lock(m_mutex);
  auto state = loadLocked();
  if (!state) return makeError(state.error());
  if (auto changed = change(*state); !changed) return changed;
  std::error_code ec;
  // On the first save the data folder may not exist yet.
  fs::create_directories(m_file.parent_path(), ec);
  if (ec) return makeError("Failed to save paired devices: " + ec.message());
  AtomicWriteOptions options;
  options.mode = fs::perms::owner_read | fs::perms::owner_write;
  if (auto written = writeFileAtomically(m_file, serialise(*state), options); !written) {
    return makeError("Failed to save paired devices: " + written.error());
  }
  return okStatus();
}

}  // namespace vexlo::trust

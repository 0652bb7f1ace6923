/*
 * Holds sleep inhibitors from systemd-logind and starts a desktop power settings program. Each
 * inhibit call opens its own system bus connection inside a BusCall, sends Inhibit, and duplicates
 * the returned descriptor into m_heldFds under the mutex. The descriptors are closed only in the
 * destructor. openEnergySettings ranks the known settings programs by XDG_CURRENT_DESKTOP and
 * starts the first one that launches.
 */
#include "platform/linux/power_linux.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/text.h"

namespace vexlo::platform {
namespace {

// Start-up waits for this on the main thread; logind answers in milliseconds
// when it is there.
constexpr std::uint64_t kCallTimeoutUsec = 5'000'000;

struct BusCall {
  sd_bus* bus = nullptr;
  sd_bus_message* request = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error{};  // all empty, as SD_BUS_ERROR_NULL (a C compound literal)
  BusCall() = default;
  BusCall(const BusCall&) = delete;
  BusCall& operator=(const BusCall&) = delete;
  // Releases in reverse order of creation; the sd-bus free and unref functions accept null, so a
  // call that failed early still cleans up.
  ~BusCall() {
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(request);
    sd_bus_flush_close_unref(bus);
  }
};

struct SettingsProgram {
  const char* desktop;  // matched against XDG_CURRENT_DESKTOP entries
  std::vector<std::string> argv;
};

const std::vector<SettingsProgram>& settingsPrograms() {
  static const std::vector<SettingsProgram> kPrograms = {
      {"gnome", {"gnome-control-center", "power"}},   {"kde", {"systemsettings", "kcm_powerdevilprofilesconfig"}},
      {"xfce", {"xfce4-power-manager-settings"}},     {"mate", {"mate-power-preferences"}},
      {"x-cinnamon", {"cinnamon-settings", "power"}}, {"lxqt", {"lxqt-config-powermanagement"}},
  };
  return kPrograms;
}

// Lowercases byte by byte; the unsigned char cast keeps negative chars out of std::tolower.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

LinuxPowerManager::~LinuxPowerManager() {
  for (const int fd : m_heldFds) ::close(fd);
}

Result<std::uint64_t> LinuxPowerManager::preventIdleSleep(const std::string& reason) {
  return inhibit("idle:sleep", reason);
}

Result<std::uint64_t> LinuxPowerManager::preventSystemSleep(const std::string& reason) {
  return inhibit("sleep", reason);
}

Result<std::uint64_t> LinuxPowerManager::inhibit(const char* what, const std::string& why) {
  BusCall call;
  int r = sd_bus_open_system(&call.bus);
  if (r < 0) return makeError("cannot connect to the system bus: " + base::errnoText(-r));
  r = sd_bus_message_new_method_call(call.bus, &call.request, "org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "Inhibit");
  // The arguments are what, who, why and mode; "block" stops the action for as long as the
  // descriptor stays open.
  if (r >= 0) r = sd_bus_message_append(call.request, "ssss", what, "vexlo", why.c_str(), "block");
  if (r < 0) return makeError("cannot build the logind request: " + base::errnoText(-r));
  // Blocks for up to kCallTimeoutUsec, five seconds, waiting for logind's reply.
  r = sd_bus_call(call.bus, call.request, kCallTimeoutUsec, &call.error, &call.reply);
  if (r < 0) {
    // A D-Bus error from logind carries a name and a message, which say more than the bare errno.
    if (sd_bus_error_is_set(&call.error)) {
      return makeError(std::string("logind refused the inhibitor: ") + call.error.name + ": " +
                       (call.error.message != nullptr ? call.error.message : ""));
    }
    return makeError("logind refused the inhibitor: " + base::errnoText(-r));
  }
  int fd = -1;
  r = sd_bus_message_read(call.reply, "h", &fd);
  if (r < 0) return makeError("unexpected logind reply: " + base::errnoText(-r));
  // The reply owns its descriptor; ours must outlive it and must not leak
  // into programs we start, or they would hold the inhibitor after we exit.
  const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (held < 0) return makeError("cannot keep the inhibitor: " + base::errnoText(errno));
  const std::lock_guard lock(m_mutex);
  m_heldFds.push_back(held);
  // The returned handle is the held descriptor's number; the destructor is what closes it.
  return static_cast<std::uint64_t>(held);
}

Status LinuxPowerManager::openEnergySettings() {
  // The running desktop's own program first, then any other that is installed.
  std::vector<const SettingsProgram*> order;
  const std::string desktops = lower(m_env("XDG_CURRENT_DESKTOP").value_or(""));
  for (const auto& p : settingsPrograms()) {
    std::size_t start = 0;
    // Scans the colon-separated list: e.g. "ubuntu:gnome" matches "gnome" on its second entry; the
    // <= bound checks the last entry, and an empty string, exactly once.
    while (start <= desktops.size()) {
      std::size_t end = desktops.find(':', start);
      if (end == std::string::npos) end = desktops.size();
      if (desktops.substr(start, end - start) == p.desktop) {
        order.push_back(&p);
        break;
      }
      start = end + 1;
    }
  }
  // Programs the desktop did not match follow in table order, each appearing once.
  for (const auto& p : settingsPrograms()) {
    if (std::find(order.begin(), order.end(), &p) == order.end()) order.push_back(&p);
  }
  std::string tried;
  std::string firstError;
  // sameError stays true only while every failure text equals the first one.
  bool sameError = true;
  std::string each;
  for (const auto* p : order) {
    auto started = base::spawnDetached(m_launcher, base::ProcessSpec::fromArgv(p->argv));
    if (started) return okStatus();
    if (firstError.empty()) firstError = started.error();
    sameError = sameError && started.error() == firstError;
    tried += (tried.empty() ? "" : ", ") + p->argv.front();
    each += (each.empty() ? "" : ", ") + p->argv.front() + " (" + started.error() + ")";
  }
  // For example, if every start fails with the same not-found text, the message lists the programs
  // tried and quotes that text once.
  if (sameError)
    return makeError("no desktop power settings program could be started (tried " + tried + "): " + firstError);
  return makeError("no desktop power settings program could be started: " + each);
}

}  // namespace vexlo::platform

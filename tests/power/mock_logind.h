#pragma once
// A stand-in for systemd-logind's Inhibit call on a private bus: records each
// request and hands out one end of a pipe, like logind, so a test can see
// whether the caller still holds its inhibitor.

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vexlo::testing {

class MockLogind {
 public:
  struct Request {
    std::string what, who, why, mode;
    int watchFd = -1;  // our end of the pipe whose other end we handed out
  };

  // `refuse`: "what" values answered with AccessDenied.
  MockLogind(const std::string& busAddress, std::set<std::string> refuse) : m_refuse(std::move(refuse)) {
    if (sd_bus_new(&m_bus) < 0) return;
    sd_bus_set_address(m_bus, busAddress.c_str());
    sd_bus_set_bus_client(m_bus, 1);
    if (sd_bus_start(m_bus) < 0) return;
    if (sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", kVtable,
                                 this) < 0) {
      return;
    }
    if (sd_bus_request_name(m_bus, "org.freedesktop.login1", 0) < 0) return;
    m_ready = true;
    m_thread = std::thread([this] {
      while (!m_stop) {
        if (sd_bus_process(m_bus, nullptr) > 0) continue;
        sd_bus_wait(m_bus, 50'000);
      }
    });
  }
  MockLogind(const MockLogind&) = delete;
  MockLogind& operator=(const MockLogind&) = delete;
  ~MockLogind() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    sd_bus_flush_close_unref(m_bus);
    for (const auto& r : m_requests) ::close(r.watchFd);
  }

  [[nodiscard]] bool ready() const { return m_ready; }
  std::vector<Request> requests() {
    const std::lock_guard lock(m_mutex);
    return m_requests;
  }
  // True once every copy of the handed-out end is closed.
  static bool released(const Request& r) {
    pollfd p{r.watchFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
  }
  // The bus daemon may hold a copy for a moment after delivering it.
  static bool waitReleased(const Request& r) {
    pollfd p{r.watchFd, POLLIN, 0};
    return ::poll(&p, 1, 3000) > 0 && (p.revents & POLLHUP) != 0;
  }

 private:
  static int inhibit(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    auto* self = static_cast<MockLogind*>(userdata);
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    if (int r = sd_bus_message_read(m, "ssss", &what, &who, &why, &mode); r < 0) return r;
    if (self->m_refuse.count(what) != 0) {
      return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied", "Permission denied");
    }
    int fds[2];
    if (::pipe(fds) != 0) return -errno;
    {
      const std::lock_guard lock(self->m_mutex);
      self->m_requests.push_back({what, who, why, mode, fds[0]});
    }
    const int r = sd_bus_reply_method_return(m, "h", fds[1]);
    ::close(fds[1]);  // the reply carries its own copy
    return r;
  }

  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ssss", "h", &MockLogind::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };

  std::set<std::string> m_refuse;
  sd_bus* m_bus = nullptr;
  bool m_ready = false;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<Request> m_requests;
};

}  // namespace vexlo::testing

// AF_UNIX sockets for the approval door (Linux and macOS).
#include "platform/posix/local_socket_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/text.h"

namespace vexlo::platform {

using base::errnoText;

namespace {

// Connections handled at once; more are closed unread.
constexpr int kMaxConnections = 32;

// Adds FD_CLOEXEC to the descriptor's existing flags, so the socket does not stay open in a
// program started by exec.
void setCloseOnExec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// Returns a negative value with errno still set when socket fails, so callers read errno right
// away; SO_NOSIGPIPE, where defined, keeps a write to a closed peer from raising SIGPIPE.
int newSocket() {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return fd;
  setCloseOnExec(fd);
#if defined(SO_NOSIGPIPE)
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  return fd;
}

// Compares the peer's uid, as the kernel recorded it, with this process's effective uid; any
// failure to learn the peer counts as another user, so the connection is refused.
bool peerIsThisUser(int fd) {
#if defined(SO_PEERCRED)
  struct ucred cred {};
  socklen_t size = sizeof cred;
  // An answer whose size differs from the struct is treated as a failure instead of reading a
  // half-filled ucred.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return false;
  return cred.uid == ::geteuid();
#else
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(fd, &uid, &gid) != 0) return false;
  return uid == ::geteuid();
#endif
}

// sun_path must hold the path plus its terminating NUL, so a path of sizeof sun_path bytes or more
// is refused; with Linux's 108-byte sun_path, 107 characters is the longest accepted. An empty
// path is refused under the same message.
Result<sockaddr_un> addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return makeError("socket path is too long: " + path);
  // size() + 1 copies the terminating NUL as well.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Owns one connected descriptor, closed on destruction, and keeps bytes received past the last
// returned line in m_buffer for the next readLine.
class PosixConnection final : public approval::LocalConnection {
 public:
  explicit PosixConnection(int fd) : m_fd(fd) {}
  ~PosixConnection() override { ::close(m_fd); }
  PosixConnection(const PosixConnection&) = delete;
  PosixConnection& operator=(const PosixConnection&) = delete;

  // Returns the text before the next newline, without it, serving from m_buffer first and
  // receiving only when no full line is buffered; the deadline covers the whole call, not each
  // receive.
  Result<std::string> readLine(std::size_t maxBytes, std::chrono::milliseconds limit) override {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto end = m_buffer.find('\n'); end != std::string::npos) {
        // end counts the bytes before the newline, so a line of exactly maxBytes passes: with
        // maxBytes 4, "abcd\n" gives end 4 and is returned.
        if (end > maxBytes) return makeError("the line is too long");
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return line;
      }
      // Checked before waiting so a peer that never sends a newline cannot grow the buffer past
      // maxBytes by more than one received chunk.
      if (m_buffer.size() > maxBytes) return makeError("the line is too long");
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return makeError("no answer in time");
      pollfd p{m_fd, POLLIN, 0};
      // poll takes an int timeout, so a wait is capped at 60 seconds; a timeout just loops back,
      // where the remaining time is recomputed and the deadline checked.
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return makeError(errnoText(errno));
      if (ready == 0) continue;
      char chunk[8192];
      const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return makeError(errnoText(errno));
      // recv returning 0 is an orderly close by the peer; buffered bytes without a newline are
      // dropped with this error.
      if (n == 0) return makeError("the other side closed the connection");
      m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Loops because send may accept only part of the data; MSG_NOSIGNAL, where defined, keeps a
  // closed peer from raising SIGPIPE, and elsewhere SO_NOSIGPIPE from newSocket does that.
  Status writeLine(const std::string& line) override {
    const std::string data = line + "\n";
    std::size_t sent = 0;
    while (sent < data.size()) {
#if defined(MSG_NOSIGNAL)
      const ssize_t n = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
#else
      const ssize_t n = ::send(m_fd, data.data() + sent, data.size() - sent, 0);
#endif
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return makeError(errnoText(errno));
      sent += static_cast<std::size_t>(n);
    }
    return okStatus();
  }

 private:
  int m_fd;
  std::string m_buffer;
};

// Owns the listening socket, a wake pipe and the private folder; the constructor starts an accept
// thread, which hands each accepted connection to the handler on a detached thread of its own.
class PosixListener final : public approval::LocalListener {
 public:
  PosixListener(std::filesystem::path folder, std::string socketPath, int fd, int wakeRead, int wakeWrite,
                approval::LocalSockets::ConnectionHandler handler)
      : m_folder(std::move(folder)),
        m_socketPath(std::move(socketPath)),
        m_fd(fd),
        m_wakeRead(wakeRead),
        m_wakeWrite(wakeWrite),
        m_handler(std::move(handler)) {
    m_thread = std::thread([this] { acceptLoop(); });
  }
  // Order matters: the byte on the wake pipe ends acceptLoop, join makes sure no new handler
  // thread starts, and the wait lets every running handler finish with this object's mutex and
  // handler; only then are descriptors closed and the folder with the socket removed.
  ~PosixListener() override {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &byte, 1);
    m_thread.join();
    {
      std::unique_lock lock(m_mutex);
      m_idle.wait(lock, [this] { return m_active == 0; });
    }
    ::close(m_fd);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
    std::error_code ec;
    // Removal errors go to ec so the destructor never throws.
    std::filesystem::remove_all(m_folder, ec);
  }
  PosixListener(const PosixListener&) = delete;
  PosixListener& operator=(const PosixListener&) = delete;

  [[nodiscard]] const std::filesystem::path& folder() const override { return m_folder; }
  [[nodiscard]] const std::string& socketPath() const override { return m_socketPath; }

 private:
  // Polls the listening socket and the wake pipe together; any event on the pipe ends the loop
  // even with a client pending, and so does a poll error other than EINTR.
  void acceptLoop() {
    for (;;) {
      pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      const int client = ::accept(m_fd, nullptr, nullptr);
      // A failed accept is skipped and the loop waits again.
      if (client < 0) continue;
      setCloseOnExec(client);
      // Clients running as another user are closed before a single byte is read.
      if (!peerIsThisUser(client)) {
        ::close(client);
        continue;
      }
      {
        std::lock_guard lock(m_mutex);
        // With kMaxConnections handler threads already running, the new client is closed rather
        // than queued.
        if (m_active >= kMaxConnections) {
          ::close(client);
          continue;
        }
        // Counted under the lock before the thread exists, so the destructor's wait covers it even
        // if the thread has not run yet.
        ++m_active;
      }
      std::thread([this, client] {
        // The connection belongs to this handler call and is closed when its unique_ptr goes away;
        // the count drops only after the handler returns.
        m_handler(std::make_unique<PosixConnection>(client));
        std::lock_guard lock(m_mutex);
        --m_active;
        m_idle.notify_all();
      }).detach();
    }
  }

  std::filesystem::path m_folder;
  std::string m_socketPath;
  int m_fd;
  int m_wakeRead;
  int m_wakeWrite;
  approval::LocalSockets::ConnectionHandler m_handler;
  std::mutex m_mutex;
  std::condition_variable m_idle;
  // Handler threads started and not yet finished; guarded by m_mutex and waited on through m_idle.
  int m_active = 0;
  std::thread m_thread;
};

}  // namespace

// The XDG folder is used only when it is an absolute path that lstat sees as a directory (a
// symlink to one fails), owned by the effective uid, with no group or other permission bits: mode
// 0700 passes, 0750 does not.
std::filesystem::path privateRuntimeDir(const std::optional<std::string>& xdgRuntimeDir) {
  if (xdgRuntimeDir && !xdgRuntimeDir->empty() && xdgRuntimeDir->front() == '/') {
    struct stat info {};
    if (::lstat(xdgRuntimeDir->c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) == 0) {
      return *xdgRuntimeDir;
    }
  }
  std::error_code ec;
  auto temp = std::filesystem::temp_directory_path(ec);
  // When the system's temporary folder cannot be found, /tmp is used.
  return ec ? std::filesystem::path("/tmp") : temp;
}

Result<std::unique_ptr<approval::LocalListener>> PosixLocalSockets::listen(ConnectionHandler handler) {
  // mkdtemp makes the folder with mode 0700: nobody else can reach the
  // socket inside, whatever its own mode.
  std::string pattern = (m_runtimeDir / "vexlo-approval-XXXXXX").string();
  // mkdtemp replaces the six X's in place, which is why it gets the string's own buffer.
  if (::mkdtemp(pattern.data()) == nullptr) return makeError("cannot make a private folder: " + errnoText(errno));
  const std::filesystem::path folder = pattern;
  // Every later failure goes through here so the new folder does not stay behind.
  auto fail = [&folder](const std::string& what) -> Result<std::unique_ptr<approval::LocalListener>> {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return makeError(what);
  };
  const std::string path = (folder / "socket").string();
  auto address = addressOf(path);
  if (!address) return fail(address.error());
  const int fd = newSocket();
  if (fd < 0) return fail("cannot make a socket: " + errnoText(errno));
  // chmod comes after bind because bind creates the socket file; the listen backlog of 16 is
  // separate from the limit on handler threads.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    const int err = errno;
    ::close(fd);
    // errno is saved before close, which could change it.
    return fail("cannot listen on " + path + ": " + errnoText(err));
  }
  // The listener's destructor writes to wake[1] to stop the accept loop waiting on wake[0].
  int wake[2];
  if (::pipe(wake) != 0) {
    const int err = errno;
    ::close(fd);
    return fail("cannot make a pipe: " + errnoText(err));
  }
  setCloseOnExec(wake[0]);
  setCloseOnExec(wake[1]);
  return std::unique_ptr<approval::LocalListener>(
      std::make_unique<PosixListener>(folder, path, fd, wake[0], wake[1], std::move(handler)));
}

Result<std::unique_ptr<approval::LocalConnection>> PosixLocalSockets::connect(const std::string& path) {
  auto address = addressOf(path);
  if (!address) return Error{address.error()};
  const int fd = newSocket();
  if (fd < 0) return makeError("cannot make a socket: " + errnoText(errno));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    const int err = errno;
    ::close(fd);
    return makeError("cannot connect to " + path + ": " + errnoText(err));
  }
  // The listening side is checked too, so a socket at this path made by another user is refused
  // even after connecting.
  if (!peerIsThisUser(fd)) {
    ::close(fd);
    return makeError("the socket at " + path + " belongs to another user");
  }
  return std::unique_ptr<approval::LocalConnection>(std::make_unique<PosixConnection>(fd));
}

}  // namespace vexlo::platform

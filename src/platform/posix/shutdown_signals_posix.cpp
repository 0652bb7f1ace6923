/*
 * Turns SIGTERM, SIGINT and SIGHUP, and calls to request, into single bytes written to one
 * process-wide pipe; a detached reader thread turns each byte into a numbered ShutdownRequest for
 * the handler. start must run first: it makes the pipe, starts the reader, then installs the
 * signal handlers, and request does nothing until m_started is set.
 */
#include "platform/posix/shutdown_signals_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/text.h"

namespace vexlo::platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The byte for a request that is not a signal (no signal has number 0).
constexpr unsigned char kOtherRequest = 0;

// The one pipe of the process; the handler may touch nothing else.
int g_writeEnd = -1;

// Only write is called here, since it is async-signal-safe; errno is saved and restored so the
// interrupted code does not see a value changed by this write.
void onSignal(int sig) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(sig);
  // Non-blocking: with the pipe full, requests are already waiting.
  (void)!::write(g_writeEnd, &byte, 1);
  errno = savedErrno;
}

// Byte 0, written by request, falls to the default and is reported as an application quit.
std::string causeOf(int sig) {
  switch (sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "application quit";
  }
}

Status makePipe(int (&fds)[2]) {
  if (::pipe(fds) != 0) return makeError(base::errnoText(errno));
  for (const int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return okStatus();
}

}  // namespace

Status PosixShutdownSignals::start(Handler handler) {
  // exchange makes every start after the first fail, even when two threads call it at once.
  if (m_started.exchange(true)) return makeError("shutdown requests are already watched");
  int fds[2];
  if (auto made = makePipe(fds); !made) return makeError("Failed to create the signal pipe: " + made.error());
  g_writeEnd = fds[1];
  std::thread([readEnd = fds[0], handler = std::move(handler)] {
    int count = 0;
    for (;;) {
      unsigned char byte = 0;
      const ssize_t n = ::read(readEnd, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      // A read of 0 means every write end is closed, so the thread ends.
      if (n <= 0) return;
      // count starts at 1 and grows by one per byte, so the second request of any kind arrives as
      // count 2.
      handler(ShutdownRequest{++count, byte, causeOf(byte)});
    }
  }).detach();
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int sig : kSignals) {
    if (::sigaction(sig, &action, nullptr) != 0) {
      return makeError("Failed to handle " + causeOf(sig) + ": " + base::errnoText(errno));
    }
  }
  return okStatus();
}

void PosixShutdownSignals::request() {
  if (!m_started) return;
  (void)!::write(g_writeEnd, &kOtherRequest, 1);
}

}  // namespace vexlo::platform

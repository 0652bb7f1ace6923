#pragma once
// A loopback stand-in for Firebase Auth, Firestore and Storage that the
// unmodified Firebase web SDK talks to in emulator mode. One port serves all
// three; everything lives under dataDir and survives a restart.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexlo::localcloud {

// Whether the cloud can store what clients write: Stored, or why not. A
// refused write is never acknowledged; the SDK sends it again, so without
// this news the person at the desktop sees nothing wrong.
enum class WriteHealth { Stored, DiskFull, Unwritable, Failing };

// Told once per change: at the first refused write of a run, and at the first
// write stored after it, never per write. It runs on a request thread with the
// cloud's lock held: hand the news on, never call back into the server.
using WriteHealthObserver = std::function<void(WriteHealth)>;

// The TLS listener on the machine's own network addresses (phones on the
// same network or tailnet). Plain HTTP, the emulator endpoints and anything
// that needs the admin secret stay on loopback.
struct NetworkOptions {
  bool enabled = false;
  std::uint16_t port = 0;  // 0: the port remembered in the data folder, or a new one remembered from now on
  // A certificate chain and key of your own (PEM), used as they are, on every
  // non-loopback address. Empty: the per-install local authority signs one
  // for the private and link-local addresses only.
  std::filesystem::path certificateFile;
  std::filesystem::path keyFile;
  bool allowSignUp = false;         // creating accounts from the network
  std::vector<std::string> limits;  // "sign-in=20/60" (requests per seconds): overrides of the defaults
  // The machine's addresses, asked every few seconds; empty: the OS list.
  std::function<std::vector<std::string>()> addresses;
};

// What to give the phones and other desktops.
struct NetworkInfo {
  bool listening = false;
  std::uint16_t port = 0;
  std::vector<std::string> urls;        // https://ADDRESS:PORT/ per address served
  std::string fingerprint;              // SHA-256 of the authority (or the own certificate) to trust
  std::filesystem::path authorityFile;  // the local authority's certificate; empty with an own certificate
};

struct ServerOptions {
  std::filesystem::path dataDir;  // SQLite db, token and admin secrets (0600), storage blobs
  std::uint16_t port = 0;         // 0: pick a free loopback port
  std::string projectId = "vexlo-local";
  bool autoVerify = false;                                 // new accounts verified at once
  std::vector<std::string> allowedOrigins = {"app://ui"};  // exact CORS allow-list
  bool printActionLinks = false;                           // verification and reset links on stdout
  std::filesystem::path siteDir = {};                      // built mobile client served at /mobile/ (empty: none)
  WriteHealthObserver onWriteHealth = {};                  // none: the change is only logged
  NetworkOptions network = {};
};

// A verification or password-reset code waiting to be used. `link` applies it
// when opened (GET); a reset link takes the new password as `newPassword=`.
// The Firebase SDK can apply the code itself too (applyActionCode, confirmPasswordReset).
struct PendingAction {
  std::string email;
  std::string requestType;  // "VERIFY_EMAIL" or "PASSWORD_RESET"
  std::string oobCode;
  std::string link;
  std::int64_t expiresAtMs = 0;  // milliseconds since the epoch
};

class ServerImpl;

class Server {
 public:
  static vexlo::Result<std::unique_ptr<Server>> start(ServerOptions options);  // runs its own threads
  std::uint16_t port() const;
  NetworkInfo network() const;
  // The unexpired codes sent to this address (case-insensitive), oldest first:
  // the host shows them to the person at the desktop, as no e-mail is sent.
  std::vector<PendingAction> pendingActions(const std::string& email) const;
  void stop();  // idempotent; destructor stops too
  ~Server();

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

 private:
  explicit Server(std::unique_ptr<ServerImpl> impl);
  std::unique_ptr<ServerImpl> m_impl;
};

}  // namespace vexlo::localcloud

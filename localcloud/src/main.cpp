// vexlo-cloud: runs the local cloud until SIGINT or SIGTERM.

#include <sodium.h>
#include <sqlite3.h>

#include <boost/version.hpp>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "localcloud/server.h"
#include "rules_writer.h"

namespace {

// Printed after every usage error, and before the full help text.
constexpr const char* kUsage =
    "usage: vexlo-cloud --data DIR [--port N] [--project ID] [--auto-verify] [--print-links]\n"
    "                   [--allow-origin ORIGIN]... [--mobile DIR]\n"
    "                   [--lan [--lan-port N] [--tls-cert FILE --tls-key FILE] [--lan-sign-up]\n"
    "                    [--lan-limit KIND=COUNT/SECONDS]...]\n"
    "       vexlo-cloud --print-rules firestore|storage\n"
    "       vexlo-cloud --help | --version\n";

constexpr const char* kHelp = R"(vexlo-cloud serves Firebase Auth, Cloud Firestore and Cloud Storage on one
loopback port, in the shape the unmodified Firebase web SDK expects after
connectAuthEmulator, connectFirestoreEmulator and connectStorageEmulator. The
vexlo desktop runs the same server inside itself; this program runs it alone,
for tests and development.

Options:
  --data DIR             data folder (required; created 0700 if missing)
  --port N               port on 127.0.0.1 (default 0: pick a free one; the
                         chosen port is printed as "listening on ...")
  --project ID           Firebase project id (default vexlo-local)
  --auto-verify          mark new accounts' e-mail addresses verified at once
  --print-links          print verification and password-reset links on stdout
  --mobile DIR           serve the built phone client from DIR at /mobile/
  --allow-origin ORIGIN  also accept requests from this page origin (repeatable;
                         app://ui is always accepted)
  --lan                  also serve TLS on this machine's network addresses, for
                         phones and other desktops (plain HTTP, /emulator/ and
                         the admin secret stay on loopback); prints the
                         addresses and the fingerprint to trust
  --lan-port N           the TLS port (default: the one remembered in
                         DIR/lan-port, chosen on first use)
  --tls-cert FILE        a certificate chain of your own (PEM), used as it is on
  --tls-key FILE         every non-loopback address, with its key; without
                         them a per-install authority (DIR/lan-authority.pem,
                         key 0600) signs one for private addresses only
  --lan-sign-up          allow creating accounts over the network (default: only
                         accounts made on this machine sign in from there)
  --lan-limit KIND=COUNT/SECONDS
                         per-address budget over the network; KIND is sign-in
                         (default 10/300), sign-up (3/1800), password-reset
                         (5/300) or unauthenticated (200/20); repeatable
  --print-rules firestore|storage
                         print the rules file for a real Firebase project,
                         written from the access policy this server enforces,
                         and exit
  -h, --help             print this help and exit
  --version              print the version and exit

Endpoints (all on http://127.0.0.1:PORT):
  POST /identitytoolkit.googleapis.com/v1/accounts:{signUp, signInWithPassword,
       lookup, sendOobCode, update, resetPassword, delete}
  POST /securetoken.googleapis.com/v1/token                 refresh an ID token
  POST /v1/projects/ID/databases/(default)/documents:{commit, batchGet, runQuery}
  GET|POST /google.firestore.v1.Firestore/{Listen,Write}/channel   WebChannel
  POST /v0/b/BUCKET/o                                       upload an object
  GET|DELETE /v0/b/BUCKET/o/NAME                            metadata (?alt=media: the bytes)
  GET|DELETE /emulator/v1/projects/ID/oobCodes              pending e-mail codes; needs
                                                            "Authorization: Bearer SECRET"
  GET /emulator/action?mode=...&oobCode=...                 apply a code (newPassword=... for
                                                            a reset)

Data folder:
  DIR/localcloud.db    documents, accounts, refresh-token hashes, e-mail codes,
                       object metadata (SQLite, WAL)
  DIR/blobs/           object contents
  DIR/token-secret     the ID-token signing key (0600)
  DIR/admin-secret     32 bytes (0600); SECRET above is their hex form
  DIR/lan-authority.pem, DIR/lan-authority.key, DIR/lan-port
                       the network listener's local authority (key 0600)
                       and its port
  DIR/lock             held while a server uses the folder (one at a time)

Exit status: 0 after SIGINT or SIGTERM, 1 when the server cannot start,
2 for a usage error.
)";

// Returns 2, the exit status the help text gives for usage errors.
int usageError(const std::string& message) {
  std::cerr << "vexlo-cloud: " << message << "\n" << kUsage;
  return 2;
}

void printNetwork(const vexlo::localcloud::NetworkInfo& info, bool site) {
  // When no address is served yet, the port is still reported, and the URL loops below print
  // nothing.
  if (!info.listening) {
    std::cout << "[LocalCloud] network: no address to serve yet; port " << info.port << " once one appears"
              << std::endl;
  }
  for (const auto& url : info.urls) {
    std::cout << "[LocalCloud] network: " << url << std::endl;
    // The phone path is appended directly to the URL, so each URL is expected to end in a slash.
    if (site) std::cout << "[LocalCloud] phones: open " << url << "mobile/" << std::endl;
  }
  std::cout << "[LocalCloud] trust SHA-256 " << info.fingerprint << std::endl;
  // A desktop's page names its cloud in a content security policy, which
  // cannot hold an IPv6 address: desktops get the other addresses.
  for (const auto& url : info.urls) {
    // IPv6 literals appear in brackets inside a URL, so a '[' marks one and skips it.
    if (url.find('[') != std::string::npos) continue;
    // substr drops the URL's last character, the trailing slash, before the URL is printed with
    // the fingerprint to pass.
    std::cout << "[LocalCloud] desktops: vexlo --cloud " << url.substr(0, url.size() - 1) << " --cloud-fingerprint "
              << info.fingerprint << std::endl;
  }
  if (!info.authorityFile.empty()) {
    std::cout << "[LocalCloud] authority: " << info.authorityFile.string() << " (also at /lan-authority.crt)"
              << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  vexlo::localcloud::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Consumes the following argument by advancing i, or returns null when the option is the last
    // one. Each option that takes a value checks for null.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // --help, --version and --print-rules end the run as soon as they are reached. Options after
    // them are never read, while an invalid option before them has already ended the run with
    // status 2.
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage << "\n" << kHelp;
      return 0;
    }
    if (arg == "--version") {
      // BOOST_VERSION packs the version as major × 100000 + minor × 100 + patch, so 108300 prints
      // 1.83.
      std::cout << "vexlo-cloud " << VEXLO_CLOUD_VERSION << "\n"
                << "Boost " << BOOST_VERSION / 100000 << "." << BOOST_VERSION / 100 % 1000 << ", SQLite "
                << sqlite3_libversion() << ", libsodium " << sodium_version_string() << "\n";
      return 0;
    }
    if (arg == "--print-rules") {
      const char* v = next();
      const std::string service = v ? v : "";
      // A missing value becomes an empty string and fails the same check.
      if (service != "firestore" && service != "storage") return usageError("--print-rules needs firestore or storage");
      using namespace vexlo::localcloud;
      std::cout << writeRules(service == "firestore" ? firestoreRules() : storageRules());
      return 0;
    }
    if (arg == "--port") {
      const char* v = next();
      if (!v) return usageError("--port needs a number");
      char* end = nullptr;
      const long port = std::strtol(v, &end, 10);
      // The empty-string check rejects "", which strtol would read as 0 with nothing left over.
      // The end check rejects trailing text such as "80x". Zero is allowed and means a free port
      // is picked.
      if (*v == '\0' || *end != '\0' || port < 0 || port > 65535) return usageError("invalid port: " + std::string(v));
      options.port = static_cast<std::uint16_t>(port);
    } else if (arg == "--data") {
      const char* v = next();
      if (!v) return usageError("--data needs a folder");
      options.dataDir = v;
    } else if (arg == "--project") {
      const char* v = next();
      if (!v) return usageError("--project needs an id");
      options.projectId = v;
    } else if (arg == "--allow-origin") {
      const char* v = next();
      if (!v) return usageError("--allow-origin needs an origin");
      // Single-valued options keep the last value given, while --allow-origin and --lan-limit add
      // one entry per use.
      options.allowedOrigins.emplace_back(v);
    } else if (arg == "--auto-verify") {
      options.autoVerify = true;
    } else if (arg == "--mobile") {
      const char* v = next();
      if (!v) return usageError("--mobile needs a folder");
      options.siteDir = v;
    } else if (arg == "--lan") {
      options.network.enabled = true;
    } else if (arg == "--lan-sign-up") {
      options.network.allowSignUp = true;
    } else if (arg == "--lan-port") {
      const char* v = next();
      char* end = nullptr;
      // A missing value becomes -1, so the one range check rejects it too. Zero is refused here
      // because 0 is the unset value the check after the loop uses to detect network options.
      const long port = v ? std::strtol(v, &end, 10) : -1;
      if (!v || *v == '\0' || *end != '\0' || port < 1 || port > 65535) return usageError("--lan-port needs a port");
      options.network.port = static_cast<std::uint16_t>(port);
    } else if (arg == "--tls-cert" || arg == "--tls-key") {
      const char* v = next();
      if (!v) return usageError(arg + " needs a file");
      (arg == "--tls-cert" ? options.network.certificateFile : options.network.keyFile) = v;
    } else if (arg == "--lan-limit") {
      const char* v = next();
      if (!v) return usageError("--lan-limit needs KIND=COUNT/SECONDS");
      // Kept as the raw KIND=COUNT/SECONDS text; its format is not checked here.
      options.network.limits.emplace_back(v);
    } else if (arg == "--print-links") {
      options.printActionLinks = true;
    } else {
      return usageError("unknown option: " + arg);
    }
  }
  // Checks that span several options run only after every argument is read, so the order of
  // options does not matter.
  if (options.dataDir.empty()) return usageError("--data is required");
  // Any network-only option counts here. A --lan-port is recognised by being non-zero, which the
  // parser above guarantees.
  const bool networkOptions = options.network.port != 0 || !options.network.certificateFile.empty() ||
                              !options.network.keyFile.empty() || options.network.allowSignUp ||
                              !options.network.limits.empty();
  if (networkOptions && !options.network.enabled) return usageError("the network options need --lan");
  // One of the two alone is refused; both or neither is accepted.
  if (options.network.certificateFile.empty() != options.network.keyFile.empty()) {
    return usageError("--tls-cert and --tls-key go together");
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // SIGINT and SIGTERM are blocked before the server starts its threads. No thread handles them or
  // dies by their default action, and the main thread takes them synchronously in sigwait below.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // server threads inherit the mask

  // If the server fails to start, its error is printed and the process exits with status 1.
  auto server = vexlo::localcloud::Server::start(options);
  if (!server) {
    std::cerr << "[LocalCloud] " << server.error() << std::endl;
    return 1;
  }
  // The actual port is printed, which matters when --port 0 lets the system choose it.
  std::cout << "[LocalCloud] listening on http://127.0.0.1:" << (*server)->port() << std::endl;
  if (!options.siteDir.empty()) {
    std::cout << "[LocalCloud] phone client at http://127.0.0.1:" << (*server)->port() << "/mobile/" << std::endl;
  }
  if (options.network.enabled) printNetwork((*server)->network(), !options.siteDir.empty());
  int received = 0;
  // Blocks until SIGINT or SIGTERM arrives. Either one stops the server and exits with status 0.
  sigwait(&signals, &received);
  std::cout << "[LocalCloud] stopping" << std::endl;
  (*server)->stop();
  return 0;
}

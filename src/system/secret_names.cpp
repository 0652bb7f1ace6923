#include "system/secret_names.h"

#include "base/text.h"

namespace vexlo::system {
namespace {

// One table, matched against every name below the project folder. Hidden
// names (".env", ".netrc", ".git-credentials", ".docker", ".kube", …) are
// refused before this table is asked; the entries here catch the same
// secrets under names without the dot, and key files by their extension.
constexpr std::string_view kSecretPatterns[] = {
    // Environment files with tokens, in every spelling.
    "*.env", "*.env.*",
    // Private keys, certificates with keys, key stores (Android signing keys among them).
    "*.pem", "*.key", "*.p12", "*.pfx", "*.jks", "*.keystore", "*.ppk", "*.ovpn", "id_*", "*.p8", "*.asc", "*.gpg",
    "*.keytab",
    // Signing settings of Android builds: key store passwords.
    "key.properties", "keystore.properties", "signing.properties",
    // Password stores and credential files.
    "*credentials*", "*secret*", "*passwords*", "*.kdbx", "*.kdb", "*.keychain", "*.keychain-db", "_netrc", "netrc",
    "git-credentials", "htpasswd", "pgpass", "wallet.dat",
    // Browser profiles: saved logins and cookies.
    "logins.json", "key3.db", "key4.db", "signons.sqlite", "cookies.sqlite", "cookies", "login data",
    // Cloud and cluster configuration with tokens.
    "kubeconfig", "*.kubeconfig", "*.tfstate", "*.tfstate.backup", "*.tfvars", "service-account*.json",
    "*serviceaccount*.json", "*adminsdk*.json",
    // Package manager and tool logins.
    "auth.json", "token.json", "tokens.json"};

// `pattern` is lower case; "*" stands for any run of characters.
bool matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && pattern[p] == base::asciiLower(name[n])) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::optional<std::string> secretPattern(std::string_view name) {
  for (const auto pattern : kSecretPatterns) {
    if (matches(pattern, name)) return std::string(pattern);
  }
  return std::nullopt;
}

}  // namespace vexlo::system

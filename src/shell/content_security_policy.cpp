#include "shell/content_security_policy.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "shell/markup_escape.h"

namespace vexlo::shell {
namespace {

// Google services the Firebase SDK talks to (Auth, Firestore, Storage),
// and the hosts the page reaches whatever the cloud.
constexpr const char* kFirestore = "https://firestore.googleapis.com";
constexpr const char* kIdentityToolkit = "https://identitytoolkit.googleapis.com";
constexpr const char* kSecureToken = "https://securetoken.googleapis.com";
constexpr const char* kStorageApi = "https://firebasestorage.googleapis.com";
constexpr const char* kStorageDownloads = "https://storage.googleapis.com";
constexpr const char* kMakerWebApp = "https://vexlo.web.app";
constexpr const char* kAnthropicApi = "https://api.anthropic.com";
constexpr const char* kGoogleSite = "https://www.google.com";

// A project id or bucket goes into a host name or path of the policy; any
// character outside these could end a source or a directive.
bool isPolicySafeName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_';
  });
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

bool startsWithTagCaseless(std::string_view text, std::size_t pos, std::string_view tag) {
  if (pos + tag.size() > text.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[pos + i])) != tag[i]) return false;
  }
  return true;
}

// Position just after the opening tag `<name …>` (ASCII case-insensitive),
// or npos. "<header" is not a "<head".
std::size_t afterOpeningTag(std::string_view html, std::string_view name) {
  for (std::size_t pos = html.find('<'); pos != std::string_view::npos; pos = html.find('<', pos + 1)) {
    if (!startsWithTagCaseless(html, pos + 1, name)) continue;
    const std::size_t next = pos + 1 + name.size();
    if (next < html.size() && html[next] != '>' && !std::isspace(static_cast<unsigned char>(html[next]))) continue;
    const std::size_t close = html.find('>', next);
    return close == std::string_view::npos ? std::string_view::npos : close + 1;
  }
  return std::string_view::npos;
}

// Where the tag goes: inside <head>, else after <html> or the doctype (never
// before the doctype, which would switch the page to quirks mode).
std::size_t insertionPoint(std::string_view html) {
  for (std::string_view name : {"head", "html", "!doctype"}) {
    const std::size_t at = afterOpeningTag(html, name);
    if (at != std::string_view::npos) return at;
  }
  return 0;
}

}  // namespace

std::string buildContentSecurityPolicy(const std::optional<FirebaseSettings>& firebase,
                                       const std::optional<CloudAddress>& localCloud) {
  std::vector<std::string> img = {"'self'", "blob:", "data:"};
  // The bridge travels over QWebChannel inside the page, not over a network
  // origin, so 'self' already covers it.
  std::vector<std::string> connect = {"'self'"};
  if (firebase) {
    connect.insert(connect.end(), {kFirestore, kIdentityToolkit, kSecureToken});
    // Storage objects of the build's bucket only (uploads, metadata and
    // download addresses).
    if (isPolicySafeName(firebase->storageBucket)) {
      const std::string bucket = firebase->storageBucket;
      for (const std::string& source :
           {std::string(kStorageApi) + "/v0/b/" + bucket + "/", std::string(kStorageDownloads) + "/" + bucket + "/"}) {
        img.push_back(source);
        connect.push_back(source);
      }
    }
    if (isPolicySafeName(firebase->projectId)) {
      const std::string realtime = firebase->projectId + ".firebaseio.com";
      connect.insert(connect.end(), {"https://" + realtime, "wss://" + realtime});
    }
    img.emplace_back(kGoogleSite);
    connect.insert(connect.end(), {kMakerWebApp, kAnthropicApi});
  } else if (localCloud) {
    // The host passed the address's validation, so it holds nothing that
    // could end a source or a directive.
    const std::string local = localCloud->origin();
    img.push_back(local);
    connect.push_back(local);
  }
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src " + join(img) +
         "; connect-src " + join(connect) +
         "; font-src 'self' data:; object-src 'none'; base-uri 'none'; form-action 'none'";
}

std::string insertCspMeta(std::string_view html, std::string_view policy) {
  const std::string tag = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escapeMarkup(policy) + "\">";
  const std::size_t at = insertionPoint(html);
  std::string out;
  out.reserve(html.size() + tag.size());
  out.append(html.substr(0, at)).append(tag).append(html.substr(at));
  return out;
}

}  // namespace vexlo::shell

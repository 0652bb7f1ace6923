// Cloud addresses a person types (Settings, --cloud) and the fingerprints
// they pin: what is accepted, in which canonical form, and why the rest is
// refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "shell/cloud_address.h"
#include "shell/network_settings.h"

namespace vexlo::shell {
namespace {

TEST(CloudUrl, FollowsTheTable) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;  // nullopt: refused
    // Matched as a substring of the error, not the whole message.
    const char* error = "";             // part of the refusal
  };
  const std::vector<Case> cases = {
      {"https://cloud.example.com:8443", "https://cloud.example.com:8443"},
      {"https://cloud.example.com", "https://cloud.example.com:443"},
      {"https://Cloud.Example.COM:8443/", "https://cloud.example.com:8443"},
      {"HTTPS://192.168.1.20:9443", "https://192.168.1.20:9443"},
      {"https://[fd00::2]:9443", std::nullopt, "not an IPv6 address"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:8080", "http://localhost:8080"},
      {"http://[::1]:8080", std::nullopt, "not an IPv6 address"},
      {"http://127.9.0.1:8080", "http://127.9.0.1:8080"},
      {"http://192.168.1.20:8080", std::nullopt, "needs https://"},
      {"http://cloud.example.com", std::nullopt, "needs https://"},
      {"http://127.0.0.1.example.com:80", std::nullopt, "needs https://"},
      {"ftp://cloud.example.com", std::nullopt, "starts with https://"},
      {"cloud.example.com:8443", std::nullopt, "starts with https://"},
      {"https://user:pw@cloud.example.com", std::nullopt, "no user name"},
      {"https://cloud.example.com:8443/mobile/", std::nullopt, "no path"},
      {"https://cloud.example.com/?x=1", std::nullopt, "no path"},
      {"https://cloud.example.com#top", std::nullopt, "no path"},
      {"https://cloud.example.com:0", std::nullopt, "port from 1"},
      {"https://cloud.example.com:65536", std::nullopt, "port from 1"},
      {"https://cloud.example.com:84a3", std::nullopt, "port from 1"},
      {"https://cloud.example.com:", std::nullopt, "empty port"},
      {"https://", std::nullopt, "valid host"},
      {"https://fd00::2:9443", std::nullopt, "valid host"},
      {"https://[fd00::zz]:9443", std::nullopt, "valid host"},
      {"https://[fd00::2:9443", std::nullopt, "unclosed ["},
      {"https://[fd00::2]x", std::nullopt, "after its host"},
      {"https://bad host:1", std::nullopt, "valid host"},
      {"https://a..b:1", std::nullopt, "valid host"},
      {"https://-a.example:1", std::nullopt, "valid host"},
      {"https://evil.com\"; script-src *:1", std::nullopt, "valid host"},
  };
  // SCOPED_TRACE tags every failure with the row's address.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto parsed = parseCloudUrl(c.url);
    if (c.origin) {
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      EXPECT_EQ(parsed->origin(), *c.origin);
    } else {
      // On an unexpected success, prints the origin that was produced.
      ASSERT_FALSE(parsed.ok()) << parsed->origin();
      EXPECT_NE(parsed.error().find(c.error), std::string::npos) << parsed.error();
    }
  }
}

// A 32-byte digest typed as colon-separated pairs, as bare hex in either case, or as
// space-separated pairs comes back as uppercase colon-separated pairs.
TEST(CloudFingerprint, AcceptsTheUsualSpellingsAndAnswersOneForm) {
  const std::string canonical =
      "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
  for (const std::string& text :
       {canonical, std::string("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"),
        std::string("ab cd ef 01 23 45 67 89 ab cd ef 01 23 45 67 89 ab cd ef 01 23 45 67 89 "
                    "ab cd ef 01 23 45 67 89")}) {
    const auto parsed = parseFingerprint(text);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, canonical);
  }
  // Dropping the first three characters removes one byte and its colon, leaving 31 bytes; the next
  // line gives 33.
  EXPECT_FALSE(parseFingerprint(canonical.substr(3)).ok());
  EXPECT_FALSE(parseFingerprint(canonical + ":00").ok());
  // Same length, but the first byte is not hex.
  EXPECT_FALSE(parseFingerprint("ZZ" + canonical.substr(2)).ok());
  EXPECT_FALSE(parseFingerprint("").ok());
}

TEST(NetworkSettingsFile, RemembersBothChoicesAndRefusesWhatNoLongerValidates) {
  testing::TempDir dir;
  // A directory without a settings file loads as the defaults, both choices off.
  auto fresh = loadNetworkSettings(dir.path());
  ASSERT_TRUE(fresh.ok());
  EXPECT_FALSE(fresh->phonesOnNetwork);
  EXPECT_FALSE(fresh->ownCloud);

  NetworkSettings chosen;
  chosen.phonesOnNetwork = true;
  chosen.ownCloud = *parseCloudUrl("https://192.168.1.20:9443");
  // 64 hex digits, one byte repeated 32 times, make a valid fingerprint.
  chosen.ownCloud->fingerprint = *parseFingerprint(std::string(64, 'a'));
  ASSERT_TRUE(saveNetworkSettings(dir.path(), chosen).ok());
  auto again = loadNetworkSettings(dir.path());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again->phonesOnNetwork);
  // The comparison covers the fingerprint too, so it must survive the save and load.
  EXPECT_EQ(again->ownCloud, chosen.ownCloud);

  // Written by hand (or by an older version): a plain-http address on the network is not used.
  testing::writeFile(dir.path() / kNetworkSettingsFile, R"({"cloud":{"url":"http://10.0.0.5:80"}})");
  // Loading validates again, so a stored address that parseCloudUrl would refuse makes the whole
  // load fail.
  EXPECT_FALSE(loadNetworkSettings(dir.path()).ok());
  testing::writeFile(dir.path() / kNetworkSettingsFile, "{not json");
  EXPECT_FALSE(loadNetworkSettings(dir.path()).ok());
}

}  // namespace
}  // namespace vexlo::shell

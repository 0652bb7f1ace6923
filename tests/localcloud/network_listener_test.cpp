// The network listener's pieces without sockets: the per-address request
// budgets, the ranges the local authority may vouch for, the certificates it
// issues (checked by OpenSSL's own verifier against the authority alone) and
// the gate every network request passes in CloudCore.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "cloud_test_support.h"
#include "local_authority.h"
#include "network_address.h"
#include "rate_limiter.h"

namespace vexlo::localcloud {
namespace {

// The limiter's clock counts microseconds.
constexpr std::int64_t kSecond = 1'000'000;

struct Step {
  std::int64_t advance;  // microseconds before this request
  std::string address;
  bool allowed;
  // In whole seconds, rounded up.
  std::int64_t retryAfter;  // checked when refused
  // True only on the refusal that ends a run of allowed requests; later refusals in the same run
  // are false.
  bool logged;              // the first refusal of a burst
};

struct LimiterCase {
  const char* name;
  LimitRule rule;
  std::vector<Step> steps;
};

TEST(RateLimiter, FollowsTheTable) {
  // First row traced: with burst 3 and a 10 s interval, three requests at t=0 pass. The fourth is
  // refused with a 10 s wait. Four seconds later the wait is 6 s, and at 10 s one token has come
  // back. The next request right after is a new first refusal.
  const std::vector<LimiterCase> cases = {
      {"a burst is allowed at once and the next waits one interval",
       {3, 10 * kSecond},
       {{0, "a", true, 0, false},
        {0, "a", true, 0, false},
        {0, "a", true, 0, false},
        {0, "a", false, 10, true},
        {0, "a", false, 10, false},
        {4 * kSecond, "a", false, 6, false},
        {6 * kSecond, "a", true, 0, false},
        {0, "a", false, 10, true}}},
      {"each address has its own budget",
       {1, 60 * kSecond},
       {{0, "a", true, 0, false}, {0, "a", false, 60, true}, {0, "b", true, 0, false}, {0, "b", false, 60, true}}},
      {"a long pause refills the whole burst but no more",
       {2, 5 * kSecond},
       {{0, "a", true, 0, false},
        {0, "a", true, 0, false},
        {3600 * kSecond, "a", true, 0, false},
        {0, "a", true, 0, false},
        {0, "a", false, 5, true}}},
      {"a wait under a second still says one second",
       {1, 300'000},
       {{0, "a", true, 0, false}, {100'000, "a", false, 1, true}, {200'000, "a", true, 0, false}}},
      {"refusals do not push the wait further",
       {1, 10 * kSecond},
       {{0, "a", true, 0, false},
        {1 * kSecond, "a", false, 9, true},
        {1 * kSecond, "a", false, 8, false},
        {8 * kSecond, "a", true, 0, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock starts at 1000 s and moves only by each step's advance.
    std::int64_t now = 1000 * kSecond;
    LimitRules rules;
    rules.signIn = c.rule;
    // The clock lambda holds now by reference, so changing now moves the limiter's time.
    RateLimiter limiter(rules, [&now] { return now; });
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& s = c.steps[i];
      now += s.advance;
      // Each case's rule is installed as signIn, so only the SignIn kind is exercised here.
      const LimitDecision d = limiter.take(LimitKind::SignIn, s.address);
      EXPECT_EQ(d.allowed, s.allowed);
      if (!s.allowed) {
        EXPECT_EQ(d.retryAfterSeconds, s.retryAfter);
        EXPECT_EQ(d.firstRefusal, s.logged);
      }
    }
  }
}

TEST(RateLimiter, KindsAreSeparateAndRefilledBucketsAreForgotten) {
  std::int64_t now = 0;
  LimitRules rules;
  rules.signIn = {1, 10 * kSecond};
  rules.passwordReset = {1, 10 * kSecond};
  // The third argument is the cap on tracked buckets, checked at the end of this test.
  RateLimiter limiter(
      rules, [&now] { return now; }, 3);
  EXPECT_TRUE(limiter.take(LimitKind::SignIn, "a").allowed);
  EXPECT_TRUE(limiter.take(LimitKind::PasswordReset, "a").allowed);
  EXPECT_FALSE(limiter.take(LimitKind::SignIn, "a").allowed);
  now += 10 * kSecond;
  // After one full interval both single-token buckets for "a" are full again, so prune forgets
  // them and none are tracked.
  limiter.prune();
  EXPECT_EQ(limiter.tracked(), 0u);
  // The table never grows past its cap, however many addresses come.
  for (int i = 0; i < 50; ++i) limiter.take(LimitKind::SignIn, "peer-" + std::to_string(i));
  EXPECT_LE(limiter.tracked(), 3u);
}

// The setting reads "sign-in=burst/seconds", and the interval is the seconds divided by the burst:
// 60/20 gives 3 s and 1/5 gives 0.2 s. A zero or negative burst, a missing part, trailing text, an
// unknown kind or an empty kind is refused.
TEST(RateLimiter, ReadsLimitSettings) {
  struct Row {
    const char* text;
    bool ok;
    LimitRule expected;
  };
  const std::vector<Row> rows = {
      {"sign-in=20/60", true, {20, 3 * kSecond}},
      {"sign-in=5/1", true, {5, 200'000}},
      {"sign-in=0/60", false, {}},
      {"sign-in=5/", false, {}},
      {"sign-in=5", false, {}},
      {"sign-in=-1/60", false, {}},
      {"sign-in=5/60x", false, {}},
      {"log-in=5/60", false, {}},
      {"=5/60", false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    LimitRules rules;
    EXPECT_EQ(parseLimitSetting(row.text, rules), row.ok);
    if (row.ok) {
      EXPECT_EQ(rules.signIn.burst, row.expected.burst);
      EXPECT_EQ(rules.signIn.intervalMicros, row.expected.intervalMicros);
    }
  }
}

TEST(NetworkAddress, PrivateRangesAreThoseTheAuthorityMayVouchFor) {
  // Accepted: 10/8, 172.16/12, 192.168/16, 169.254/16, 100.64/10, fc00::/7 and fe80::/10.
  // Loopback, public, documentation and IPv4-mapped IPv6 addresses are refused, as is text that is
  // not an address.
  const std::vector<std::pair<const char*, bool>> rows = {
      {"10.0.0.1", true},
      {"10.255.255.255", true},
      {"172.16.0.1", true},
      {"172.31.255.1", true},
      {"172.32.0.1", false},
      {"172.15.0.1", false},
      {"192.168.1.20", true},
      {"192.169.0.1", false},
      {"169.254.3.4", true},
      {"100.64.0.1", true},
      {"100.127.255.1", true},
      {"100.128.0.1", false},
      {"8.8.8.8", false},
      {"192.0.2.2", false},
      {"127.0.0.1", false},
      {"fd00::2", true},
      {"fc12::1", true},
      {"fe80::1", true},
      {"2001:db8::1", false},
      {"::1", false},
      {"::ffff:10.0.0.1", false},
      {"not an address", false},
      {"", false},
  };
  for (const auto& [address, expected] : rows) {
    EXPECT_EQ(isPrivateNetworkAddress(address), expected) << address;
  }
  EXPECT_EQ(hostForm("10.0.0.1"), "10.0.0.1");
  // IPv6 addresses get brackets, so they can be joined with a port as host:port.
  EXPECT_EQ(hostForm("fd00::2"), "[fd00::2]");
}

// OpenSSL objects for checking what the authority wrote.
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
// Reads the first certificate from an in-memory BIO; if the PEM cannot be parsed,
// PEM_read_bio_X509 yields null and the Cert is empty.
Cert readCert(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
}

// The verifier's answer for `leaf`, trusting only `authority`, at `when`.
int verify(const std::string& authorityPem, const std::string& leafPem, std::int64_t when, const std::string& ip = "",
           const std::string& dns = "") {
  // The store holds only the authority, so it is the sole trust anchor and no system roots take
  // part.
  Cert root = readCert(authorityPem);
  Cert leaf = readCert(leafPem);
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  X509_STORE_add_cert(store.get(), root.get());
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), nullptr);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  // A pinned time makes expiry checks the same on every run.
  X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(when));
  // The purpose check requires the leaf to be usable as a TLS server certificate.
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  if (!ip.empty()) X509_VERIFY_PARAM_set1_ip_asc(param, ip.c_str());
  if (!dns.empty()) X509_VERIFY_PARAM_set1_host(param, dns.c_str(), dns.size());
  // Returns X509_V_OK on success, otherwise the verifier's error code for the chain.
  if (X509_verify_cert(ctx.get()) == 1) return X509_V_OK;
  return X509_STORE_CTX_get_error(ctx.get());
}

constexpr std::int64_t kNow = 1'800'000'000;  // a fixed second, 2027

TEST(LocalAuthority, IsCreatedOnceWithItsKeyPrivateAndReloaded) {
  testing::TempDir dir;
  auto first = LocalAuthority::loadOrCreate(dir.path(), kNow);
  ASSERT_TRUE(first) << first.error();
  struct stat key {};
  ASSERT_EQ(::stat((dir.path() / LocalAuthority::kKeyFile).c_str(), &key), 0);
  // The key file must be readable and writable by its owner only.
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  auto again = LocalAuthority::loadOrCreate(dir.path(), kNow + 100);
  ASSERT_TRUE(again) << again.error();
  // A second load with the same fingerprint shows the files were reused, not replaced.
  EXPECT_EQ(again->fingerprint(), first->fingerprint());
  // 32 bytes at two characters each, with a separator between bytes: 64 + 31 = 95.
  EXPECT_EQ(first->fingerprint().size(), 32u * 3 - 1);
  EXPECT_EQ(pemFingerprint(first->certificatePem()).value(), first->fingerprint());

  Cert root = readCert(first->certificatePem());
  EXPECT_EQ(X509_check_ca(root.get()), 1);
  auto* nc = static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(root.get(), NID_name_constraints, nullptr, nullptr));
  ASSERT_NE(nc, nullptr);
  // The root must carry a name-constraints extension with exactly eight permitted subtrees.
  EXPECT_EQ(sk_GENERAL_SUBTREE_num(nc->permittedSubtrees), 8);
  NAME_CONSTRAINTS_free(nc);

  // Half an authority is not silently replaced: phones may trust the old one.
  std::filesystem::remove(dir.path() / LocalAuthority::kKeyFile);
  EXPECT_FALSE(LocalAuthority::loadOrCreate(dir.path(), kNow));
}

TEST(LocalAuthority, IssuesShortLivedServerCertificatesInsideItsConstraints) {
  testing::TempDir dir;
  auto authority = LocalAuthority::loadOrCreate(dir.path(), kNow);
  ASSERT_TRUE(authority) << authority.error();
  const std::string ca = authority->certificatePem();
  const std::int64_t week = 7 * 24 * 3600;

  // The arguments are the IP addresses, the DNS names, the issue time and the lifetime in seconds.
  auto issued = authority->issue({"192.168.1.20", "fd00::2"}, {"desk.local"}, kNow, week);
  ASSERT_TRUE(issued) << issued.error();
  EXPECT_EQ(issued->notAfter, kNow + week);
  // notBefore may lie before the issue time, which lets the row checked 600 s earlier verify.
  EXPECT_LE(issued->notBefore, kNow);
  EXPECT_EQ(pemDnsNames(issued->certificatePem).value(), std::vector<std::string>{"desk.local"});
  Cert leaf = readCert(issued->certificatePem);
  EXPECT_EQ(X509_check_ca(leaf.get()), 0);
  // The leaf is not a CA, and its extended key usage must include TLS server authentication.
  EXPECT_EQ(X509_get_extended_key_usage(leaf.get()) & XKU_SSL_SERVER, static_cast<std::uint32_t>(XKU_SSL_SERVER));

  struct Row {
    const char* name;
    std::int64_t when;
    std::string ip, dns;
    int expected;
  };
  const std::vector<Row> rows = {
      {"for its address", kNow, "192.168.1.20", "", X509_V_OK},
      {"for its IPv6 address", kNow, "fd00::2", "", X509_V_OK},
      {"for its .local name", kNow, "", "desk.local", X509_V_OK},
      {"not for another address", kNow, "192.168.1.21", "", X509_V_ERR_IP_ADDRESS_MISMATCH},
      {"not after its week", kNow + week + 1, "192.168.1.20", "", X509_V_ERR_CERT_HAS_EXPIRED},
      {"from a little before now (phone clocks drift)", kNow - 600, "192.168.1.20", "", X509_V_OK},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(verify(ca, issued->certificatePem, row.when, row.ip, row.dns), row.expected) << row.name;
  }

  // Whatever it is asked to sign, a name outside the private ranges fails any
  // verifier that trusts only this authority.
  for (const auto& [ips, names] : std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
           {{"8.8.8.8"}, {}}, {{"2001:db8::1"}, {}}, {{}, {"example.com"}}, {{"10.0.0.1"}, {"bank.example"}}}) {
    auto outside = authority->issue(ips, names, kNow, week);
    ASSERT_TRUE(outside) << outside.error();
    EXPECT_EQ(verify(ca, outside->certificatePem, kNow), X509_V_ERR_PERMITTED_VIOLATION)
        << (ips.empty() ? names.front() : ips.front());
  }
  // With neither an address nor a name, no certificate is issued.
  EXPECT_FALSE(authority->issue({}, {}, kNow, week));
}

TEST(LocalAuthority, RenewsWhenTheAddressesChangeOrHalfTheLifeHasPassed) {
  testing::TempDir dir;
  auto authority = LocalAuthority::loadOrCreate(dir.path(), kNow);
  ASSERT_TRUE(authority);
  std::int64_t now = kNow;
  // The renewer issues certificates with a 1000 s lifetime and reads time through now.
  CertificateRenewer renewer(*authority, 1000, [&now] { return now; });
  // update returns true when it issued a new certificate; the first call always does.
  EXPECT_TRUE(renewer.update({"10.0.0.5", "fd00::2"}, {"desk.local"}).value());
  const std::string first = renewer.current().certificatePem;
  // The address set is compared without regard to order, so a reordered list does not renew.
  EXPECT_FALSE(renewer.update({"fd00::2", "10.0.0.5"}, {"desk.local"}).value()) << "the same set in another order";
  // 499 s is still short of half the 1000 s life.
  now += 499;
  EXPECT_FALSE(renewer.update({"10.0.0.5", "fd00::2"}, {"desk.local"}).value());
  EXPECT_EQ(renewer.current().certificatePem, first);

  EXPECT_TRUE(renewer.update({"10.0.0.6", "fd00::2"}, {"desk.local"}).value()) << "a new address";
  EXPECT_EQ(verify(authority->certificatePem(), renewer.current().certificatePem, now, "10.0.0.6"), X509_V_OK);
  EXPECT_EQ(verify(authority->certificatePem(), renewer.current().certificatePem, now, "10.0.0.5"),
            X509_V_ERR_IP_ADDRESS_MISMATCH);
  // The certificate was reissued at kNow+499, so at kNow+999 half its life has passed and it
  // renews.
  now += 500;
  EXPECT_TRUE(renewer.update({"10.0.0.6", "fd00::2"}, {"desk.local"}).value()) << "half its life";
  // A clock that moves backwards also forces a new certificate.
  now -= 3600;
  EXPECT_TRUE(renewer.update({"10.0.0.6", "fd00::2"}, {"desk.local"}).value()) << "the clock went back";
}

// The gate in CloudCore, for requests the socket server marked as from the network.
class NetworkGateTest : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kNetworkPort = 8443;

  void SetUp() override {
    NetworkPolicy policy;
    // LimitRule is {burst, intervalMicros}: three sign-ins per 60 s, and five requests without
    // credentials per 10 s.
    policy.limits.signIn = {3, 60 * kSecond};
    policy.limits.unauthenticated = {5, 10 * kSecond};
    // The arguments are the policy, a getter for the network port, the names served under, the
    // bytes served as the authority certificate, and the monotonic clock the limiter reads.
    cloud.core().enableNetwork(
        policy, [] { return kNetworkPort; }, {"desk.local"}, "DER", [this] { return monotonic; });
    cloud.signUp("owner@example.com");
  }

  std::shared_ptr<FakeChannel> network(const std::string& method, const std::string& target,
                                       const std::string& body = {}, std::map<std::string, std::string> headers = {},
                                       const std::string& peer = "192.168.1.50") {
    // Built as an ordinary test request, then marked as coming from the network, with a Host on
    // the network port and a peer and local address filled in; extra headers may replace the Host.
    auto request = testRequest(method, target, body, {}, kTestPort);
    request.headers["Host"] = "192.168.1.20:" + std::to_string(kNetworkPort);
    for (const auto& [k, v] : headers) request.headers[k] = v;
    request.network = true;
    request.peer = peer;
    request.localAddress = "192.168.1.20";
    auto channel = std::make_shared<FakeChannel>();
    // route writes its response into the FakeChannel, which the caller then inspects.
    cloud.core().route(std::move(request), channel);
    return channel;
  }
  std::shared_ptr<FakeChannel> signIn(const std::string& password, const std::string& peer = "192.168.1.50") {
    return network("POST", "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k",
                   Json{{"email", "owner@example.com"}, {"password", password}}.dump(), {}, peer);
  }

  CoreHarness cloud{"gate"};
  std::int64_t monotonic = 0;
};

TEST_F(NetworkGateTest, RefusesTheEmulatorSignUpAndForeignHosts) {
  const std::string secret = "Bearer " + cloud.adminSecret();
  // From the network the emulator paths answer 404 even with the admin secret, while the same
  // request over loopback gets 200.
  EXPECT_EQ(network("GET", "/emulator/v1/projects/vexlo-local/oobCodes", "", {{"Authorization", secret}})->status, 404);
  EXPECT_EQ(network("GET", "/emulator/action?mode=verifyEmail&oobCode=x")->status, 404);
  EXPECT_EQ(cloud.call("GET", "/emulator/v1/projects/vexlo-local/oobCodes", "", {{"Authorization", secret}})->status,
            200)
      << "loopback keeps them";

  auto signUp = network("POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                        R"({"email":"new@example.com","password":"secret1"})");
  EXPECT_EQ(signUp->status, 400);
  EXPECT_NE(signUp->body.find("ADMIN_ONLY_OPERATION"), std::string::npos);

  // A Host on the wrong port, under a foreign name or naming another address gets 403. Only the
  // local address or the configured name on the network port is served.
  for (const char* host : {"127.0.0.1:9099", "192.168.1.20:9099", "evil.example:8443", "192.168.1.21:8443"}) {
    EXPECT_EQ(network("GET", "/lan-authority.crt", "", {{"Host", host}})->status, 403) << host;
  }
  for (const char* host : {"192.168.1.20:8443", "desk.local:8443"}) {
    auto r = network("GET", "/lan-authority.crt", "", {{"Host", host}});
    EXPECT_EQ(r->status, 200) << host;
    EXPECT_EQ(r->body, "DER");
  }
  // A request marked as from the network reaches nothing on a cloud that serves no network.
  CoreHarness closed("gate-closed");
  auto request = testRequest("GET", "/lan-authority.crt", "", {}, kTestPort);
  request.network = true;
  auto channel = std::make_shared<FakeChannel>();
  closed.core().route(std::move(request), channel);
  EXPECT_EQ(channel->status, 403);
}

TEST_F(NetworkGateTest, WrongPasswordsRunOutThenTheRightOneWorksAfterTheWait) {
  // The three wrong passwords spend the whole budget, so the fourth attempt is refused even with
  // the right password: the budget counts attempts, not failures.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(signIn("wrong")->status, 400);
  auto refused = signIn("secret1");
  EXPECT_EQ(refused->status, 429);
  // The wait equals one full 60 s interval, and advancing the clock by that much lets the next
  // attempt through.
  EXPECT_EQ(refused->header("Retry-After"), "60");
  EXPECT_NE(refused->body.find("TOO_MANY_ATTEMPTS_TRY_LATER"), std::string::npos);
  EXPECT_EQ(signIn("secret1", "192.168.1.51")->status, 200) << "another address has its own budget";
  EXPECT_EQ(cloud.accounts("signInWithPassword", R"({"email":"owner@example.com","password":"secret1"})")->status, 200)
      << "loopback is not limited";
  monotonic += 60 * kSecond;
  EXPECT_EQ(signIn("secret1")->status, 200);
}

TEST_F(NetworkGateTest, RequestsWithoutCredentialsHaveABudgetAndSignedInOnesDoNot) {
  // Five requests fit the budget of 5; the sixth is refused with the 10 s interval as its wait.
  for (int i = 0; i < 5; ++i) EXPECT_NE(network("GET", "/nothing-here")->status, 429);
  auto refused = network("GET", "/nothing-here");
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->header("Retry-After"), "10");
  // The budget is already spent here, yet the OPTIONS request is still not refused.
  EXPECT_NE(network("OPTIONS", "/identitytoolkit.googleapis.com/v1/accounts:lookup")->status, 429)
      << "a preflight passes, so the browser can read the refusal";
  // Any Authorization header, even the unknown token "x", takes the request outside this budget.
  EXPECT_NE(network("GET", "/nothing-here", "", {{"Authorization", "Bearer x"}})->status, 429);
}

}  // namespace
}  // namespace vexlo::localcloud

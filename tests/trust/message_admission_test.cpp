// Which phone messages the desktop runs, through the host commands the page calls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "command_call.h"
#include "signing_fixture.h"
#include "support/temp_dir.h"
#include "trust/message_ledger.h"
#include "trust/signed_payload.h"
#include "trust/trust_commands.h"
#include "trust/trust_store.h"
#include "trust_host.h"

namespace vexlo::trust {
namespace {

using testing::callCommand;
using testing::TempDir;
using testing::TestSigner;

using Host = testing::TrustHost;
// Host clock used by TrustHost. All times are in milliseconds, as kMinute shows.
constexpr std::int64_t kNow = testing::kTrustNow;
constexpr std::int64_t kMinute = 60 * 1000;

// A phone message as the page hands it over, signed by `signer` over its own fields unless `signedFor` differs.
struct Phone {
  std::string projectId = "projA";
  std::string messageId = "m1";
  std::string text = "run the tests";
  std::string attachmentPath;
  std::int64_t signedAt = kNow;
  // Two seconds after signing, well inside the freshness window, so a case that keeps this gap
  // fails only for what it changes.
  std::int64_t serverTime = kNow + 2000;

  // Only projectId, messageId, text, attachmentPath and signedAt enter the signed payload.
  // serverTime and deviceId travel beside the signature and are judged by other checks.
  Json signedBy(const TestSigner& signer, const std::string& deviceId) const {
    auto payload = messagePayload({projectId, messageId, text, attachmentPath, signedAt});
    return Json{{"projectId", projectId},
                {"messageId", messageId},
                {"text", text},
                {"attachmentPath", attachmentPath},
                {"serverTime", serverTime},
                {"deviceId", deviceId},
                {"signedAt", signedAt},
                {"signature", signer.sign(*payload)}};
  }
};

// Pairs the vector's public key and returns the key id the host assigns, which the requests then
// send as deviceId.
std::string pairVectorKey(Host& host) {
  auto device = host.call("pair_device", {{"name", "Pixel"}, {"publicKey", testing::signingVector()["publicKeySpki"]}});
  EXPECT_TRUE(device) << device.error();
  return (*device)["keyId"];
}

TEST(MessageAdmission, OnlyAFreshMessageSignedForThisProjectByAPairedDeviceRuns) {
  const TestSigner paired = TestSigner::fromVector();
  const TestSigner stranger = TestSigner::fresh();
  struct Case {
    const char* name;
    // Receives a default Phone and the paired key id and returns the request body. Lambdas that
    // take Phone by value change their own copy before signing.
    std::function<Json(const Phone&, const std::string& keyId)> request;
    bool run;
    const char* reason;
  };
  const Case cases[] = {
      {"signed by the paired device", [&](const Phone& p, const std::string& k) { return p.signedBy(paired, k); }, true,
       "signed"},
      {"an attachment signed with its path",
       [&](Phone p, const std::string& k) {
         p.attachmentPath = "attachments/u/projA/1_x.png";
         return p.signedBy(paired, k);
       },
       true, "signed"},
      {"signed by another key under the paired device's id",
       [&](const Phone& p, const std::string& k) { return p.signedBy(stranger, k); }, false, "bad-signature"},
      {"a device this desktop never paired",
       [&](const Phone& p, const std::string&) { return p.signedBy(stranger, "someone-elses-key-id"); }, false,
       "unknown-device"},
      {"signed for another project",
       [&](const Phone& p, const std::string& k) {
         Json r = p.signedBy(paired, k);
         r["projectId"] = "projB";
         return r;
       },
       false, "bad-signature"},
      {"another message id",
       [&](const Phone& p, const std::string& k) {
         Json r = p.signedBy(paired, k);
         r["messageId"] = "m2";
         return r;
       },
       false, "bad-signature"},
      {"the text altered after signing",
       [&](const Phone& p, const std::string& k) {
         Json r = p.signedBy(paired, k);
         r["text"] = "rm -rf ~";
         return r;
       },
       false, "bad-signature"},
      {"the attachment path altered after signing",
       [&](const Phone& p, const std::string& k) {
         Json r = p.signedBy(paired, k);
         r["attachmentPath"] = "attachments/u/projA/evil.sh";
         return r;
       },
       false, "bad-signature"},
      {"the signing time altered after signing",
       [&](const Phone& p, const std::string& k) {
         Json r = p.signedBy(paired, k);
         r["signedAt"] = kNow + 1;
         return r;
       },
       false, "bad-signature"},
      {"signed eleven minutes before the cloud got it",
       [&](Phone p, const std::string& k) {
         // Eleven minutes on either side of serverTime is refused while the default two-second gap
         // passes, so the skew check works in both directions.
         p.signedAt = p.serverTime - 11 * kMinute;
         return p.signedBy(paired, k);
       },
       false, "stale"},
      {"signed eleven minutes after the cloud got it",
       [&](Phone p, const std::string& k) {
         p.signedAt = p.serverTime + 11 * kMinute;
         return p.signedBy(paired, k);
       },
       false, "stale"},
      {"a document written two hours ago",
       [&](Phone p, const std::string& k) {
         // Signing and server times agree here, but the document is two hours older than the host
         // clock. serverTime is therefore also judged against now.
         p.serverTime = kNow - 120 * kMinute;
         p.signedAt = p.serverTime;
         return p.signedBy(paired, k);
       },
       false, "stale"},
      {"no signature at all",
       [&](const Phone& p, const std::string&) {
         // No deviceId, signedAt or signature. With the requirement left at its default this is
         // refused as not-signed.
         return Json{
             {"projectId", p.projectId}, {"messageId", p.messageId}, {"text", p.text}, {"serverTime", p.serverTime}};
       },
       false, "not-signed"},
      {"a signature that is not base64",
       [&](const Phone& p, const std::string& k) {
         Json r = p.signedBy(paired, k);
         // A signature that cannot be decoded is a refusal with a reason, not a failed command.
         r["signature"] = "%%%";
         return r;
       },
       false, "bad-signature"},
  };
  for (const auto& c : cases) {
    // A fresh Host per case is needed because every case uses message id m1. A shared ledger would
    // answer replayed after the first run.
    Host host;
    const std::string keyId = pairVectorKey(host);
    auto answer = host.call("admit_device_message", c.request(Phone{}, keyId));
    // Each refusal still arrives as a successful answer carrying run and reason. A failed call
    // means the host could not decide at all.
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ((*answer)["run"], c.run) << c.name;
    EXPECT_EQ((*answer)["reason"], c.reason) << c.name;
  }
}

TEST(MessageAdmission, AMessageIdRunsOnceEvenAfterARestartAndARefusalDoesNotUseItUp) {
  const TestSigner paired = TestSigner::fromVector();
  Host host;
  const std::string keyId = pairVectorKey(host);
  Phone phone;
  Json tampered = phone.signedBy(paired, keyId);
  tampered["text"] = "something else";
  // The refused message must not claim its id; otherwise the genuine message right after it would
  // be refused as replayed.
  EXPECT_EQ((*host.call("admit_device_message", tampered))["run"], false);
  EXPECT_EQ((*host.call("admit_device_message", phone.signedBy(paired, keyId)))["run"], true);

  // A new program on the same data folder.
  core::CommandTable restarted;
  // A second command table on the same data folder, with its clock one minute later. The message
  // is still fresh, so the refusal can only come from the ledger saved on disk.
  registerCommands(restarted, Services{host.dir.path(), [] { return kNow + kMinute; }});
  auto replay = callCommand(restarted, "admit_device_message", phone.signedBy(paired, keyId));
  ASSERT_TRUE(replay) << replay.error();
  EXPECT_EQ((*replay)["run"], false);
  EXPECT_EQ((*replay)["reason"], "replayed");

  // The same message id in another project is another message.
  phone.projectId = "projB";
  // The ledger entry is per project and message id, so m1 in projB is a new message.
  EXPECT_EQ((*callCommand(restarted, "admit_device_message", phone.signedBy(paired, keyId)))["run"], true);
}

TEST(MessageAdmission, WithSignaturesSwitchedOffAnythingRunsButStillOnlyOnce) {
  Host host;
  ASSERT_TRUE(host.call("set_signature_requirement", {{"required", false}}));
  EXPECT_EQ((*host.call("get_signature_requirement"))["required"], false);
  const Json unsigned_{{"projectId", "p"}, {"messageId", "m"}, {"text", "hi"}, {"serverTime", kNow}};
  auto first = host.call("admit_device_message", unsigned_);
  ASSERT_TRUE(first) << first.error();
  // With signatures off, a message lacking every signing field runs and reports why.
  EXPECT_EQ(*first, (Json{{"run", true}, {"reason", "unsigned-allowed"}}));
  // The ledger still applies with signatures off, so a second copy is refused.
  EXPECT_EQ((*host.call("admit_device_message", unsigned_))["reason"], "replayed");
}

TEST(MessageAdmission, AnUnreadableStoreOrLedgerRunsNothing) {
  struct Case {
    const char* name;
    const char* file;
  };
  // Each case damages one of the two files admission reads.
  for (const Case& c : {Case{"damaged device list", kTrustFileName}, Case{"damaged ledger", kLedgerFileName}}) {
    Host host;
    testing::writeFile(host.dir / c.file, "{not json");
    auto answer = host.call("admit_device_message",
                            {{"projectId", "p"}, {"messageId", "m"}, {"text", "hi"}, {"serverTime", kNow}});
    // An unreadable file fails the call instead of answering run true or false, so no decision is
    // made on a partial view.
    EXPECT_FALSE(answer) << c.name;
    EXPECT_EQ(testing::readFile(host.dir / c.file), "{not json") << c.name << ": a damaged file is never replaced";
  }
}

TEST(MessageLedger, OldEntriesAndTheOldestBeyondTheCapGo) {
  TempDir dir;
  std::int64_t now = kNow;
  // The clock reads the local now by reference so the test can move time; the third argument caps
  // the ledger at 3 entries.
  MessageLedger ledger(
      dir.path(), [&] { return now; }, 3);
  // claim answers true when the key was new and records it; a repeat answers false.
  for (const char* key : {"p/a", "p/b", "p/c"}) ASSERT_TRUE(*ledger.claim(key)) << key;
  EXPECT_FALSE(*ledger.claim("p/a"));
  // At the cap of 3 holding a, b and c, claiming d drops a, the first claimed, leaving b, c and d.
  ASSERT_TRUE(*ledger.claim("p/d"));  // over the cap: p/a, the oldest, goes
  EXPECT_FALSE(*ledger.contains("p/a"));
  EXPECT_TRUE(*ledger.contains("p/b"));
  // One millisecond past kRetentionMs, every earlier entry is expired, so after the next claim
  // only e remains.
  now += MessageLedger::kRetentionMs + 1;
  ASSERT_TRUE(*ledger.claim("p/e"));  // everything older than the retention goes
  for (const char* key : {"p/b", "p/c", "p/d"}) EXPECT_FALSE(*ledger.contains(key)) << key;
  EXPECT_TRUE(*ledger.contains("p/e"));

  struct stat info {};
  ASSERT_EQ(::stat((dir / kLedgerFileName).c_str(), &info), 0);
  // The ledger file is created owner-only.
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

}  // namespace
}  // namespace vexlo::trust

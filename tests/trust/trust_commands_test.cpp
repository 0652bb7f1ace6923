// Paired devices and adopted projects as the person at the desktop (or a script through `vexlo invoke`)
// manages them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "command_call.h"
#include "signing_fixture.h"
#include "support/temp_dir.h"
#include "trust/trust_commands.h"
#include "trust/trust_store.h"
#include "trust_host.h"

namespace vexlo::trust {
namespace {

using testing::signingVector;
using testing::TestSigner;

using Host = testing::TrustHost;
// The host clock, which pair_device records as pairedAt.
constexpr std::int64_t kNow = testing::kTrustNow;

TEST(PairedDevices, AKeyPairedByHandIsListedWithItsIdAndFingerprintAndTheFileIsPrivate) {
  Host host;
  // The key arrives as PEM; the stored record keeps the SPKI in base64url, as checked below.
  auto device = host.call("pair_device", {{"name", "build server"}, {"publicKey", signingVector()["publicKeyPem"]}});
  ASSERT_TRUE(device) << device.error();
  EXPECT_EQ((*device)["keyId"], signingVector()["keyId"]);
  EXPECT_EQ((*device)["id"], signingVector()["keyId"]) << "without a request id the key id names it";
  EXPECT_EQ((*device)["publicKey"], signingVector()["publicKeySpki"]) << "stored in one form whatever came in";
  // os defaults to unknown when the request leaves it out.
  EXPECT_EQ((*device)["os"], "unknown");
  EXPECT_EQ((*device)["pairedAt"], kNow);
  EXPECT_EQ((*device)["fingerprint"].get<std::string>().size(), 19U);
  // The listing holds exactly the stored record, which is also what pair_device returned.
  EXPECT_EQ(*host.call("list_paired_devices"), Json::array({*device}));

  struct stat info {};
  ASSERT_EQ(::stat((host.dir / kTrustFileName).c_str(), &info), 0);
  // The trust file is created owner-only.
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST(PairedDevices, PairingAKeyAgainReplacesItsRecordAndRemovalWorksByEitherId) {
  Host host;
  const std::string key = signingVector()["publicKeySpki"];
  ASSERT_TRUE(host.call("pair_device", {{"name", "old"}, {"publicKey", key}, {"id", "req1"}}));
  // Pairing the same key a second time, under req2, replaces the req1 record instead of adding
  // one, so three pair calls leave two devices.
  ASSERT_TRUE(host.call("pair_device", {{"name", "new"}, {"publicKey", key}, {"id", "req2"}, {"os", "android"}}));
  ASSERT_TRUE(host.call("pair_device", {{"name", "other"}, {"publicKey", TestSigner::fresh().publicKey()}}));
  auto list = *host.call("list_paired_devices");
  ASSERT_EQ(list.size(), 2U);
  // The replacing record carries the newer id and os and is listed first.
  EXPECT_EQ(list[0]["id"], "req2");
  EXPECT_EQ(list[0]["os"], "android");

  // Removal reports whether anything was removed: true once, then false on a repeat, with no
  // error.
  EXPECT_EQ(*host.call("remove_paired_device", {{"id", "req2"}}), true);
  EXPECT_EQ(*host.call("remove_paired_device", {{"id", "req2"}}), false);
  // The second device was paired without a request id, so removing it by its key id works.
  EXPECT_EQ(*host.call("remove_paired_device", {{"id", list[1]["keyId"]}}), true);
  EXPECT_EQ(*host.call("list_paired_devices"), Json::array());
}

TEST(PairedDevices, BadInputIsRefusedAndNothingIsStored) {
  struct Case {
    const char* name;
    Json args;
  };
  const std::string key = signingVector()["publicKeySpki"];
  const Case cases[] = {
      {"an RSA-sized base64 blob", {{"name", "x"}, {"publicKey", std::string(300, 'A')}}},
      {"a P-384 key", {{"name", "x"}, {"publicKey", TestSigner::fresh("P-384").publicKey()}}},
      {"an empty name", {{"name", ""}, {"publicKey", key}}},
      {"a name of 101 characters", {{"name", std::string(101, 'n')}, {"publicKey", key}}},
      {"an id with a slash", {{"name", "x"}, {"publicKey", key}, {"id", "a/b"}}},
  };
  for (const auto& c : cases) {
    Host host;
    // Each case starts on an empty folder. Validation must fail before any write, so the trust
    // file never appears.
    EXPECT_FALSE(host.call("pair_device", c.args)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(host.dir / kTrustFileName)) << c.name;
  }
}

TEST(PairedDevices, ADamagedFileIsAnErrorAndIsNeverOverwritten) {
  // Three kinds of damage: a top-level array, a device whose id is a number, and a non-boolean
  // requireSignatures.
  for (const char* damaged : {"[]", "{\"devices\":[{\"id\":1}]}", "{\"requireSignatures\":\"no\"}"}) {
    Host host;
    testing::writeFile(host.dir / kTrustFileName, damaged);
    EXPECT_FALSE(host.call("list_paired_devices")) << damaged;
    EXPECT_FALSE(host.call("pair_device", {{"name", "x"}, {"publicKey", signingVector()["publicKeySpki"]}})) << damaged;
    EXPECT_FALSE(host.call("set_signature_requirement", {{"required", false}})) << damaged;
    // Neither the failed reads nor the refused writes change the file's bytes.
    EXPECT_EQ(testing::readFile(host.dir / kTrustFileName), damaged);
  }
}

TEST(ProjectAdoption, AFolderIsServedWhenAddedHereOrRequestedWithAPairedDevicesSignature) {
  const Json& p = signingVector()["project"];
  const std::int64_t signedAt = p["signedAt"];
  struct Case {
    const char* name;
    bool paired;
    std::string path;
    std::int64_t serverTime;
    bool adopted;
    const char* reason;
  };
  const Case cases[] = {
      {"a request signed by a paired device", true, p["path"], signedAt + 1000, true, "signed"},
      {"the same request naming another folder", true, "/home/me/.ssh", signedAt + 1000, false, "bad-signature"},
      {"a request from a device this desktop never paired", false, p["path"], signedAt + 1000, false, "unknown-device"},
      {"a request signed long before it was written", true, p["path"], signedAt + 3'600'000, false, "stale"},
  };
  for (const auto& c : cases) {
    Host host;
    // Host clock two seconds after signing, with the request's serverTime one second after.
    host.now = signedAt + 2000;
    if (c.paired) {
      ASSERT_TRUE(host.call("pair_device", {{"name", "Pixel"}, {"publicKey", signingVector()["publicKeySpki"]}}));
    }
    auto answer = host.call("admit_project_request", {{"projectId", p["projectId"]},
                                                      {"path", c.path},
                                                      {"serverTime", c.serverTime},
                                                      {"deviceId", signingVector()["keyId"]},
                                                      {"signedAt", signedAt},
                                                      {"signature", p["signature"]}});
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ((*answer)["adopted"], c.adopted) << c.name;
    EXPECT_EQ((*answer)["reason"], c.reason) << c.name;
    // is_project_adopted agrees with the admission answer, so only an admitted request records the
    // project.
    EXPECT_EQ(*host.call("is_project_adopted", {{"projectId", p["projectId"]}, {"path", c.path}}), c.adopted) << c.name;
  }

  Host host;
  // adopt_project records a project from this desktop without any signature.
  ASSERT_TRUE(host.call("adopt_project", {{"projectId", "p1"}, {"path", "/work/app"}}));
  EXPECT_EQ(*host.call("is_project_adopted", {{"projectId", "p1"}, {"path", "/work/app"}}), true);
  // Adoption binds the project id and the path together; changing either one gives false.
  EXPECT_EQ(*host.call("is_project_adopted", {{"projectId", "p1"}, {"path", "/work/other"}}), false)
      << "a project document pointed at another folder is a new decision";
  EXPECT_EQ(*host.call("is_project_adopted", {{"projectId", "p2"}, {"path", "/work/app"}}), false);
}

TEST(PermissionAnswers, AnAnswerCountsOnlyWhenAPairedDeviceSignedItForThisRequest) {
  const Json& v = signingVector()["answer"];
  const Json signedAnswer = {{"projectId", v["projectId"]},
                             {"requestId", v["requestId"]},
                             {"status", v["status"]},
                             {"allowToolForRun", v["allowToolForRun"]},
                             {"deviceId", signingVector()["keyId"]},
                             {"signedAt", v["signedAt"]},
                             {"signature", v["signature"]}};
  // Builds a variant of signedAnswer: a null value removes that key, and any other value replaces
  // it.
  const auto with = [&](const Json& changes) {
    Json args = signedAnswer;
    for (const auto& [k, value] : changes.items()) {
      if (value.is_null()) {
        args.erase(k);
      } else {
        args[k] = value;
      }
    }
    return args;
  };
  // A second key paired in every host, so unknown-device can only mean the sender's id is not
  // paired, not that no device is paired.
  const std::string other = TestSigner::fresh().publicKey();
  struct Case {
    const char* name;
    bool paired;
    Json args;
    bool act;
    const char* reason;
  };
  const Case cases[] = {
      {"signed by a paired device", true, signedAnswer, true, "signed"},
      {"unsigned", true, with({{"deviceId", nullptr}, {"signedAt", nullptr}, {"signature", nullptr}}), false,
       "not-signed"},
      {"a signature without its time", true, with({{"signedAt", nullptr}}), false, "not-signed"},
      {"signed by a device this desktop never paired", false, signedAnswer, false, "unknown-device"},
      {"the signature copied to another request", true, with({{"requestId", "another-request"}}), false,
       "bad-signature"},
      {"the signature copied to another project", true, with({{"projectId", "another"}}), false, "bad-signature"},
      {"a signed denial relabelled as allowed", true, with({{"status", "denied"}}), false, "bad-signature"},
      {"allowed once turned into allowed for the run", true, with({{"allowToolForRun", false}}), false,
       "bad-signature"},
      {"another key's signature under the paired key's id", true,
       with({{"signature", TestSigner::fresh().sign(v["payload"])}}), false, "bad-signature"},
      {"a signature that is no base64", true, with({{"signature", "***"}}), false, "bad-signature"},
  };
  for (const auto& c : cases) {
    Host host;
    if (c.paired) {
      ASSERT_TRUE(host.call("pair_device", {{"name", "Pixel"}, {"publicKey", signingVector()["publicKeySpki"]}}));
    }
    // Tablet's key is paired in every case, including the one where the vector's key is not.
    ASSERT_TRUE(host.call("pair_device", {{"name", "Tablet"}, {"publicKey", other}}));
    auto answer = host.call("admit_permission_answer", c.args);
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ((*answer)["act"], c.act) << c.name;
    EXPECT_EQ((*answer)["reason"], c.reason) << c.name;
  }

  Host host;
  // pending is not an answer, so the call fails instead of reporting a refusal.
  EXPECT_FALSE(host.call("admit_permission_answer", with({{"status", "pending"}}))) << "no answer to act on";
  // A requestId containing a slash is rejected as input.
  EXPECT_FALSE(host.call("admit_permission_answer", with({{"requestId", "a/b"}})));
  ASSERT_TRUE(host.call("set_signature_requirement", {{"required", false}}));
  // Only the signature is removed while deviceId and signedAt stay. With the requirement off the
  // answer still acts, even though no device is paired on this host.
  auto unchecked = host.call("admit_permission_answer", with({{"signature", nullptr}}));
  ASSERT_TRUE(unchecked) << unchecked.error();
  EXPECT_EQ(*unchecked, (Json{{"act", true}, {"reason", "unsigned-allowed"}}))
      << "with signatures switched off the owner's clients answer as their messages run";
}

}  // namespace
}  // namespace vexlo::trust

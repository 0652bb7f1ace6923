// The Secret Service store against a real gnome-keyring on a private bus
// (see with_secret_service.sh), and its failure when no service is there.

#include <gtest/gtest.h>

#include "platform/linux/credential_store_linux.h"
#include "provisioning/api_key_store.h"
#include "support/recording_sink.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vexlo::platform {
namespace {

provisioning::CredentialId testItem() { return {"com.vexlo.desktop.test", "anthropic-api-key"}; }

TEST(SecretService, StoresReplacesAndReadsItems) {
  const auto kItem = testItem();
  SecretServiceCredentialStore store;
  auto missing = store.read(kItem);
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_EQ(*missing, std::nullopt);

  for (const std::string secret : {"sk-ant-first\n", "sk-ant-second ü"}) {
    ASSERT_TRUE(store.write(kItem, secret).ok());
    auto read = store.read(kItem);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, secret);
  }
  auto other = store.read({kItem.service, "another-account"});
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(*other, std::nullopt);
}

TEST(SecretService, ApiKeyMovesFromTheLegacyFileIntoTheKeyring) {
  SecretServiceCredentialStore store;
  testing::TempDir data;
  testing::writeFile(data.path() / "api-key", "sk-ant-legacy\n");
  provisioning::ApiKeyStore keys(store, data.path());
  auto first = keys.get();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, "sk-ant-legacy");
  EXPECT_FALSE(std::filesystem::exists(data.path() / "api-key"));
  EXPECT_EQ(keys.get().value(), "sk-ant-legacy");
}

TEST(NoSecretService, CallsFailCleanlyAndWriteNothing) {
  SecretServiceCredentialStore store;
  auto read = store.read(testItem());
  ASSERT_FALSE(read.ok());
  EXPECT_FALSE(read.error().empty());
  testing::TempDir data;
  provisioning::ApiKeyStore keys(store, data.path());
  auto stored = keys.store("sk-ant-x");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().rfind("write api key: ", 0), 0u) << stored.error();
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

}  // namespace
}  // namespace vexlo::platform

namespace vexlo::platform {
namespace {

// A service that owns the name and never answers (silent_secret_service):
// each call ends at its limit, and the key can still go to the key file.
TEST(SilentSecretService, CallsEndAtTheirLimitAndTheKeyFileIsTheWayOn) {
  SecretServiceCredentialStore store(std::chrono::milliseconds(2000));
  auto read = store.read(testItem());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "the system keyring did not answer within 2 seconds");

  testing::TempDir data;
  provisioning::ApiKeyStore keys(store, data.path());
  auto stored = keys.store("sk-ant-x");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), "write api key: the system keyring did not answer within 2 seconds");
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));

  ASSERT_TRUE(keys.store("sk-ant-x", provisioning::KeyPlace::KeyFile).ok());
  provisioning::ApiKeyStore nextRun(store, data.path());
  auto key = nextRun.get();
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(*key, "sk-ant-x");
}

}  // namespace
}  // namespace vexlo::platform

// The API key lives in the credential store; the legacy plain file is moved
// there once and only deleted when the move worked.

#include <gtest/gtest.h>

#include "provisioning/api_key_store.h"
#include "support/fake_credential_store.h"
#include "support/recording_sink.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vexlo::provisioning {
namespace {

using testing::TempDir;
using testing::writeFile;

using MaybeKey = std::optional<std::string>;

MaybeKey get(ApiKeyStore& keys) {
  auto key = keys.get();
  EXPECT_TRUE(key.ok()) << (key.ok() ? "" : key.error());
  return key.ok() ? *key : MaybeKey("<error>");
}

TEST(ApiKeyStore, StoredValueComesBackTrimmedAndBlankIsNone) {
  struct Case {
    const char* stored;
    MaybeKey expected;
  };
  for (const auto& c : {Case{"sk-ant-1\n", "sk-ant-1"}, Case{"  sk-ant-2 \t", "sk-ant-2"}, Case{"", std::nullopt},
                        Case{" \n ", std::nullopt}}) {
    FakeCredentialStore store;
    TempDir data;
    ApiKeyStore keys(store, data.path());
    ASSERT_TRUE(keys.store(c.stored).ok());
    EXPECT_EQ(get(keys), c.expected) << "stored '" << c.stored << "'";
  }
}

TEST(ApiKeyStore, NothingStoredIsNone) {
  FakeCredentialStore store;
  TempDir data;
  ApiKeyStore keys(store, data.path());
  EXPECT_EQ(get(keys), std::nullopt);
  EXPECT_EQ(store.size(), 0u);
}

TEST(ApiKeyStore, StoringAgainReplacesTheKeyAndRemovesTheLegacyFile) {
  FakeCredentialStore store;
  TempDir data;
  writeFile(data.path() / "api-key", "sk-old");
  ApiKeyStore keys(store, data.path());
  ASSERT_TRUE(keys.store("sk-first").ok());
  EXPECT_FALSE(std::filesystem::exists(data.path() / "api-key"));
  ASSERT_TRUE(keys.store("sk-second").ok());
  EXPECT_EQ(get(keys), "sk-second");
  EXPECT_EQ(store.size(), 1u);
}

TEST(ApiKeyStore, LegacyFileMovesIntoTheStoreOnce) {
  FakeCredentialStore store;
  TempDir data;
  writeFile(data.path() / "api-key", "sk-legacy\n");
  ApiKeyStore keys(store, data.path());
  EXPECT_EQ(get(keys), "sk-legacy");
  EXPECT_FALSE(std::filesystem::exists(data.path() / "api-key"));
  EXPECT_EQ(get(keys), "sk-legacy");
  EXPECT_EQ(store.size(), 1u);
}

TEST(ApiKeyStore, BlankOrUnreadableLegacyFileCountsAsAbsent) {
  FakeCredentialStore store;
  TempDir data;
  writeFile(data.path() / "api-key", "  \n");
  ApiKeyStore keys(store, data.path());
  EXPECT_EQ(get(keys), std::nullopt);
  EXPECT_EQ(store.size(), 0u);

  std::filesystem::remove(data.path() / "api-key");
  std::filesystem::create_directories(data.path() / "api-key");
  EXPECT_EQ(get(keys), std::nullopt);
}

TEST(ApiKeyStore, StoreFailuresAreReportedAndNothingFallsBackToAFile) {
  FakeCredentialStore store;
  store.failWith("Cannot autolaunch D-Bus without X11 $DISPLAY");
  TempDir data;
  ApiKeyStore keys(store, data.path());
  auto stored = keys.store("sk-x");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), "write api key: Cannot autolaunch D-Bus without X11 $DISPLAY");
  auto read = keys.get();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Cannot autolaunch D-Bus without X11 $DISPLAY");
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

TEST(ApiKeyStore, AKeyStillInTheFileIsHandedOutWhenTheStoreIsUnavailable) {
  FakeCredentialStore store;
  store.failWith("locked");
  TempDir data;
  writeFile(data.path() / "api-key", "sk-legacy\n");
  ApiKeyStore keys(store, data.path());
  EXPECT_EQ(get(keys), "sk-legacy");
  EXPECT_TRUE(std::filesystem::exists(data.path() / "api-key"));

  store.failWith("");
  store.failWithOnWrite("the prompt was dismissed");
  EXPECT_EQ(get(keys), "sk-legacy") << "a refused move keeps the file and still gives the key";
  EXPECT_TRUE(std::filesystem::exists(data.path() / "api-key"));
  EXPECT_EQ(store.size(), 0u);
}

TEST(ApiKeyStore, TheChosenKeyFileIsOwnerOnlyRememberedAndNeverAsksTheKeyringAgain) {
  FakeCredentialStore store;
  store.failWith("Secret Service: Timeout was reached");
  TempDir data{"com.vexlo.desktop"};
  ApiKeyStore keys(store, data.path());
  ASSERT_FALSE(keys.store("sk-typed").ok());
  EXPECT_FALSE(std::filesystem::exists(data.path() / "api-key")) << "nothing kept unasked";

  ASSERT_TRUE(keys.store("sk-typed", KeyPlace::KeyFile).ok());
  EXPECT_EQ(testing::readFile(data.path() / "api-key"), "sk-typed");
  EXPECT_EQ(testing::modeOf(data.path() / "api-key"), 0600);
  EXPECT_TRUE(keys.keyFileChosen());

  // The next start: the keyring would still fail, and is not asked.
  ApiKeyStore nextRun(store, data.path());
  EXPECT_EQ(get(nextRun), "sk-typed");
  ASSERT_TRUE(nextRun.store("sk-replaced").ok()) << "a later key follows the remembered choice";
  EXPECT_EQ(get(nextRun), "sk-replaced");
  store.failWith("");
  EXPECT_EQ(get(nextRun), "sk-replaced") << "a working keyring does not take the key back unasked";
  EXPECT_EQ(store.size(), 0u);
}

TEST(ApiKeyStore, AKeyFileThatCannotBeWrittenLeavesTheOldKeyWhole) {
  FakeCredentialStore store;
  TempDir data;
  ApiKeyStore keys(store, data.path());
  ASSERT_TRUE(keys.store("sk-old").ok());
  std::filesystem::create_directories(data.path() / "api-key");  // the file's place is taken
  auto stored = keys.store("sk-new", KeyPlace::KeyFile);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().rfind("write api key: ", 0), 0u) << stored.error();
  EXPECT_FALSE(keys.keyFileChosen());
  EXPECT_EQ(get(keys), "sk-old");
}

}  // namespace
}  // namespace vexlo::provisioning

// The local cloud's database file: older files are upgraded in place; a file
// that is damaged, is not a database or comes from a newer version is refused
// with a message naming it and left byte for byte as it was; a commit the
// disk refuses is never acknowledged, and writes work again, without a
// restart, once the cause is gone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "cloud_state.h"
#include "document_store.h"
#include "sqlite_db.h"

namespace vexlo::localcloud {
namespace {

class DatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("vexlo-dbfile-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  static std::string bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const std::filesystem::path& file, const std::string& data) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
  }
  // A database as this version writes it, with one document, closed and checkpointed into one file.
  std::filesystem::path stored(const std::string& name) {
    const auto file = m_dir / name;
    auto db = SqliteDb::open(file);
    EXPECT_TRUE(db.ok()) << db.error();
    EXPECT_TRUE((*db)
                    ->exec("INSERT INTO documents VALUES('users/u1/a/x', '{\"v\":{\"integerValue\":\"1\"}}', 1, 1);"
                           "PRAGMA journal_mode=DELETE;")
                    .ok());
    return file;
  }

  std::filesystem::path m_dir;
};

TEST_F(DatabaseFileTest, AFileItCannotUseIsRefusedByNameAndLeftAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;
    const char* why;
  };
  const std::vector<Case> cases{
      {"not a database", [](const std::filesystem::path& f) { write(f, std::string(8192, 'x')); },
       "file is not a database"},
      {"a damaged page",
       [](const std::filesystem::path& f) {
         std::string data = bytes(f);
         ASSERT_GT(data.size(), 3 * 4096u);
         // The second page holds a table's b-tree: a page type no b-tree has.
         for (std::size_t i = 4096; i < 4096 + 64; ++i) data[i] = static_cast<char>(0xA5);
         write(f, data);
       },
       ""},
      {"written by a newer version",
       [](const std::filesystem::path& f) {
         auto db = SqliteDb::open(f);
         ASSERT_TRUE(db.ok());
         ASSERT_TRUE((*db)->exec("PRAGMA user_version=" + std::to_string(SqliteDb::kSchemaVersion + 1)).ok());
       },
       "newer version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = stored(std::string(c.name) + ".db");
    c.spoil(file);
    const std::string before = bytes(file);
    auto db = SqliteDb::open(file);
    ASSERT_FALSE(db.ok());
    EXPECT_NE(db.error().find(file.string()), std::string::npos) << db.error();
    EXPECT_NE(db.error().find(c.why), std::string::npos) << db.error();
    EXPECT_EQ(bytes(file), before) << "a refused file is never touched";
  }
}

TEST_F(DatabaseFileTest, AnOlderFileIsUpgradedInPlaceWithItsData) {
  const auto file = m_dir / "old.db";
  {
    auto db = SqliteDb::open(file);
    ASSERT_TRUE(db.ok());
    // The first released layout: no schema number, the digest named md5, no revoked column.
    ASSERT_TRUE((*db)
                    ->exec("PRAGMA user_version=0; DROP TABLE refresh_tokens; DROP TABLE objects;"
                           "CREATE TABLE refresh_tokens(token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL);"
                           "CREATE TABLE objects(bucket TEXT NOT NULL, name TEXT NOT NULL, blob TEXT NOT NULL,"
                           "  content_type TEXT NOT NULL, size INTEGER NOT NULL, md5 TEXT NOT NULL, token TEXT NOT "
                           "NULL, generation TEXT NOT NULL, created_us INTEGER NOT NULL, updated_us INTEGER NOT "
                           "NULL, custom TEXT NOT NULL, PRIMARY KEY(bucket, name));"
                           "INSERT INTO objects VALUES('b', 'o', 'blob1', 'text/plain', 1, 'd1', 't', '1', 1, 1, '{}');"
                           "INSERT INTO refresh_tokens VALUES('h1', 'u1');"
                           "INSERT INTO documents VALUES('users/u1/a/x', '{}', 1, 1);")
                    .ok());
  }
  auto db = SqliteDb::open(file);
  ASSERT_TRUE(db.ok()) << db.error();
  Statement version = (*db)->prepare("PRAGMA user_version");
  ASSERT_TRUE(version.step());
  EXPECT_EQ(version.integer(0), SqliteDb::kSchemaVersion);
  Statement object = (*db)->prepare("SELECT sha256 FROM objects WHERE name = 'o'");
  ASSERT_TRUE(object.step());
  EXPECT_EQ(object.text(0), "d1");
  Statement token = (*db)->prepare("SELECT uid, revoked FROM refresh_tokens");
  ASSERT_TRUE(token.step());
  EXPECT_EQ(token.text(0), "u1");
  EXPECT_EQ(token.integer(1), 0);
  auto store = DocumentStore::open(**db);
  ASSERT_TRUE(store.ok());
  EXPECT_NE((*store)->get("users/u1/a/x"), nullptr);
}

// A full disk and a read-only database as SQLite reports them: max_page_count
// stands in for the disk's size and query_only for a folder that turned
// read-only (durability/ fills a real tmpfs; a mount cannot turn read-only
// under a process that holds files open for writing).
TEST_F(DatabaseFileTest, ACommitTheDatabaseRefusesIsNotAcknowledgedAndTheNextWorksOnceTheCauseIsGone) {
  struct Case {
    const char* name;
    std::function<std::string(std::int64_t pagesUsed)> refuse;
    const char* restore;
    const char* status;
    const char* says;
    WriteHealth health;
  };
  const std::vector<Case> cases{
      {"a full disk", [](std::int64_t used) { return "PRAGMA max_page_count=" + std::to_string(used + 2); },
       "PRAGMA max_page_count=1073741823", "RESOURCE_EXHAUSTED", "disk is full", WriteHealth::DiskFull},
      {"a read-only database", [](std::int64_t) { return std::string("PRAGMA query_only=1"); }, "PRAGMA query_only=0",
       "UNAVAILABLE", "cannot write its data folder", WriteHealth::Unwritable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = m_dir / (std::string(c.name) + ".db");
    auto db = SqliteDb::open(file);
    ASSERT_TRUE(db.ok());
    auto store = DocumentStore::open(**db);
    ASSERT_TRUE(store.ok());
    CloudState state(**db, **store, "p");
    std::vector<WriteHealth> told;
    state.setWriteHealthObserver([&told](WriteHealth health) { told.push_back(health); });
    const std::string root = "projects/p/databases/(default)/documents/";
    auto commit = [&](const std::string& id, std::size_t size) {
      const Json writes = Json::array({Json{
          {"update",
           {{"name", root + "users/u1/a/" + id}, {"fields", {{"v", {{"stringValue", std::string(size, 'v')}}}}}}}}});
      std::lock_guard lock(state.lock());
      return state.commit("u1", writes);
    };
    ASSERT_TRUE(std::holds_alternative<CommitResult>(commit("small", 10)));
    Statement pages = (*db)->prepare("PRAGMA page_count");
    ASSERT_TRUE(pages.step());
    ASSERT_TRUE((*db)->exec(c.refuse(pages.integer(0))).ok());

    auto refused = commit("big", 200000);
    ASSERT_TRUE(std::holds_alternative<RpcError>(refused));
    const RpcError& error = std::get<RpcError>(refused);
    EXPECT_EQ(error.status, c.status);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(file.string()), std::string::npos) << error.message;
    EXPECT_EQ(state.store().get("users/u1/a/big"), nullptr) << "never acknowledged, never shown";
    EXPECT_NE(state.store().get("users/u1/a/small"), nullptr) << "reads go on";
    // The SDK sends the refused write again and again: the desktop hears of the run once.
    EXPECT_TRUE(std::holds_alternative<RpcError>(commit("big", 200000)));
    EXPECT_EQ(told, std::vector<WriteHealth>{c.health});

    ASSERT_TRUE((*db)->exec(c.restore).ok());
    EXPECT_TRUE(std::holds_alternative<CommitResult>(commit("big", 200000))) << "no restart needed";
    EXPECT_TRUE(std::holds_alternative<CommitResult>(commit("more", 10)));
    EXPECT_EQ(told, (std::vector<WriteHealth>{c.health, WriteHealth::Stored})) << "one recovery, not one per write";
    auto reopened = DocumentStore::open(**db);
    ASSERT_TRUE(reopened.ok());
    EXPECT_NE((*reopened)->get("users/u1/a/big"), nullptr);
  }
}

}  // namespace
}  // namespace vexlo::localcloud

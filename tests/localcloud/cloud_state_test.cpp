/*
 * Exercises CloudState against a real SQLite-backed DocumentStore kept in a temporary folder for
 * each test. The fixture opens SqliteDb, then a DocumentStore over it, then a CloudState over
 * both, and closes them in reverse order, so a test can reopen the same files to check what
 * persists. Commits are JSON write arrays built by set() and sent under the state's lock; the
 * tests check all-or-nothing results, policy errors and a version clock that survives a restart.
 * ListenEngine instances are registered with addListener and record the batches they are sent, and
 * the tests compare these with expected messages or with a fresh engine's replayed result. A last
 * suite starts Server twice on one data folder.
 */
#include "cloud_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "listen_engine.h"
#include "localcloud/server.h"
#include "timestamp.h"

namespace vexlo::localcloud {
namespace {

// Prefix of every document name for project "p", the project passed to CloudState in open(); set()
// and the delete writes append a relative path to it.
const std::string kRoot = "projects/p/databases/(default)/documents/";

class CloudStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The gtest random seed plus the test name gives each test its own folder, so tests never
    // share a database file; remove_all first clears anything left over from an earlier run.
    m_dir = std::filesystem::temp_directory_path() /
            ("vexlo-cloudstate-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    open();
  }
  void TearDown() override {
    close();
    std::filesystem::remove_all(m_dir);
  }
  // Opens in dependency order: the store is built over *m_db and the state over both, so each must
  // outlive the objects that hold a reference to it.
  void open() {
    m_db = std::move(SqliteDb::open(m_dir / "db").value());
    m_store = std::move(DocumentStore::open(*m_db).value());
    m_state = std::make_unique<CloudState>(*m_db, *m_store, "p");
  }
  // Releases in the reverse of open()'s order, so CloudState and DocumentStore go before the
  // SqliteDb they reference; a close() followed by open() is how the restart test reopens the same
  // file.
  void close() {
    m_state.reset();
    m_store.reset();
    m_db.reset();
  }
  // Holds the state's lock only for this call; tests that keep the lock themselves for listener
  // work call m_state->commit directly instead of this helper.
  std::variant<CommitResult, RpcError> commit(const std::string& uid, const std::string& writes) {
    std::lock_guard lock(m_state->lock());
    return m_state->commit(uid, Json::parse(writes));
  }
  // Builds one update write as JSON text, with extra spliced in after the update object; e.g.
  // set("users/u1/a/y", "{}", R"(,"currentDocument":{"exists":true})") gives
  // {"update":{"name":"<kRoot>users/u1/a/y","fields":{}},"currentDocument":{"exists":true}}.
  static std::string set(const std::string& path, const std::string& fields, const std::string& extra = "") {
    return R"({"update":{"name":")" + kRoot + path + R"(","fields":)" + fields + "}" + extra + "}";
  }

  std::filesystem::path m_dir;
  std::unique_ptr<SqliteDb> m_db;
  std::unique_ptr<DocumentStore> m_store;
  std::unique_ptr<CloudState> m_state;
};

// The first batch fails on its second write's exists precondition, and x being absent afterwards
// shows that the first write was not kept either; the second batch mixes in a write under another
// user's path; the third names a path with an odd number of segments after the root.
TEST_F(CloudStateTest, BatchIsAllOrNothingAndPolicyIsChecked) {
  auto failed = commit("u1", "[" + set("users/u1/a/x", R"({"v":{"integerValue":"1"}})") + "," +
                                 set("users/u1/a/y", "{}", R"(,"currentDocument":{"exists":true})") + "]");
  ASSERT_TRUE(std::holds_alternative<RpcError>(failed));
  EXPECT_EQ(std::get<RpcError>(failed).status, "NOT_FOUND");
  EXPECT_EQ(m_store->get("users/u1/a/x"), nullptr);

  auto denied = commit("u1", "[" + set("users/u1/a/x", "{}") + "," + set("users/u2/a/x", "{}") + "]");
  ASSERT_TRUE(std::holds_alternative<RpcError>(denied));
  EXPECT_EQ(std::get<RpcError>(denied).status, "PERMISSION_DENIED");
  EXPECT_EQ(m_store->get("users/u1/a/x"), nullptr);

  auto bad = commit("u1", "[" + set("users/u1/a", "{}") + "]");  // a collection path
  ASSERT_TRUE(std::holds_alternative<RpcError>(bad));
  EXPECT_EQ(std::get<RpcError>(bad).status, "INVALID_ARGUMENT");
}

TEST_F(CloudStateTest, DocumentsAndVersionClockSurviveARestart) {
  // The escapes encode one two-byte and one four-byte UTF-8 character, a surrogate pair in JSON;
  // the check after reopening expects exactly those UTF-8 bytes back.
  auto first = commit("u1", "[" + set("users/u1/a/x", R"({"t":{"stringValue":"\u00fc\ud83d\ude00"}})") + "]");
  ASSERT_TRUE(std::holds_alternative<CommitResult>(first));
  const std::int64_t version = std::get<CommitResult>(first).version;
  close();
  open();
  const Document* doc = m_store->get("users/u1/a/x");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->fields["t"]["stringValue"], "\xC3\xBC\xF0\x9F\x98\x80");
  // The store's current version may have moved past the commit's version, but it must not be lower
  // after the reopen.
  EXPECT_GE(m_store->currentVersion(), version);
  // Even a wall clock far in the past cannot move versions backwards.
  EXPECT_GT(m_store->nextVersion(1), version);
}

// Four documents d0..d3 are written with n = 0..3, so the limit-2 query ordered by n starts out
// holding d0 and d1.
TEST_F(CloudStateTest, ListenersReceiveExactChangesAndKeepLimitQueriesFull) {
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(std::holds_alternative<CommitResult>(commit(
        "u1", "[" +
                  set("users/u1/h/d" + std::to_string(i), R"({"n":{"integerValue":")" + std::to_string(i) + R"("}})") +
                  "]")));
  }
  std::vector<Json> sent;
  ListenEngine engine(*m_store, "u1", "projects/p/databases/(default)",
                      [&sent](const std::vector<Json>& batch) { sent.insert(sent.end(), batch.begin(), batch.end()); });
  // The lock is held until the test ends, so the commits below call m_state->commit directly
  // rather than through the fixture's helper.
  std::lock_guard lock(m_state->lock());
  m_state->addListener(&engine);
  // handle delivers the initial result through the callback before it returns, which is why sent
  // can be checked right afterwards.
  engine.handle(Json::parse(
      R"({"addTarget":{"targetId":2,"query":{"parent":")" + kRoot +
      R"(users/u1","structuredQuery":{"from":[{"collectionId":"h"}],"orderBy":[{"field":{"fieldPath":"n"}}],"limit":2}}}})"));
  // ADD, two documents, CURRENT, global.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0]["targetChange"]["targetChangeType"], "ADD");
  EXPECT_EQ(sent[3]["targetChange"]["targetChangeType"], "CURRENT");
  // The last targetChange carries no targetIds: it is the global message with the read time, not
  // one for target 2.
  EXPECT_FALSE(sent[4]["targetChange"].contains("targetIds"));
  sent.clear();

  // Deleting d0 empties one slot of the limit-2 window, and d2 (n=2) is next in order, so it
  // enters the window.
  auto del = m_state->commit("u1", Json::parse(R"([{"delete":")" + kRoot + R"(users/u1/h/d0"}])"));
  ASSERT_TRUE(std::holds_alternative<CommitResult>(del));
  ASSERT_EQ(sent.size(), 3u);  // d0 deleted, d2 enters, global
  EXPECT_EQ(sent[0]["documentDelete"]["document"], kRoot + "users/u1/h/d0");
  EXPECT_EQ(sent[1]["documentChange"]["document"]["name"], kRoot + "users/u1/h/d2");
  EXPECT_EQ(sent[2]["targetChange"]["readTime"], formatMicros(std::get<CommitResult>(del).version));
  sent.clear();

  // A document leaving the query without being deleted is removed, not deleted.
  ASSERT_TRUE(std::holds_alternative<CommitResult>(
      m_state->commit("u1", Json::parse("[" + set("users/u1/h/d1", R"({"n":{"integerValue":"99"}})") + "]"))));
  // Setting d1's n to 99 moves it past d2 and d3, so d1 leaves the window and d3 enters; the
  // remove and the change may come in either order, hence both positions are checked.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(sent[0].contains("documentRemove") || sent[1].contains("documentRemove"));
  sent.clear();

  // Writes elsewhere do not disturb the target.
  ASSERT_TRUE(std::holds_alternative<CommitResult>(
      m_state->commit("u1", Json::parse("[" + set("users/u1/other/x", "{}") + "]"))));
  EXPECT_TRUE(sent.empty());
  // addListener was given the address of engine, so it is removed before engine is destroyed at
  // the end of the test.
  m_state->removeListener(&engine);
}

// Replays what the client would hold for each target from the messages it is sent.
std::map<int, std::set<std::string>> replay(const std::vector<Json>& messages) {
  // Per target id: a documentChange adds the name to each listed target and drops it from each
  // removed target, while delete and remove messages only drop it. Target-change messages are
  // ignored, so only the final document sets are compared.
  std::map<int, std::set<std::string>> held;
  for (const Json& m : messages) {
    if (m.contains("documentChange")) {
      const std::string name = m["documentChange"]["document"]["name"];
      for (int id : m["documentChange"].value("targetIds", Json::array())) held[id].insert(name);
      for (int id : m["documentChange"].value("removedTargetIds", Json::array())) held[id].erase(name);
    }
    for (const char* kind : {"documentDelete", "documentRemove"}) {
      if (!m.contains(kind)) continue;
      for (int id : m[kind].value("removedTargetIds", Json::array()))
        held[id].erase(m[kind]["document"].get<std::string>());
    }
  }
  return held;
}

// With a fixed seed, 300 writes to twelve documents (about one in four a delete) are applied while
// three queries listen; afterwards a new engine that answers the same queries from scratch must
// hold exactly what the live engine's messages add up to.
TEST_F(CloudStateTest, IncrementalListenersMatchAFreshQueryAfterRandomWrites) {
  const char* queries[] = {
      R"({"from":[{"collectionId":"r"}],"orderBy":[{"field":{"fieldPath":"n"},"direction":"DESCENDING"}],"limit":3})",
      R"({"from":[{"collectionId":"r"}],"where":{"fieldFilter":{"field":{"fieldPath":"k"},"op":"EQUAL","value":{"stringValue":"a"}}}})",
      R"({"from":[{"collectionId":"r"}],"orderBy":[{"field":{"fieldPath":"n"}}],"startAt":{"values":[{"integerValue":"3"}],"before":true},"limit":4})",
  };
  // Gives the three queries target ids 2, 4 and 6 in order, so both engines key each query under
  // the same id and the two replays can be compared directly.
  auto addAll = [&](ListenEngine& engine) {
    int id = 2;
    for (const char* q : queries) {
      engine.handle(
          Json{{"addTarget",
                {{"targetId", id}, {"query", {{"parent", kRoot + "users/u1"}, {"structuredQuery", Json::parse(q)}}}}}});
      id += 2;
    }
  };
  std::vector<Json> live;
  ListenEngine engine(*m_store, "u1", "projects/p/databases/(default)",
                      [&live](const std::vector<Json>& batch) { live.insert(live.end(), batch.begin(), batch.end()); });
  std::lock_guard lock(m_state->lock());
  m_state->addListener(&engine);
  addAll(engine);
  // The fixed seed repeats the same write sequence on every run, so any failure reproduces.
  std::mt19937 rng(42);
  for (int step = 0; step < 300; ++step) {
    const std::string path = "users/u1/r/d" + std::to_string(rng() % 12);
    // n takes values 0..7 and k is "a" or "b", so documents keep moving in and out of the limit-3
    // window, the EQUAL filter and the startAt bound at n=3.
    const std::string write = rng() % 4 == 0
                                  ? R"({"delete":")" + kRoot + path + "\"}"
                                  : set(path, R"({"n":{"integerValue":")" + std::to_string(rng() % 8) +
                                                  R"("},"k":{"stringValue":")" + (rng() % 2 ? "a" : "b") + R"("}})");
    ASSERT_TRUE(std::holds_alternative<CommitResult>(m_state->commit("u1", Json::parse("[" + write + "]"))));
  }
  std::vector<Json> fresh;
  ListenEngine check(*m_store, "u1", "projects/p/databases/(default)", [&fresh](const std::vector<Json>& batch) {
    fresh.insert(fresh.end(), batch.begin(), batch.end());
  });
  addAll(check);
  // The check engine is never added as a listener; it supplies only the initial results that the
  // live engine must match.
  EXPECT_EQ(replay(live), replay(fresh));
  m_state->removeListener(&engine);
}

TEST_F(CloudStateTest, ACommitReachesAListenerAsOneBatchEndingWithItsReadTime) {
  std::vector<std::vector<Json>> batches;
  ListenEngine engine(*m_store, "u1", "projects/p/databases/(default)",
                      [&batches](const std::vector<Json>& batch) { batches.push_back(batch); });
  std::lock_guard lock(m_state->lock());
  m_state->addListener(&engine);
  engine.handle(Json::parse(R"({"addTarget":{"targetId":2,"query":{"parent":")" + kRoot +
                            R"(users/u1","structuredQuery":{"from":[{"collectionId":"m"}]}}}})"));
  ASSERT_EQ(batches.size(), 1u) << "the initial result is one batch too";
  batches.clear();

  struct Case {
    const char* name;
    std::string writes;
    // Number of document messages expected before the closing global targetChange.
    std::size_t changes;
  };
  const std::vector<Case> cases = {
      {"one document", "[" + set("users/u1/m/a", "{}") + "]", 1},
      {"several documents in one commit", "[" + set("users/u1/m/b", "{}") + "," + set("users/u1/m/c", "{}") + "]", 2},
      {"a delete", R"([{"delete":")" + kRoot + R"(users/u1/m/a"}])", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto done = m_state->commit("u1", Json::parse(c.writes));
    ASSERT_TRUE(std::holds_alternative<CommitResult>(done));
    ASSERT_EQ(batches.size(), 1u);
    const auto& batch = batches.front();
    // One message per changed document plus the closing global one; e.g. the commit with two sets
    // gives a batch of 3.
    ASSERT_EQ(batch.size(), c.changes + 1);
    EXPECT_FALSE(batch.back()["targetChange"].contains("targetIds"));
    EXPECT_EQ(batch.back()["targetChange"]["readTime"], formatMicros(std::get<CommitResult>(done).version));
    batches.clear();
  }
  // A commit that touches none of its targets sends the listener nothing at all.
  ASSERT_TRUE(std::holds_alternative<CommitResult>(
      m_state->commit("u1", Json::parse("[" + set("users/u1/other/x", "{}") + "]"))));
  EXPECT_TRUE(batches.empty());
  m_state->removeListener(&engine);
}

// The engine is never registered with the state: the document belongs to u2 while the engine
// serves u1, so adding the target itself yields a single REMOVE, and 7 is the gRPC
// PERMISSION_DENIED code.
TEST_F(CloudStateTest, DeniedTargetsAreRemovedWithACause) {
  std::vector<Json> sent;
  ListenEngine engine(*m_store, "u1", "projects/p/databases/(default)",
                      [&sent](const std::vector<Json>& batch) { sent.insert(sent.end(), batch.begin(), batch.end()); });
  engine.handle(Json::parse(R"({"addTarget":{"targetId":4,"documents":{"documents":[")" + kRoot +
                            R"(users/u2/settings/desktop"]}}})"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["targetChange"]["targetChangeType"], "REMOVE");
  EXPECT_EQ(sent[0]["targetChange"]["cause"]["code"], 7);
}

}  // namespace
}  // namespace vexlo::localcloud

namespace vexlo::localcloud {
namespace {

// While the first server holds the data folder, a second start must fail with an error mentioning
// "in use"; once the first is stopped and destroyed, a third start on the same folder succeeds.
TEST(Server, OneServerPerDataDirectoryAndItStopsCleanly) {
  const auto dir = std::filesystem::temp_directory_path() / "vexlo-server-lock-test";
  std::filesystem::remove_all(dir);
  ServerOptions options;
  options.dataDir = dir;
  auto first = Server::start(options);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_NE((*first)->port(), 0);
  auto second = Server::start(options);
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.error().find("in use"), std::string::npos);
  (*first)->stop();
  (*first)->stop();  // idempotent
  first.value().reset();
  auto third = Server::start(options);
  EXPECT_TRUE(third.ok());
  third.value().reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vexlo::localcloud

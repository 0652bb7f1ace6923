/*
 * Checks the access policy against a JSON case table read from VEXLO_POLICY_CASES. The table's
 * documents are turned into typed Firestore values and served through a lookup over a map, and
 * each case row names a uid, an operation, a path or query and the expected allow. Further tests
 * tie the same table to the shipped rules files: every match block and policy block must have
 * rows, unmatched paths must be denied, and writeRules must reproduce the files byte for byte. A
 * last property test runs the table's queries and seeded random filter trees, and checks that
 * every document an allowed query returns is readable one by one.
 */
#include "access_policy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>

#include "document_path.h"
#include "rules_writer.h"
#include "timestamp.h"

namespace vexlo::localcloud {
namespace {

// Database name given to Query::parse for every query built in these tests.
const std::string kDb = "projects/p/databases/(default)";
// request.time of every write the table tries: the value a server timestamp written by it takes.
const std::int64_t kRequestMicros = parseTimestamp("2026-12-17T03:00:00Z")->seconds * 1000000 + 250000;

// Converts plain JSON into the typed value form, recursing through arrays and objects. A one-key
// object {"$timestamp": ...} becomes a timestampValue, and the word "request" stands for
// kRequestMicros, so table data can name the write's own request time.
Json toValue(const Json& plain) {
  if (plain.is_object() && plain.size() == 1 && plain.contains("$timestamp")) {
    const std::string when = plain["$timestamp"];
    // For "request" the parsed stamp is never dereferenced, so only the other strings need to
    // parse.
    const auto stamp = parseTimestamp(when);
    return Json{{"timestampValue", when == "request" ? formatMicros(kRequestMicros) : formatTimestamp(*stamp)}};
  }
  if (plain.is_null()) return Json{{"nullValue", nullptr}};
  if (plain.is_boolean()) return Json{{"booleanValue", plain}};
  // Integers are tested before the general number check, so 3 becomes {"integerValue":"3"} and
  // only non-integers such as 1.5 reach doubleValue.
  if (plain.is_number_integer()) return Json{{"integerValue", std::to_string(plain.get<long long>())}};
  if (plain.is_number()) return Json{{"doubleValue", plain}};
  if (plain.is_string()) return Json{{"stringValue", plain}};
  if (plain.is_array()) {
    Json values = Json::array();
    for (const Json& v : plain) values.push_back(toValue(v));
    return Json{{"arrayValue", {{"values", values}}}};
  }
  // Anything left is an object and becomes a mapValue with each member converted; an empty object
  // yields empty fields.
  Json fields = Json::object();
  for (auto it = plain.begin(); it != plain.end(); ++it) fields[it.key()] = toValue(it.value());
  return Json{{"mapValue", {{"fields", fields}}}};
}

Document toDocument(const std::string& path, const Json& plain) {
  Document d;
  d.path = path;
  // Keeps only the fields of the mapValue, so plain is expected to be a JSON object.
  d.fields = toValue(plain)["mapValue"]["fields"];
  return d;
}

// Builds a structuredQuery from a compact spec: collection, optional group flag (allDescendants)
// and where triples [field, op, value]. Only "==" maps to EQUAL; any other op string becomes
// ARRAY_CONTAINS. A single filter is used bare, two or more go inside an AND compositeFilter, and
// none leaves the query with no where.
Json queryJson(const Json& spec) {
  Json q{
      {"from", Json::array({{{"collectionId", spec["collection"]}, {"allDescendants", spec.value("group", false)}}})}};
  Json filters = Json::array();
  for (const Json& w : spec.value("where", Json::array())) {
    const std::string op = w[1] == "==" ? "EQUAL" : "ARRAY_CONTAINS";
    Json field{{"fieldPath", w[0]}};
    filters.push_back(Json{{"fieldFilter", Json{{"field", field}, {"op", op}, {"value", toValue(w[2])}}}});
  }
  if (filters.size() == 1) q["where"] = filters[0];
  if (filters.size() > 1) q["where"] = {{"compositeFilter", {{"op", "AND"}, {"filters", filters}}}};
  return q;
}

Json loadTable() {
  std::ifstream in(VEXLO_POLICY_CASES);
  EXPECT_TRUE(in) << VEXLO_POLICY_CASES;
  // When the file cannot be opened the failure is recorded and an empty object is returned instead
  // of parsing.
  return in ? Json::parse(in) : Json::object();
}

std::map<std::string, Document> tableDocs(const Json& table) {
  std::map<std::string, Document> docs;
  // Each key under "docs" is the document path, and the same path is stored in the Document.
  for (auto it = table["docs"].begin(); it != table["docs"].end(); ++it) {
    docs[it.key()] = toDocument(it.key(), it.value());
  }
  return docs;
}

// The lambda captures the map by reference, so the map must outlive the lookup; the returned
// pointers point into it, and an absent path gives nullptr.
DocumentLookup lookupIn(const std::map<std::string, Document>& docs) {
  return [&docs](const std::string& path) -> const Document* {
    auto it = docs.find(path);
    return it == docs.end() ? nullptr : &it->second;
  };
}

// "storage" tries a write and a read together; these try one operation alone.
std::optional<StorageOp> storageOpNamed(const std::string& op) {
  if (op == "storage-list") return StorageOp::List;
  if (op == "storage-read") return StorageOp::Read;
  if (op == "storage-write") return StorageOp::Write;
  if (op == "storage-delete") return StorageOp::Delete;
  // Any other name gives nullopt, which sends the row to the unknown-op failure.
  return std::nullopt;
}

// The same table documents the shipped rules files; see policy_cases.json.
TEST(AccessPolicy, FollowsTheSharedCaseTable) {
  const Json table = loadTable();
  std::map<std::string, Document> docs = tableDocs(table);
  const DocumentLookup lookup = lookupIn(docs);
  for (const Json& c : table["cases"]) {
    const std::string name = c["name"];
    SCOPED_TRACE(name);
    const std::string uid = c["uid"];
    const std::string op = c["op"];
    // Query rows carry no path, so they look up the empty path.
    const std::string path = c.value("path", "");
    // The stored document at the path, or nullptr if there is none; create rows require nullptr,
    // update and delete rows require a document.
    const Document* before = lookup(path);
    bool allowed = false;
    if (op == "read") {
      allowed = AccessPolicy::canRead(uid, path, before, lookup);
    } else if (op == "create" || op == "update") {
      Document after;
      if (op == "create") {
        ASSERT_EQ(before, nullptr) << "create case on an existing document";
        after = toDocument(path, c["data"]);
      } else {
        ASSERT_NE(before, nullptr) << "update case on a missing document";
        // The updated document starts as a copy of the stored one, and each top-level patch field
        // then replaces its counterpart; fields missing from the patch stay, and a patched map is
        // replaced whole, not merged.
        after = *before;
        const Document patch = toDocument(path, c["patch"]);
        for (auto it = patch.fields.begin(); it != patch.fields.end(); ++it) after.fields[it.key()] = it.value();
      }
      // Both versions of the document and the fixed request time go to the policy, so server
      // timestamps in the data can be compared with kRequestMicros.
      allowed = AccessPolicy::canWrite(uid, path, before, &after, lookup, kRequestMicros);
    } else if (op == "delete") {
      ASSERT_NE(before, nullptr);
      // A delete is a write whose after document is nullptr.
      allowed = AccessPolicy::canWrite(uid, path, before, nullptr, lookup, kRequestMicros);
    } else if (op == "query") {
      // The optional "parent" in the spec is the path the queried collection sits under; empty
      // means a top-level collection.
      auto q = Query::parse(queryJson(c["query"]), c["query"].value("parent", ""), kDb);
      ASSERT_TRUE(q.ok()) << q.error();
      allowed = AccessPolicy::canQuery(uid, *q, lookup);
    } else if (op == "storage") {
      const bool writes = AccessPolicy::canStorage(uid, path, StorageOp::Write, lookup);
      const bool reads = AccessPolicy::canStorage(uid, path, StorageOp::Read, lookup);
      // A "storage" row tries both operations: an allow-false row passes only if neither is
      // allowed, an allow-true row only if both are. For example allow false, writes true, reads
      // false gives allowed true, which then fails the comparison.
      allowed = c["allow"] == false ? writes || reads : writes && reads;
    } else if (const auto storageOp = storageOpNamed(op)) {
      allowed = AccessPolicy::canStorage(uid, path, *storageOp, lookup);
    } else {
      FAIL() << "unknown op " << op;
    }
    EXPECT_EQ(allowed, c["allow"].get<bool>());
  }
}

// The collections under `match /databases/{database}/documents` in the rules file.
std::set<std::string> rulesCollections(const std::string& rules) {
  std::set<std::string> out;
  // The newline plus exactly four spaces picks only match blocks at that indent, and the name must
  // be letters followed by "/{". "\n    match /users/{uid}" yields "users"; deeper-indented nested
  // matches are not counted.
  const std::regex block(R"(\n    match /([A-Za-z]+)/\{)");
  for (auto it = std::sregex_iterator(rules.begin(), rules.end(), block); it != std::sregex_iterator(); ++it) {
    out.insert((*it)[1]);
  }
  return out;
}

// The rules file and the code cover the same collections: each match block of
// the rules has rows in the case table, and each collection the table tries
// (other than one both must keep closed) has a match block.
TEST(AccessPolicy, RulesFileAndCaseTableNameTheSameCollections) {
  std::ifstream in(VEXLO_FIRESTORE_RULES);
  ASSERT_TRUE(in) << VEXLO_FIRESTORE_RULES;
  // Reads the whole rules file into one string.
  const std::string rules((std::istreambuf_iterator<char>(in)), {});
  const std::set<std::string> matched = rulesCollections(rules);
  // The rules must match exactly these five top-level collections, no more and no fewer.
  EXPECT_EQ(matched, (std::set<std::string>{"config", "projects", "teamInvites", "teamJoinRequests", "users"}));
  std::set<std::string> tried;
  const Json table = loadTable();
  for (const Json& c : table["cases"]) {
    // Storage rows name no Firestore collection and are left out.
    if (c["op"].get<std::string>().starts_with("storage")) continue;
    const std::string path = c["op"] == "query" ? c["query"].value("parent", "") : c.value("path", "");
    // The top collection is the first segment of the path or of the query's parent; a query with
    // an empty parent uses its own collection. For example "projects/p1/messages/m" gives
    // "projects" and a parent of "users/owner" gives "users".
    const std::string top = path.empty() ? c["query"]["collection"].get<std::string>() : path.substr(0, path.find('/'));
    tried.insert(top);
    // A collection without a match block must be denied in every row that tries it.
    if (!matched.count(top)) {
      EXPECT_FALSE(c["allow"].get<bool>()) << c["name"] << ": " << top << " has no match block, so it is closed";
    }
  }
  // Each matched collection must appear in at least one row.
  for (const auto& collection : matched) EXPECT_TRUE(tried.count(collection)) << collection << " has no case rows";
}

// The shipped rules files are what the policy table writes, so the rules a
// real project deploys are the ones the local cloud enforces.
TEST(AccessPolicy, RulesFilesAreWrittenFromThePolicyTable) {
  // Pairs each shipped rules file with the service it is written from and the name used in the
  // failure hint.
  const struct {
    const char* file;
    const RulesService& service;
    const char* name;
  } files[] = {{VEXLO_FIRESTORE_RULES, firestoreRules(), "firestore"},
               {VEXLO_STORAGE_RULES, storageRules(), "storage"}};
  for (const auto& f : files) {
    std::ifstream in(f.file);
    ASSERT_TRUE(in) << f.file;
    const std::string onDisk((std::istreambuf_iterator<char>(in)), {});
    // Exact string equality, so whitespace and ordering differences fail too.
    EXPECT_EQ(onDisk, writeRules(f.service))
        << f.file << " differs from the policy table; write it again with vexlo-cloud --print-rules " << f.name;
  }
}

// Each block of the policy table is tried by the case table, and a path no
// block matches is only ever denied there.
TEST(AccessPolicy, EveryPolicyBlockHasCaseRows) {
  const Json table = loadTable();
  std::set<std::string> tried;
  for (const Json& c : table["cases"]) {
    const bool storage = c["op"].get<std::string>().starts_with("storage");
    // Storage rows are matched against storage blocks and all others against Firestore blocks.
    const RulesService& service = storage ? storageRules() : firestoreRules();
    std::vector<std::string> segments;
    if (c["op"] == "query") {
      // A query is treated as a read of one document in the queried collection: parent segments,
      // then the collection, then a placeholder id. Parent "projects/p1" with collection
      // "messages" gives projects/p1/messages/some-id.
      segments = splitPath(c["query"].value("parent", ""));
      segments.push_back(c["query"]["collection"]);
      segments.emplace_back("some-id");
    } else {
      segments = splitPath(c["path"]);
    }
    bool matched = false;
    // Every block that matches is recorded, not just the first, so overlapping patterns all count
    // as tried.
    for (const MatchBlock& block : service.blocks) {
      if (matchPattern(block.pattern, segments)) {
        tried.insert(std::string(block.pattern));
        matched = true;
      }
    }
    if (!matched) {
      EXPECT_FALSE(c["allow"].get<bool>()) << c["name"] << ": no block matches, so it must be denied";
    }
  }
  for (const RulesService* service : {&firestoreRules(), &storageRules()}) {
    for (const MatchBlock& block : service->blocks) {
      // Tried blocks are keyed by pattern text, so a pattern that appears in both services is
      // covered by a row from either.
      EXPECT_TRUE(tried.count(std::string(block.pattern))) << block.pattern << " has no case rows";
    }
  }
}

// Random filter trees over the fields and values the table's documents hold.
class RandomWhere {
 public:
  // Seeding the engine makes each run draw the same sequence of trees.
  explicit RandomWhere(std::uint32_t seed) : m_rng(seed) {}

  Json tree(int depth) {
    // At depth 0 only kinds 0 and 1 can be drawn (a field or unary filter). Above 0, kinds 2 and 3
    // give AND and OR composites with 1 to 3 children, each one level shallower, so tree(3) nests
    // at most three composite levels.
    const int kind = pick(depth > 0 ? 4 : 2);
    if (kind == 0) return leafField();
    if (kind == 1) {
      static const char* kUnary[] = {"IS_NULL", "IS_NOT_NULL", "IS_NAN", "IS_NOT_NAN"};
      return Json{{"unaryFilter", {{"field", {{"fieldPath", fieldName()}}}, {"op", kUnary[pick(4)]}}}};
    }
    Json children = Json::array();
    for (int i = 0, n = 1 + pick(3); i < n; ++i) children.push_back(tree(depth - 1));
    return Json{{"compositeFilter", {{"op", kind == 2 ? "AND" : "OR"}, {"filters", children}}}};
  }
  // The value must already be in typed form; callers pass it through toValue.
  Json fieldFilter(const std::string& field, const std::string& op, const Json& value) {
    return Json{{"fieldFilter", {{"field", {{"fieldPath", field}}}, {"op", op}, {"value", value}}}};
  }
  Json leafField() {
    static const char* kOps[] = {"EQUAL",  "NOT_EQUAL",          "ARRAY_CONTAINS", "IN",
                                 "NOT_IN", "ARRAY_CONTAINS_ANY", "LESS_THAN",      "GREATER_THAN_OR_EQUAL"};
    const std::string op = kOps[pick(8)];
    // List operators get a two-element array value, whose elements may repeat. Operators are
    // paired with any field and any value, whatever their types.
    const bool list = op == "IN" || op == "NOT_IN" || op == "ARRAY_CONTAINS_ANY";
    return fieldFilter(fieldName(), op, list ? toValue(Json::array({plain(), plain()})) : toValue(plain()));
  }
  std::string fieldName() {
    static const char* kFields[] = {"userId", "members",   "projectId", "requesterUid", "status", "teamMode",
                                    "role",   "senderUid", "readBy",    "type",         "name",   "__name__"};
    return kFields[pick(12)];
  }
  Json plain() {
    // Parsed once and shared by all calls; it mixes strings (the empty one included), booleans, an
    // integer and arrays.
    static const Json kValues = Json::parse(
        R"(["owner", "mem", "joiner", "", "p1", "solo", "pending", "user", true, false, 3, ["mem"], ["owner", "mem"]])");
    return kValues[pick(static_cast<int>(kValues.size()))];
  }
  // Uniform over 0..n-1, so n must be at least 1; each call builds a new distribution but draws
  // from the shared engine.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

 private:
  // All draws come from this one engine, so the order of calls fixes the tree produced.
  std::mt19937 m_rng;
};

// Whatever a query the policy allows returns, its reader could have read one by one.
TEST(AccessPolicy, EveryDocumentAnAllowedQueryReturnsIsReadable) {
  const Json table = loadTable();
  std::map<std::string, Document> docs = tableDocs(table);
  const DocumentLookup lookup = lookupIn(docs);
  std::vector<const Document*> all;
  // Pointers into docs, passed to Query::run as every stored document.
  for (const auto& [path, doc] : docs) all.push_back(&doc);
  // Parent and collection pairs the random queries target; an empty parent means a top-level
  // collection.
  const std::vector<std::pair<std::string, std::string>> scopes{{"", "projects"},
                                                                {"", "teamJoinRequests"},
                                                                {"", "teamInvites"},
                                                                {"", "config"},
                                                                {"users/owner", "settings"},
                                                                {"projects/p1", "messages"},
                                                                {"projects/p1", "memberSettings"},
                                                                {"projects/p1", "pins"},
                                                                {"projects/solo", "messages"}};
  // Counts allowed queries and returned documents. A denied query is skipped, and each document an
  // allowed query returns must pass canRead for the same uid.
  auto check = [&](const std::string& uid, const Query& q, std::size_t& allowed, std::size_t& returned) {
    if (!AccessPolicy::canQuery(uid, q, lookup)) return;
    ++allowed;
    for (const Document* doc : q.run(all)) {
      ++returned;
      EXPECT_TRUE(AccessPolicy::canRead(uid, doc->path, doc, lookup)) << uid << " got " << doc->path;
    }
  };
  std::size_t allowed = 0, returned = 0;
  // The table's own query rows are checked first, then the random ones.
  for (const Json& c : table["cases"]) {
    if (c["op"] != "query") continue;
    auto q = Query::parse(queryJson(c["query"]), c["query"].value("parent", ""), kDb);
    ASSERT_TRUE(q.ok());
    check(c["uid"], *q, allowed, returned);
  }
  // A fixed seed makes the random queries the same on every run.
  RandomWhere random(20261216);
  // Four uids, the empty one among them, each get a thousand random queries.
  for (const char* uid : {"owner", "mem", "joiner", ""}) {
    for (int i = 0; i < 1000; ++i) {
      const auto& [parent, collection] = scopes[static_cast<std::size_t>(random.pick(static_cast<int>(scopes.size())))];
      Json where = random.tree(3);
      // Half the time beside a constraint the policy looks for, so many queries are allowed.
      if (random.pick(2) == 0) {
        static const char* kKeys[][2] = {
            {"userId", "EQUAL"}, {"members", "ARRAY_CONTAINS"}, {"requesterUid", "EQUAL"}, {"projectId", "EQUAL"}};
        const auto& key = kKeys[random.pick(4)];
        // projectId is pinned to "p1"; the other keys take the uid itself, so "mem" with members
        // gives ARRAY_CONTAINS "mem".
        const Json value = toValue(std::string(key[0]) == "projectId" ? Json("p1") : Json(uid));
        where = Json{{"compositeFilter",
                      {{"op", "AND"}, {"filters", Json::array({random.fieldFilter(key[0], key[1], value), where})}}}};
      }
      // The query has no orderBy or limit, only the collection and the filter tree.
      const Json sq{{"from", Json::array({{{"collectionId", collection}}})}, {"where", where}};
      auto q = Query::parse(sq, parent, kDb);
      // On a parse failure the message shows the query that failed.
      ASSERT_TRUE(q.ok()) << q.error() << " " << sq.dump();
      check(uid, *q, allowed, returned);
    }
  }
  // The property says something only if queries were allowed and returned documents.
  EXPECT_GT(allowed, 100u);
  // The returned-document floor is lower than the allowed-query floor, since an allowed query may
  // match nothing.
  EXPECT_GT(returned, 20u);
}

}  // namespace
}  // namespace vexlo::localcloud

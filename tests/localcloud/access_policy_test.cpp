#include "access_policy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace vexlo::localcloud {
namespace {

const std::string kDb = "projects/p/databases/(default)";

Json toValue(const Json& plain) {
  if (plain.is_null()) return Json{{"nullValue", nullptr}};
  if (plain.is_boolean()) return Json{{"booleanValue", plain}};
  if (plain.is_number_integer()) return Json{{"integerValue", std::to_string(plain.get<long long>())}};
  if (plain.is_number()) return Json{{"doubleValue", plain}};
  if (plain.is_string()) return Json{{"stringValue", plain}};
  if (plain.is_array()) {
    Json values = Json::array();
    for (const Json& v : plain) values.push_back(toValue(v));
    return Json{{"arrayValue", {{"values", values}}}};
  }
  Json fields = Json::object();
  for (auto it = plain.begin(); it != plain.end(); ++it) fields[it.key()] = toValue(it.value());
  return Json{{"mapValue", {{"fields", fields}}}};
}

Document toDocument(const std::string& path, const Json& plain) {
  Document d;
  d.path = path;
  d.fields = toValue(plain)["mapValue"]["fields"];
  return d;
}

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

// The same table documents the shipped rules files; see policy_cases.json.
TEST(AccessPolicy, FollowsTheSharedCaseTable) {
  std::ifstream in(VEXLO_POLICY_CASES);
  ASSERT_TRUE(in) << VEXLO_POLICY_CASES;
  const Json table = Json::parse(in);
  std::map<std::string, Document> docs;
  for (auto it = table["docs"].begin(); it != table["docs"].end(); ++it) {
    docs[it.key()] = toDocument(it.key(), it.value());
  }
  const DocumentLookup lookup = [&docs](const std::string& path) -> const Document* {
    auto it = docs.find(path);
    return it == docs.end() ? nullptr : &it->second;
  };
  for (const Json& c : table["cases"]) {
    const std::string name = c["name"];
    SCOPED_TRACE(name);
    const std::string uid = c["uid"];
    const std::string op = c["op"];
    const std::string path = c.value("path", "");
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
        after = *before;
        const Document patch = toDocument(path, c["patch"]);
        for (auto it = patch.fields.begin(); it != patch.fields.end(); ++it) after.fields[it.key()] = it.value();
      }
      allowed = AccessPolicy::canWrite(uid, path, before, &after, lookup);
    } else if (op == "delete") {
      ASSERT_NE(before, nullptr);
      allowed = AccessPolicy::canWrite(uid, path, before, nullptr, lookup);
    } else if (op == "query") {
      auto q = Query::parse(queryJson(c["query"]), c["query"].value("parent", ""), kDb);
      ASSERT_TRUE(q.ok()) << q.error();
      allowed = AccessPolicy::canQuery(uid, *q, lookup);
    } else if (op == "storage") {
      allowed =
          AccessPolicy::canStorage(uid, path, StorageOp::Write) && AccessPolicy::canStorage(uid, path, StorageOp::Read);
      if (c["allow"] == false)
        allowed = AccessPolicy::canStorage(uid, path, StorageOp::Write) ||
                  AccessPolicy::canStorage(uid, path, StorageOp::Read);
    } else {
      FAIL() << "unknown op " << op;
    }
    EXPECT_EQ(allowed, c["allow"].get<bool>());
  }
}

}  // namespace
}  // namespace vexlo::localcloud

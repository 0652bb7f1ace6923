#pragma once
// Evaluates a Firestore structuredQuery (filters, orderBy, cursors, limit)
// against stored documents.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "document.h"
#include "field_path.h"
#include "query_filter.h"

namespace vexlo::localcloud {

struct OrderTerm {
  FieldPath field;
  bool descending = false;
};

class Query {
 public:
  // parentPath is relative ("" for the root, "rooms/r1" for a subcollection).
  // Every part of the query is checked for type and shape here; nothing later throws.
  static Result<Query> parse(const Json& structuredQuery, std::string parentPath, std::string databaseName);

  bool matches(const Document& doc) const;
  // Orders by the orderBy terms, then by document name.
  bool less(const Document& a, const Document& b) const;
  // Filters, sorts, applies cursors, offset and limit.
  std::vector<const Document*> run(const std::vector<const Document*>& candidates) const;
  // run() in two steps, so a listener can keep the sorted matches and update them in place.
  std::vector<const Document*> sortedMatches(const std::vector<const Document*>& candidates) const;
  std::vector<const Document*> window(const std::vector<const Document*>& sorted) const;

  // Prefix of document paths that can match; scan those only.
  std::string scanPrefix() const;
  // No limit, offset or cursors: membership of one document never depends on another.
  bool unbounded() const { return !m_limit && m_offset == 0 && !m_startAt.is_object() && !m_endAt.is_object(); }
  const std::string& parentPath() const { return m_parentPath; }
  const std::string& collectionId() const { return m_collectionId; }
  bool allDescendants() const { return m_allDescendants; }
  // Filters every result satisfies, read from the same tree the matcher evaluates.
  std::vector<Constraint> topLevelConstraints() const { return constraintsOf(m_where); }
  // Whether a path lies in the collection(s) this query reads.
  bool inScope(const std::string& path) const;

 private:
  Json value(const Document& doc, const FieldPath& field) const;
  int compareField(const Document& a, const Document& b, const FieldPath& field) const;
  bool filterMatches(const Filter& filter, const Document& doc) const;
  int compareAtCursor(const Document& doc, const std::vector<Json>& cursorValues) const;

  std::string m_databaseName;
  std::string m_parentPath;
  std::string m_collectionId;
  std::string m_prefix;
  bool m_allDescendants = false;
  std::optional<Filter> m_where;
  std::vector<OrderTerm> m_orderBy;
  Json m_startAt;
  Json m_endAt;
  std::vector<Json> m_startValues;
  std::vector<Json> m_endValues;
  std::optional<std::int64_t> m_limit;
  std::int64_t m_offset = 0;
};

}  // namespace vexlo::localcloud

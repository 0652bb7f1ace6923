/*
 * Implements Query. parse checks a structuredQuery once and stores its scope, filter tree, orderBy
 * terms, cursors, limit and offset; the other methods only read that state. Results come from
 * sortedMatches and then window. sortedMatches keeps the candidates that matches accepts (in
 * scope, every orderBy field present, the where tree holds) and sorts them with less. window then
 * drops documents outside the cursors and applies offset and limit, in that order. The document
 * name takes part as the field __name__, which parse makes the last orderBy term of every query.
 */
#include "query_matcher.h"

#include <algorithm>

#include "json_input.h"
#include "value_check.h"
#include "value_order.h"

namespace vexlo::localcloud {

namespace {

// The document's own name; value and compareField build it from the path instead of reading it
// from fields.
const FieldPath kNameField{"__name__"};

// limit is an Int32Value: a number, or {"value": n}; proto3 JSON may write it as text.
Result<std::optional<std::int64_t>> readLimit(const Json& q) {
  auto it = q.find("limit");
  if (it == q.end() || it->is_null()) return std::optional<std::int64_t>();
  // Both shapes are rewrapped under "value" so one FieldReader call reads them: 5 becomes
  // {"value": 5}, and {"value": 5} stays as it is.
  const Json holder = it->is_object() ? Json{{"value", it->value("value", Json())}} : Json{{"value", *it}};
  FieldReader reader(holder);
  auto limit = reader.integer("value");
  if (!reader.ok() || (limit && *limit < 0)) return makeError("limit must be a non-negative integer");
  return limit;
}

std::size_t countSegments(const std::string& path) {
  // Counts one more segment than there are slashes: "rooms/r1/msgs/m1" has 4, and the empty path
  // has 0.
  return path.empty() ? 0 : static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1;
}

bool beforeCursor(const Json& cursor) {
  auto before = cursor.find("before");
  // Only a boolean true counts; an absent or null before reads as false.
  return before != cursor.end() && before->is_boolean() && before->get<bool>();
}

Result<std::vector<Json>> cursorValues(const Json& cursor) {
  std::vector<Json> out;
  // An absent startAt or endAt gives no values, and window skips such a cursor because it is not
  // an object.
  if (cursor.is_null()) return out;
  if (!cursor.is_object()) return makeError("a cursor must be an object");
  auto values = cursor.find("values");
  if (values == cursor.end() || !values->is_array()) return makeError("a cursor needs a list of values");
  // before may be absent, null or a boolean; any other type is refused here, so beforeCursor never
  // has to handle it.
  if (auto before = cursor.find("before"); before != cursor.end() && !before->is_boolean() && !before->is_null()) {
    return makeError("a cursor's before must be a boolean");
  }
  for (const Json& v : *values) {
    if (auto err = checkValue(v)) return makeError("cursor value: " + *err);
    out.push_back(v);
  }
  return out;
}

}  // namespace

Result<Query> Query::parse(const Json& sq, std::string parentPath, std::string databaseName) {
  Query q;
  q.m_databaseName = std::move(databaseName);
  q.m_parentPath = std::move(parentPath);
  if (!sq.is_object()) return makeError("structuredQuery must be an object");
  FieldReader reader(sq);
  const Json* from = reader.array("from");
  if (!from || from->size() != 1 || !(*from)[0].is_object()) return makeError("query needs one collection");
  FieldReader source((*from)[0]);
  q.m_collectionId = source.text("collectionId");
  q.m_allDescendants = source.flag("allDescendants");
  if (!source.ok()) return makeError(source.error());
  // The id must be one non-empty segment, because it is added to the scan prefix and compared with
  // a single path segment in inScope.
  if (q.m_collectionId.empty() || q.m_collectionId.find('/') != std::string::npos) {
    return makeError("invalid collection id");
  }
  auto where = parseFilter(sq.value("where", Json()));
  if (!where) return makeError(where.error());
  q.m_where = std::move(where.value());
  if (const Json* orderBy = reader.array("orderBy")) {
    for (const Json& o : *orderBy) {
      FieldReader term(o);
      const Json* field = term.object("field");
      // Only DESCENDING sets descending, so a missing direction and DIRECTION_UNSPECIFIED both
      // sort ascending.
      const std::string direction = term.text("direction", "ASCENDING");
      std::optional<FieldPath> fp;
      if (field && field->contains("fieldPath") && (*field)["fieldPath"].is_string()) {
        fp = parseFieldPath((*field)["fieldPath"].get<std::string>());
      }
      if (!term.ok() || !fp) return makeError("invalid orderBy field");
      if (direction != "ASCENDING" && direction != "DESCENDING" && direction != "DIRECTION_UNSPECIFIED") {
        return makeError("invalid orderBy direction");
      }
      q.m_orderBy.push_back({*fp, direction == "DESCENDING"});
    }
  }
  // Adds __name__ as a tie-breaker in the direction of the last term, unless the client already
  // ended with it: orderBy age DESC gives [age DESC, __name__ DESC], and no orderBy gives
  // [__name__ ASC].
  if (q.m_orderBy.empty() || q.m_orderBy.back().field != kNameField) {
    const bool desc = !q.m_orderBy.empty() && q.m_orderBy.back().descending;
    q.m_orderBy.push_back({kNameField, desc});
  }
  // Keeps the cursor JSON as sent next to its checked values, because window tests the cursor with
  // is_object and reads before from it.
  for (auto [key, cursor, values] :
       {std::tuple{"startAt", &q.m_startAt, &q.m_startValues}, std::tuple{"endAt", &q.m_endAt, &q.m_endValues}}) {
    *cursor = sq.value(key, Json());
    auto parsed = cursorValues(*cursor);
    if (!parsed) return makeError(parsed.error());
    *values = std::move(parsed.value());
  }
  auto limit = readLimit(sq);
  if (!limit) return makeError(limit.error());
  q.m_limit = *limit;
  q.m_offset = reader.integer("offset").value_or(0);
  if (!reader.ok() || q.m_offset < 0) return makeError(reader.ok() ? "offset must not be negative" : reader.error());
  // Parent "rooms/r1" with collection "msgs" gives "rooms/r1/msgs/". With allDescendants the
  // prefix stays "rooms/r1/", so every depth under the parent is scanned and inScope filters by
  // collection id.
  q.m_prefix = q.m_parentPath.empty() ? "" : q.m_parentPath + "/";
  if (!q.m_allDescendants) q.m_prefix += q.m_collectionId + "/";
  return q;
}

std::string Query::scanPrefix() const { return m_prefix; }

bool Query::inScope(const std::string& path) const {
  if (path.compare(0, m_prefix.size(), m_prefix) != 0) return false;
  // For a single collection, what follows the prefix must be one non-empty segment:
  // "rooms/r1/msgs/m1" is in scope for "rooms/r1/msgs/", and "rooms/r1/msgs/m1/x/y" is not.
  if (!m_allDescendants) return path.find('/', m_prefix.size()) == std::string::npos && path.size() > m_prefix.size();
  const std::size_t segs = countSegments(path);
  // For a collection group, the path must name a document (an even count of at least 2), and its
  // second-last segment must equal the collection id: "a/b/msgs/m1" belongs to "msgs".
  if (segs < 2 || segs % 2 != 0) return false;
  const std::size_t slash = path.rfind('/');
  // With only two segments there is no earlier slash, so the collection segment starts at offset
  // 0.
  const std::size_t prev = path.rfind('/', slash - 1);
  const std::string collection =
      path.substr(prev == std::string::npos ? 0 : prev + 1, slash - (prev == std::string::npos ? 0 : prev + 1));
  return collection == m_collectionId;
}

Json Query::value(const Document& doc, const FieldPath& field) const {
  // __name__ reads as a reference built from the database name and the relative path. Other fields
  // are read from the document, and a missing one reads as null Json.
  if (field == kNameField) return Json{{"referenceValue", m_databaseName + "/documents/" + doc.path}};
  const Json* v = getField(doc.fields, field);
  return v ? *v : Json();
}

int Query::compareField(const Document& a, const Document& b, const FieldPath& field) const {
  // Segment-wise order differs from plain string order: "a/b/x" sorts before "a/b-c" here because
  // "b" is a prefix of "b-c". As whole strings, '-' is below '/' and the order would flip.
  if (field == kNameField) {
    // Names share the database prefix: compare the paths segment by segment.
    std::size_t i = 0, j = 0;
    while (i < a.path.size() && j < b.path.size()) {
      const std::size_t ei = std::min(a.path.find('/', i), a.path.size());
      const std::size_t ej = std::min(b.path.find('/', j), b.path.size());
      if (int c = a.path.compare(i, ei - i, b.path, j, ej - j)) return c < 0 ? -1 : 1;
      i = ei + 1;
      j = ej + 1;
    }
    // A path that runs out first has fewer segments and sorts first: "a/b" against "a/b/c/d" gives
    // -1.
    return (i < a.path.size()) - (j < b.path.size());
  }
  // A missing field compares as null Json on either side.
  static const Json kMissing;
  const Json* x = getField(a.fields, field);
  const Json* y = getField(b.fields, field);
  return compareValues(x ? *x : kMissing, y ? *y : kMissing);
}

bool Query::filterMatches(const Filter& filter, const Document& doc) const {
  switch (filter.kind) {
    case Filter::Kind::And:
      return std::all_of(filter.children.begin(), filter.children.end(),
                         [&](const Filter& child) { return filterMatches(child, doc); });
    case Filter::Kind::Or:
      return std::any_of(filter.children.begin(), filter.children.end(),
                         [&](const Filter& child) { return filterMatches(child, doc); });
    case Filter::Kind::Unary: {
      // Reading through value() lets unary filters test __name__ as well. A stored Firestore null
      // is an object, so present tells it apart from a missing field.
      const Json v = value(doc, filter.field);
      const bool present = !v.is_null();
      switch (filter.op) {
        case FilterOp::IsNaN:
          return isNaNValue(v);
        case FilterOp::IsNull:
          return present && typeOrder(v) == TypeOrder::Null;
        case FilterOp::IsNotNaN:
          return present && typeOrder(v) == TypeOrder::Number && !isNaNValue(v);
        case FilterOp::IsNotNull:
          return present && typeOrder(v) != TypeOrder::Null;
        default:
          return false;
      }
    }
    case Filter::Kind::Field:
      break;
  }
  // __name__ is built into a local so that found can point at it; every other field is pointed at
  // where it is stored.
  const Json named = filter.field == kNameField ? value(doc, filter.field) : Json();
  const Json* found = filter.field == kNameField ? &named : getField(doc.fields, filter.field);
  if (!found || found->is_null()) return false;  // a missing field matches no filter
  const Json& v = *found;
  const Json& target = filter.value;
  switch (filter.op) {
    case FilterOp::Equal:
      return valuesEqual(v, target);
    case FilterOp::NotEqual:
      // NotEqual and NotIn also exclude a stored null, so `x != 5` skips documents whose x is
      // null.
      return typeOrder(v) != TypeOrder::Null && !valuesEqual(v, target);
    case FilterOp::ArrayContains:
      return typeOrder(v) == TypeOrder::Array && arrayContains(v, target);
    // The stored value is looked up in the filter's list, which is the reverse of ArrayContains.
    case FilterOp::In:
      return arrayContains(target, v);
    case FilterOp::NotIn:
      return typeOrder(v) != TypeOrder::Null && !arrayContains(target, v);
    case FilterOp::ArrayContainsAny: {
      if (typeOrder(v) != TypeOrder::Array) return false;
      // parse ensured an arrayValue here. A missing values key reads as an empty list, and an
      // empty list matches nothing.
      const Json& values = target["arrayValue"].value("values", Json::array());
      return std::any_of(values.begin(), values.end(), [&v](const Json& each) { return arrayContains(v, each); });
    }
    default:
      break;
  }
  // Range comparisons only match values of the same type.
  if (typeOrder(v) != typeOrder(target) || isNaNValue(v) || isNaNValue(target)) return false;
  const int c = compareValues(v, target);
  switch (filter.op) {
    case FilterOp::LessThan:
      return c < 0;
    case FilterOp::LessThanOrEqual:
      return c <= 0;
    case FilterOp::GreaterThan:
      return c > 0;
    case FilterOp::GreaterThanOrEqual:
      return c >= 0;
    default:
      return false;
  }
}

bool Query::matches(const Document& doc) const {
  if (!inScope(doc.path)) return false;
  for (const OrderTerm& term : m_orderBy) {
    // A document without a value for any orderBy field is excluded, even when there is no where
    // filter.
    if (term.field != kNameField && !getField(doc.fields, term.field)) return false;
  }
  return !m_where || filterMatches(*m_where, doc);
}

bool Query::less(const Document& a, const Document& b) const {
  for (const OrderTerm& term : m_orderBy) {
    int c = compareField(a, b, term.field);
    if (term.descending) c = -c;
    // The first term that differs decides. Since __name__ is always the last term, documents with
    // different paths are never equal.
    if (c != 0) return c < 0;
  }
  return false;
}

int Query::compareAtCursor(const Document& doc, const std::vector<Json>& cursorValues) const {
  // Only as many terms as the cursor has values are compared: a one-value cursor on [age,
  // __name__] checks age alone, so every document of that age compares equal to it.
  for (std::size_t i = 0; i < cursorValues.size() && i < m_orderBy.size(); ++i) {
    int c = compareValues(value(doc, m_orderBy[i].field), cursorValues[i]);
    if (m_orderBy[i].descending) c = -c;
    // After flipping for descending terms, a negative result means the document comes before the
    // cursor in result order.
    if (c != 0) return c;
  }
  return 0;
}

std::vector<const Document*> Query::sortedMatches(const std::vector<const Document*>& candidates) const {
  std::vector<const Document*> out;
  for (const Document* d : candidates) {
    if (matches(*d)) out.push_back(d);
  }
  std::sort(out.begin(), out.end(), [this](const Document* a, const Document* b) { return less(*a, *b); });
  return out;
}

std::vector<const Document*> Query::window(const std::vector<const Document*>& sorted) const {
  std::vector<const Document*> out;
  std::int64_t skipped = 0;
  for (const Document* d : sorted) {
    // With before true, startAt keeps documents from the cursor position on (c >= 0). Without it,
    // only documents strictly after the cursor are kept.
    if (m_startAt.is_object()) {
      const int c = compareAtCursor(*d, m_startValues);
      if (beforeCursor(m_startAt) ? c < 0 : c <= 0) continue;
    }
    if (m_endAt.is_object()) {
      const int c = compareAtCursor(*d, m_endValues);
      // With before true, endAt keeps only documents strictly before the cursor. Without it,
      // documents at the cursor position are kept too.
      if (beforeCursor(m_endAt) ? c >= 0 : c > 0) continue;
    }
    // Offset counts only documents inside both cursors, and it is applied before the limit.
    if (skipped < m_offset) {
      ++skipped;
      continue;
    }
    // The loop stops once the limit is reached, so a limit of 0 returns nothing.
    if (m_limit && *m_limit >= 0 && out.size() >= static_cast<std::size_t>(*m_limit)) break;
    out.push_back(d);
  }
  return out;
}

std::vector<const Document*> Query::run(const std::vector<const Document*>& candidates) const {
  return window(sortedMatches(candidates));
}

}  // namespace vexlo::localcloud

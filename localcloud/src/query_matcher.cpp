#include "query_matcher.h"

#include <algorithm>

#include "value_order.h"

namespace vexlo::localcloud {

namespace {

const FieldPath kNameField{"__name__"};

std::optional<std::int64_t> readLimit(const Json& q) {
  auto it = q.find("limit");
  if (it == q.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_object() && it->contains("value")) {
    const Json& v = (*it)["value"];
    return v.is_string() ? std::stoll(v.get<std::string>()) : v.get<std::int64_t>();
  }
  if (it->is_string()) return std::stoll(it->get<std::string>());
  return std::nullopt;
}

std::size_t countSegments(const std::string& path) {
  return path.empty() ? 0 : static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1;
}

std::string fieldText(const Json& filter) {
  auto f = filter.find("field");
  if (f == filter.end() || !f->is_object()) return {};
  return f->value("fieldPath", "");
}

}  // namespace

Result<Query> Query::parse(const Json& sq, std::string parentPath, std::string databaseName) {
  Query q;
  q.m_databaseName = std::move(databaseName);
  q.m_parentPath = std::move(parentPath);
  if (!sq.is_object()) return makeError("structuredQuery must be an object");
  const Json from = sq.value("from", Json::array());
  if (!from.is_array() || from.size() != 1 || !from[0].is_object()) return makeError("query needs one collection");
  q.m_collectionId = from[0].value("collectionId", "");
  q.m_allDescendants = from[0].value("allDescendants", false);
  if (q.m_collectionId.empty() || q.m_collectionId.find('/') != std::string::npos) {
    return makeError("invalid collection id");
  }
  q.m_where = sq.value("where", Json());
  for (const Json& o : sq.value("orderBy", Json::array())) {
    auto fp = parseFieldPath(fieldText(o));
    if (!fp) return makeError("invalid orderBy field");
    q.m_orderBy.push_back({*fp, o.value("direction", "ASCENDING") == "DESCENDING"});
  }
  if (q.m_orderBy.empty() || q.m_orderBy.back().field != kNameField) {
    const bool desc = !q.m_orderBy.empty() && q.m_orderBy.back().descending;
    q.m_orderBy.push_back({kNameField, desc});
  }
  q.m_startAt = sq.value("startAt", Json());
  q.m_endAt = sq.value("endAt", Json());
  q.m_limit = readLimit(sq);
  q.m_offset = sq.value("offset", std::int64_t{0});
  return q;
}

std::string Query::scanPrefix() const {
  std::string prefix = m_parentPath.empty() ? "" : m_parentPath + "/";
  if (!m_allDescendants) prefix += m_collectionId + "/";
  return prefix;
}

bool Query::inScope(const std::string& path) const {
  const std::string prefix = scanPrefix();
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::size_t segs = countSegments(path);
  if (!m_allDescendants) return segs == countSegments(m_parentPath) + 2;
  if (segs < 2 || segs % 2 != 0) return false;
  const std::size_t slash = path.rfind('/');
  const std::size_t prev = path.rfind('/', slash - 1);
  const std::string collection =
      path.substr(prev == std::string::npos ? 0 : prev + 1, slash - (prev == std::string::npos ? 0 : prev + 1));
  return collection == m_collectionId;
}

Json Query::value(const Document& doc, const FieldPath& field) const {
  if (field == kNameField) return Json{{"referenceValue", m_databaseName + "/documents/" + doc.path}};
  const Json* v = getField(doc.fields, field);
  return v ? *v : Json();
}

bool Query::filterMatches(const Json& filter, const Document& doc) const {
  if (filter.is_null()) return true;
  if (auto c = filter.find("compositeFilter"); c != filter.end()) {
    const bool isOr = c->value("op", "AND") == "OR";
    for (const Json& sub : c->value("filters", Json::array())) {
      const bool m = filterMatches(sub, doc);
      if (isOr && m) return true;
      if (!isOr && !m) return false;
    }
    return !isOr;
  }
  if (auto u = filter.find("unaryFilter"); u != filter.end()) {
    auto fp = parseFieldPath(fieldText(*u));
    if (!fp) return false;
    const Json v = value(doc, *fp);
    const std::string op = u->value("op", "");
    const bool present = !v.is_null();
    if (op == "IS_NAN") return isNaNValue(v);
    if (op == "IS_NULL") return present && typeOrder(v) == TypeOrder::Null;
    if (op == "IS_NOT_NAN") return present && typeOrder(v) == TypeOrder::Number && !isNaNValue(v);
    if (op == "IS_NOT_NULL") return present && typeOrder(v) != TypeOrder::Null;
    return false;
  }
  auto f = filter.find("fieldFilter");
  if (f == filter.end()) return false;
  auto fp = parseFieldPath(fieldText(*f));
  if (!fp) return false;
  const Json v = value(doc, *fp);
  if (v.is_null()) return false;  // a missing field matches no filter
  const std::string op = f->value("op", "");
  const Json target = f->value("value", Json());
  if (op == "EQUAL") return valuesEqual(v, target);
  if (op == "NOT_EQUAL") return typeOrder(v) != TypeOrder::Null && !valuesEqual(v, target);
  if (op == "ARRAY_CONTAINS") return typeOrder(v) == TypeOrder::Array && arrayContains(v, target);
  if (op == "IN") return arrayContains(target, v);
  if (op == "NOT_IN") return typeOrder(v) != TypeOrder::Null && !arrayContains(target, v);
  if (op == "ARRAY_CONTAINS_ANY") {
    if (typeOrder(v) != TypeOrder::Array) return false;
    for (const Json& each : target.value("arrayValue", Json::object()).value("values", Json::array())) {
      if (arrayContains(v, each)) return true;
    }
    return false;
  }
  // Range comparisons only match values of the same type.
  if (typeOrder(v) != typeOrder(target) || isNaNValue(v) || isNaNValue(target)) return false;
  const int c = compareValues(v, target);
  if (op == "LESS_THAN") return c < 0;
  if (op == "LESS_THAN_OR_EQUAL") return c <= 0;
  if (op == "GREATER_THAN") return c > 0;
  if (op == "GREATER_THAN_OR_EQUAL") return c >= 0;
  return false;
}

bool Query::matches(const Document& doc) const {
  if (!inScope(doc.path)) return false;
  for (const OrderTerm& term : m_orderBy) {
    if (term.field != kNameField && !getField(doc.fields, term.field)) return false;
  }
  return filterMatches(m_where, doc);
}

bool Query::less(const Document& a, const Document& b) const {
  for (const OrderTerm& term : m_orderBy) {
    int c = compareValues(value(a, term.field), value(b, term.field));
    if (term.descending) c = -c;
    if (c != 0) return c < 0;
  }
  return false;
}

int Query::compareAtCursor(const Document& doc, const Json& cursorValues) const {
  for (std::size_t i = 0; i < cursorValues.size() && i < m_orderBy.size(); ++i) {
    int c = compareValues(value(doc, m_orderBy[i].field), cursorValues[i]);
    if (m_orderBy[i].descending) c = -c;
    if (c != 0) return c;
  }
  return 0;
}

std::vector<const Document*> Query::run(const std::vector<const Document*>& candidates) const {
  std::vector<const Document*> out;
  for (const Document* d : candidates) {
    if (!matches(*d)) continue;
    if (m_startAt.is_object()) {
      const int c = compareAtCursor(*d, m_startAt.value("values", Json::array()));
      if (m_startAt.value("before", false) ? c < 0 : c <= 0) continue;
    }
    if (m_endAt.is_object()) {
      const int c = compareAtCursor(*d, m_endAt.value("values", Json::array()));
      if (m_endAt.value("before", false) ? c >= 0 : c > 0) continue;
    }
    out.push_back(d);
  }
  std::sort(out.begin(), out.end(), [this](const Document* a, const Document* b) { return less(*a, *b); });
  if (m_offset > 0) out.erase(out.begin(), out.begin() + std::min<std::int64_t>(m_offset, out.size()));
  if (m_limit && *m_limit >= 0 && out.size() > static_cast<std::size_t>(*m_limit)) out.resize(*m_limit);
  return out;
}

std::vector<Constraint> Query::topLevelConstraints() const {
  std::vector<Constraint> out;
  auto add = [&out](const Json& filter) {
    if (auto f = filter.find("fieldFilter"); f != filter.end()) {
      out.push_back({fieldText(*f), f->value("op", ""), f->value("value", Json())});
    }
  };
  if (m_where.is_object()) {
    if (auto c = m_where.find("compositeFilter"); c != m_where.end()) {
      if (c->value("op", "AND") == "AND") {
        for (const Json& sub : c->value("filters", Json::array())) add(sub);
      }
    } else {
      add(m_where);
    }
  }
  return out;
}

}  // namespace vexlo::localcloud

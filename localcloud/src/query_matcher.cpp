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
  q.m_prefix = q.m_parentPath.empty() ? "" : q.m_parentPath + "/";
  if (!q.m_allDescendants) q.m_prefix += q.m_collectionId + "/";
  return q;
}

std::string Query::scanPrefix() const { return m_prefix; }

bool Query::inScope(const std::string& path) const {
  if (path.compare(0, m_prefix.size(), m_prefix) != 0) return false;
  if (!m_allDescendants) return path.find('/', m_prefix.size()) == std::string::npos && path.size() > m_prefix.size();
  const std::size_t segs = countSegments(path);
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

int Query::compareField(const Document& a, const Document& b, const FieldPath& field) const {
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
    return (i < a.path.size()) - (j < b.path.size());
  }
  static const Json kMissing;
  const Json* x = getField(a.fields, field);
  const Json* y = getField(b.fields, field);
  return compareValues(x ? *x : kMissing, y ? *y : kMissing);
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
  const Json named = *fp == kNameField ? value(doc, *fp) : Json();
  const Json* found = *fp == kNameField ? &named : getField(doc.fields, *fp);
  if (!found || found->is_null()) return false;  // a missing field matches no filter
  const Json& v = *found;
  static const Json kNull;
  const std::string op = f->value("op", "");
  auto targetIt = f->find("value");
  const Json& target = targetIt == f->end() ? kNull : *targetIt;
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
    int c = compareField(a, b, term.field);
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
    if (m_startAt.is_object()) {
      const int c = compareAtCursor(*d, m_startAt.value("values", Json::array()));
      if (m_startAt.value("before", false) ? c < 0 : c <= 0) continue;
    }
    if (m_endAt.is_object()) {
      const int c = compareAtCursor(*d, m_endAt.value("values", Json::array()));
      if (m_endAt.value("before", false) ? c >= 0 : c > 0) continue;
    }
    if (skipped < m_offset) {
      ++skipped;
      continue;
    }
    if (m_limit && *m_limit >= 0 && out.size() >= static_cast<std::size_t>(*m_limit)) break;
    out.push_back(d);
  }
  return out;
}

std::vector<const Document*> Query::run(const std::vector<const Document*>& candidates) const {
  return window(sortedMatches(candidates));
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

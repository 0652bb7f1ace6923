/*
 * Turns the JSON `where` of a structured query into a Filter tree, and reads from that tree the
 * constraints every result must satisfy. parseFilter passes a non-null `where` to parseAt, which
 * goes one level deeper for each composite filter. parseAt looks operators up in two name tables
 * and checks each field path and value before storing it. The first fault anywhere stops the whole
 * parse with an error. constraintsOf walks the finished tree with collect, so the constraints come
 * from the same tree the matcher later evaluates.
 */
#include "query_filter.h"

#include <array>
#include <utility>

#include "value_check.h"

namespace vexlo::localcloud {

namespace {

// Composite filters nest at most this deep (the SDK sends two or three levels).
constexpr int kMaxFilterDepth = 16;

// Operator names accepted in a fieldFilter; lookupOp refuses any other text, and any op that is
// not a string.
constexpr std::array<std::pair<const char*, FilterOp>, 10> kFieldOps{{
    {"LESS_THAN", FilterOp::LessThan},
    {"LESS_THAN_OR_EQUAL", FilterOp::LessThanOrEqual},
    {"GREATER_THAN", FilterOp::GreaterThan},
    {"GREATER_THAN_OR_EQUAL", FilterOp::GreaterThanOrEqual},
    {"EQUAL", FilterOp::Equal},
    {"NOT_EQUAL", FilterOp::NotEqual},
    {"ARRAY_CONTAINS", FilterOp::ArrayContains},
    {"IN", FilterOp::In},
    {"ARRAY_CONTAINS_ANY", FilterOp::ArrayContainsAny},
    {"NOT_IN", FilterOp::NotIn},
}};

constexpr std::array<std::pair<const char*, FilterOp>, 4> kUnaryOps{{
    {"IS_NAN", FilterOp::IsNaN},
    {"IS_NULL", FilterOp::IsNull},
    {"IS_NOT_NAN", FilterOp::IsNotNaN},
    {"IS_NOT_NULL", FilterOp::IsNotNull},
}};

template <std::size_t N>
std::optional<FilterOp> lookupOp(const std::array<std::pair<const char*, FilterOp>, N>& table, const Json& op) {
  // An absent op arrives here as null Json, so it and any other non-string op give nullopt instead
  // of being compared with the names.
  if (!op.is_string()) return std::nullopt;
  for (const auto& [name, value] : table) {
    if (op == name) return value;
  }
  return std::nullopt;
}

// Returns the parsed path together with the path text as sent, because constraints report the
// client's original text rather than the parsed form.
Result<std::pair<FieldPath, std::string>> fieldOf(const Json& filter) {
  auto f = filter.find("field");
  if (f == filter.end() || !f->is_object()) return makeError("a filter needs a field");
  auto path = f->find("fieldPath");
  if (path == f->end() || !path->is_string()) return makeError("a filter's fieldPath must be a string");
  auto parsed = parseFieldPath(path->get<std::string>());
  if (!parsed) return makeError("invalid field path: " + path->get<std::string>());
  return std::make_pair(std::move(*parsed), path->get<std::string>());
}

Result<Filter> parseAt(const Json& json, int depth) {
  if (!json.is_object()) return makeError("a filter must be an object");
  // The root is depth 0, so a filter with sixteen composites above it is accepted and one with
  // seventeen is refused.
  if (depth > kMaxFilterDepth) return makeError("filters nest too deep");
  static const char* kKinds[] = {"compositeFilter", "fieldFilter", "unaryFilter"};
  const char* kind = nullptr;
  for (const char* k : kKinds) {
    if (!json.contains(k)) continue;
    if (kind) return makeError("a filter must hold exactly one of compositeFilter, fieldFilter or unaryFilter");
    kind = k;
  }
  // The key must be exactly one known kind with nothing else beside it: {"fieldFilter": ...,
  // "extra": 1} passes the loop but fails the size check.
  if (!kind || json.size() != 1) {
    return makeError("a filter must hold exactly one of compositeFilter, fieldFilter or unaryFilter");
  }
  const Json& body = json[kind];
  if (!body.is_object()) return makeError(std::string(kind) + " must be an object");
  Filter out;
  const std::string which = kind;
  if (which == "compositeFilter") {
    // A missing op becomes null, which equals neither AND nor OR and so is refused.
    const Json op = body.value("op", Json());
    if (op == "AND") {
      out.kind = Filter::Kind::And;
    } else if (op == "OR") {
      out.kind = Filter::Kind::Or;
    } else {
      return makeError("unknown composite operator");
    }
    auto filters = body.find("filters");
    // An empty list is refused, so every AND or OR node has at least one child.
    if (filters == body.end() || !filters->is_array() || filters->empty()) {
      return makeError("a composite filter needs a list of filters");
    }
    for (const Json& sub : *filters) {
      auto child = parseAt(sub, depth + 1);
      if (!child) return makeError(child.error());
      out.children.push_back(std::move(child.value()));
    }
    return out;
  }
  auto field = fieldOf(body);
  if (!field) return makeError(field.error());
  out.field = std::move(field.value().first);
  out.fieldText = std::move(field.value().second);
  // Unary filters keep a field and an operator but no value; out.value stays null for them.
  if (which == "unaryFilter") {
    auto op = lookupOp(kUnaryOps, body.value("op", Json()));
    if (!op) return makeError("unknown unary operator");
    out.kind = Filter::Kind::Unary;
    out.op = *op;
    return out;
  }
  auto op = lookupOp(kFieldOps, body.value("op", Json()));
  if (!op) return makeError("unknown field operator");
  auto value = body.find("value");
  if (value == body.end()) return makeError("a field filter needs a value");
  // The value is checked before its shape is tested, so the arrayValue test below only ever sees a
  // valid Firestore value.
  if (auto err = checkValue(*value)) return makeError("filter value: " + *err);
  const bool listOperand = *op == FilterOp::In || *op == FilterOp::NotIn || *op == FilterOp::ArrayContainsAny;
  // The three list operators need an arrayValue, while the other operators accept any valid value,
  // including a list.
  if (listOperand && !value->contains("arrayValue")) return makeError("IN, NOT_IN and ARRAY_CONTAINS_ANY need a list");
  out.kind = Filter::Kind::Field;
  out.op = *op;
  out.value = *value;
  return out;
}

// Collects field filters reached through AND nodes, and through an OR with a single child, since
// that OR offers no alternative. Unary filters and ORs with several children add nothing, so the
// list holds only filters that every matching document satisfies.
void collect(const Filter& filter, std::vector<Constraint>& out) {
  if (filter.kind == Filter::Kind::Field) {
    out.push_back({filter.fieldText, filter.op, filter.value});
  } else if (filter.kind == Filter::Kind::And) {
    for (const Filter& child : filter.children) collect(child, out);
  } else if (filter.kind == Filter::Kind::Or && filter.children.size() == 1) {
    collect(filter.children.front(), out);
  }
}

}  // namespace

Result<std::optional<Filter>> parseFilter(const Json& where) {
  // Query::parse reads `where` with value("where", Json()), so an absent key arrives here as null
  // and also gives an empty optional.
  if (where.is_null()) return std::optional<Filter>();
  auto parsed = parseAt(where, 0);
  if (!parsed) return makeError(parsed.error());
  return std::optional<Filter>(std::move(parsed.value()));
}

std::vector<Constraint> constraintsOf(const std::optional<Filter>& filter) {
  std::vector<Constraint> out;
  if (filter) collect(*filter, out);
  return out;
}

}  // namespace vexlo::localcloud

#pragma once
// A query's `where`, parsed once into a typed tree. The matcher evaluates this
// tree and the access policy reads its constraints from the same tree, so the
// two can never look at different parts of what the client sent.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "field_path.h"

namespace vexlo::localcloud {

enum class FilterOp {
  // field filters
  LessThan,
  LessThanOrEqual,
  GreaterThan,
  GreaterThanOrEqual,
  Equal,
  NotEqual,
  ArrayContains,
  In,
  ArrayContainsAny,
  NotIn,
  // unary filters
  IsNaN,
  IsNull,
  IsNotNaN,
  IsNotNull,
};

struct Filter {
  enum class Kind { Field, Unary, And, Or };
  Kind kind = Kind::Field;
  FieldPath field;        // Field and Unary
  std::string fieldText;  // the path as sent, for constraints
  FilterOp op = FilterOp::Equal;
  Json value;                    // Field: a checked Firestore value
  std::vector<Filter> children;  // And / Or
};

// One filter that holds for every result: a field filter reached from the
// root through AND nodes only.
struct Constraint {
  std::string field;  // dotted path as sent
  FilterOp op = FilterOp::Equal;
  Json value;
};

// null or absent `where` gives nullopt; a malformed one an error naming the fault.
Result<std::optional<Filter>> parseFilter(const Json& where);
std::vector<Constraint> constraintsOf(const std::optional<Filter>& filter);

}  // namespace vexlo::localcloud

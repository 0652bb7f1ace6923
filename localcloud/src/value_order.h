#pragma once
// Firestore's total order over values of different types, used for query
// filters, orderBy and cursors. Values are proto3 JSON ({"integerValue":"3"}).

#include "base/json.h"

namespace vexlo::localcloud {

enum class TypeOrder { Null, Boolean, Number, Timestamp, String, Bytes, Reference, GeoPoint, Array, Map, Unknown };

TypeOrder typeOrder(const Json& value);
// <0, 0, >0. Integers and doubles compare as numbers; NaN sorts first.
int compareValues(const Json& a, const Json& b);
bool valuesEqual(const Json& a, const Json& b);
bool isNaNValue(const Json& value);
// Whether a value lies in the array value (by valuesEqual).
bool arrayContains(const Json& arrayValue, const Json& value);

}  // namespace vexlo::localcloud

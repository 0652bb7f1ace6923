/*
 * Defines a total order over typed JSON values. Values compare first by type rank (the position in
 * TypeOrder), then by content within a type. compareValues recurses into arrays and maps, while
 * the anonymous helpers pull numbers, timestamps, bytes and nested containers out of a value,
 * using defaults when a part is absent rather than validating it. valuesEqual and arrayContains
 * are built on that order, except that NaN equals nothing.
 */
#include "value_order.h"

#include <sodium.h>

#include <cmath>
#include <string>
#include <vector>

#include "document_path.h"
#include "timestamp.h"

namespace vexlo::localcloud {

namespace {

// Bytes values are base64 (standard or URL-safe alphabet, padding optional); text
// that is not compares as itself.
std::string decodeBase64(const std::string& in) {
  // The four alphabets are tried in turn, and the first that decodes the whole text wins. Text
  // that none of them accepts compares as its raw bytes, so it still has a stable place in the
  // order.
  std::string out(in.size(), '\0');
  std::size_t len = 0;
  for (int variant : {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING,
                      sodium_base64_VARIANT_URLSAFE, sodium_base64_VARIANT_URLSAFE_NO_PADDING}) {
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), in.data(), in.size(), nullptr, &len,
                          nullptr, variant) == 0) {
      out.resize(len);
      return out;
    }
  }
  return in;
}

// Integers are widened to long double so that integers and doubles compare numerically. For
// example, integerValue "3" equals doubleValue 3.0.
long double numberOf(const Json& v) {
  if (v.contains("integerValue")) {
    const Json& iv = v["integerValue"];
    if (iv.is_string()) return static_cast<long double>(std::stoll(iv.get<std::string>()));
    if (iv.is_number()) return static_cast<long double>(iv.get<long long>());
    return 0;
  }
  // A value without integerValue is read as a double. The three non-finite names map to NaN and
  // the infinities, and other text is parsed as a number.
  const Json& dv = v["doubleValue"];
  if (dv.is_string()) {
    const std::string s = dv.get<std::string>();
    if (s == "NaN") return NAN;
    if (s == "Infinity") return INFINITY;
    if (s == "-Infinity") return -INFINITY;
    return std::stold(s);
  }
  return dv.is_number() ? dv.get<long double>() : 0;
}

// Text that fails to parse, and any payload that is neither text nor an object, gives the zero
// timestamp.
Timestamp timestampOf(const Json& v) {
  const Json& tv = v["timestampValue"];
  if (tv.is_string()) {
    if (auto ts = parseTimestamp(tv.get<std::string>())) return *ts;
  } else if (tv.is_object()) {
    // A missing seconds or nanos member defaults to 0.
    return Timestamp{tv.value("seconds", std::int64_t{0}), tv.value("nanos", 0)};
  }
  return {};
}

template <class T>
int cmp(const T& a, const T& b) {
  // Uses only operator<, so it works for any ordered type, including Timestamp and whatever
  // splitPath returns.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The result is returned by reference, so a function-local static is needed to outlive the call.
const Json& emptyArray() {
  static const Json kEmpty = Json::array();
  return kEmpty;
}

const Json& arrayValues(const Json& v) {
  auto av = v.find("arrayValue");
  if (av == v.end() || !av->is_object()) return emptyArray();
  auto vals = av->find("values");
  // A missing values member reads as an empty array, the same way the checker accepts it.
  return vals == av->end() ? emptyArray() : *vals;
}

const Json& mapFields(const Json& v) {
  static const Json kEmpty = Json::object();
  auto mv = v.find("mapValue");
  if (mv == v.end() || !mv->is_object()) return kEmpty;
  auto f = mv->find("fields");
  return f == mv->end() ? kEmpty : *f;
}

}  // namespace

TypeOrder typeOrder(const Json& value) {
  // A value is an object with exactly one member naming its type; switch on that name.
  if (!value.is_object() || value.empty()) return TypeOrder::Unknown;
  const std::string& key = value.begin().key();
  // Switching on the first character limits each call to at most two string comparisons. An empty
  // key maps to '\0' and ends as Unknown.
  switch (key.empty() ? '\0' : key[0]) {
    case 'n':
      if (key == "nullValue") return TypeOrder::Null;
      break;
    case 'b':
      if (key == "booleanValue") return TypeOrder::Boolean;
      if (key == "bytesValue") return TypeOrder::Bytes;
      break;
    case 'i':
      if (key == "integerValue") return TypeOrder::Number;
      break;
    case 'd':
      if (key == "doubleValue") return TypeOrder::Number;
      break;
    case 't':
      if (key == "timestampValue") return TypeOrder::Timestamp;
      break;
    case 's':
      if (key == "stringValue") return TypeOrder::String;
      break;
    case 'r':
      if (key == "referenceValue") return TypeOrder::Reference;
      break;
    case 'g':
      if (key == "geoPointValue") return TypeOrder::GeoPoint;
      break;
    case 'a':
      if (key == "arrayValue") return TypeOrder::Array;
      break;
    case 'm':
      if (key == "mapValue") return TypeOrder::Map;
      break;
    default:
      break;
  }
  return TypeOrder::Unknown;
}

bool isNaNValue(const Json& value) {
  if (!value.is_object() || !value.contains("doubleValue")) return false;
  return std::isnan(numberOf(value));
}

int compareValues(const Json& a, const Json& b) {
  const TypeOrder ta = typeOrder(a), tb = typeOrder(b);
  // Values of different types order by enum position alone. For example, any boolean sorts before
  // any number, and any number before any string.
  if (ta != tb) return cmp(static_cast<int>(ta), static_cast<int>(tb));
  switch (ta) {
    case TypeOrder::Null:
    // All nulls are equal to each other, and so are all unknown values.
    case TypeOrder::Unknown:
      return 0;
    case TypeOrder::Boolean:
      return cmp(a["booleanValue"].get<bool>(), b["booleanValue"].get<bool>());
    case TypeOrder::Number: {
      const long double x = numberOf(a), y = numberOf(b);
      const bool nx = std::isnan(x), ny = std::isnan(y);
      // Here NaN sorts before every other number and compares equal to another NaN. valuesEqual
      // overrides this for equality.
      if (nx || ny) return nx && ny ? 0 : (nx ? -1 : 1);
      return cmp(x, y);
    }
    case TypeOrder::Timestamp: {
      const Json& x = *a.begin();
      const Json& y = *b.begin();
      // Timestamps this server writes share one fixed format, which sorts as text.
      if (x.is_string() && y.is_string()) {
        const auto& sx = x.get_ref<const std::string&>();
        const auto& sy = y.get_ref<const std::string&>();
        // 30 characters is 19 for the date and time, a dot, nine fraction digits and Z. At that
        // fixed width, text order matches time order, and any other form is parsed and compared as
        // seconds, then nanos.
        if (sx.size() == 30 && sy.size() == 30 && sx.back() == 'Z' && sy.back() == 'Z') return cmp(sx, sy);
      }
      return cmp(timestampOf(a), timestampOf(b));
    }
    case TypeOrder::String: {
      // std::string compares as unsigned bytes: UTF-8 byte order, as the backend sorts.
      const int c = a.begin()->get_ref<const std::string&>().compare(b.begin()->get_ref<const std::string&>());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TypeOrder::Bytes:
      // Bytes compare by decoded content, so the same bytes written with different alphabets or
      // padding compare equal.
      return cmp(decodeBase64(a["bytesValue"].get<std::string>()), decodeBase64(b["bytesValue"].get<std::string>()));
    case TypeOrder::Reference:
      // References compare by their split form, not as raw text.
      return cmp(splitPath(a["referenceValue"].get<std::string>()), splitPath(b["referenceValue"].get<std::string>()));
    case TypeOrder::GeoPoint: {
      const Json& ga = a["geoPointValue"];
      const Json& gb = b["geoPointValue"];
      // Latitude decides first, then longitude. A missing part counts as 0.
      if (int c = cmp(ga.value("latitude", 0.0), gb.value("latitude", 0.0))) return c;
      return cmp(ga.value("longitude", 0.0), gb.value("longitude", 0.0));
    }
    case TypeOrder::Array: {
      const Json& xa = arrayValues(a);
      const Json& xb = arrayValues(b);
      // Elements are compared pairwise, and the first difference decides. Otherwise the shorter
      // array sorts first, so [1,2] < [1,2,0] and [1,3] > [1,2,9].
      for (std::size_t i = 0; i < xa.size() && i < xb.size(); ++i) {
        if (int c = compareValues(xa[i], xb[i])) return c;
      }
      return cmp(xa.size(), xb.size());
    }
    case TypeOrder::Map: {
      // nlohmann::json objects iterate in key order, which is what Firestore compares by.
      const Json& fa = mapFields(a);
      const Json& fb = mapFields(b);
      auto ia = fa.begin(), ib = fb.begin();
      for (; ia != fa.end() && ib != fb.end(); ++ia, ++ib) {
        if (int c = cmp(ia.key(), ib.key())) return c;
        if (int c = compareValues(ia.value(), ib.value())) return c;
      }
      // Once the shared keys are exhausted, a map with fields left over is greater. For example,
      // {a:1} < {a:1,b:0}, and two maps that run out together are equal.
      return cmp(ia == fa.end() ? 0 : 1, ib == fb.end() ? 0 : 1);
    }
  }
  return 0;
}

bool valuesEqual(const Json& a, const Json& b) {
  // NaN is not equal even to itself here, unlike in compareValues, so arrayContains never matches
  // a NaN element or a NaN search value.
  if (isNaNValue(a) || isNaNValue(b)) return false;
  return compareValues(a, b) == 0;
}

bool arrayContains(const Json& arrayValue, const Json& value) {
  // A value that is not an array yields the empty list, so the result is false.
  for (const Json& element : arrayValues(arrayValue)) {
    if (valuesEqual(element, value)) return true;
  }
  return false;
}

}  // namespace vexlo::localcloud

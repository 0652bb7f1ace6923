/*
 * Applies one write, given as a JSON object, to the document state before it and returns the
 * resulting state, or an RPC error. applyWrite runs in a fixed order: checkWriteShape validates
 * member types, then checkPrecondition tests currentDocument against the prior state, then delete
 * or verify return early. Otherwise the update's fields replace or merge into the old fields, and
 * the field transforms run in list order on that result. The transforms read and write the same
 * fields object, and each transform's new value is appended to transformResults. The commit time
 * stamps updateTime, createTime for new documents, and server-time transforms.
 */
#include "mutation_apply.h"

#include <cmath>

#include "field_path.h"
#include "timestamp.h"
#include "value_check.h"
#include "value_order.h"

namespace vexlo::localcloud {

namespace {

// Returns an error only when a precondition fails; a missing or non-object currentDocument means
// no precondition. Both exists and updateTime are tested when both are given.
std::optional<RpcError> checkPrecondition(const Json& write, const std::string& path,
                                          const std::optional<Document>& before) {
  auto pre = write.find("currentDocument");
  if (pre == write.end() || !pre->is_object()) return std::nullopt;
  if (auto exists = pre->find("exists"); exists != pre->end() && exists->is_boolean()) {
    if (exists->get<bool>() && !before) return notFound("No document to update: " + path);
    if (!exists->get<bool>() && before) return alreadyExists("Document already exists: " + path);
  }
  if (auto ut = pre->find("updateTime"); ut != pre->end() && ut->is_string()) {
    auto ts = parseTimestamp(ut->get<std::string>());
    // An updateTime precondition fails on a missing document, an unparseable timestamp, or any
    // mismatch with the stored update time, so it also requires the document to exist.
    if (!before || !ts || *ts != fromMicros(before->updateMicros)) {
      return failedPrecondition("The document was changed since it was read: " + path);
    }
  }
  return std::nullopt;
}

// Reads the values list of an arrayValue; a null pointer, a non-array value or an arrayValue
// without values all give an empty list, so transforms on absent fields start from [].
Json arrayOf(const Json* value) {
  if (value && value->contains("arrayValue")) {
    return (*value)["arrayValue"].value("values", Json::array());
  }
  return Json::array();
}

bool isInteger(const Json& v) { return v.is_object() && v.contains("integerValue"); }

// Integer and double payloads may come as JSON numbers or as decimal text, so both forms are
// accepted.
double asDouble(const Json& v) {
  if (isInteger(v)) {
    const Json& iv = v["integerValue"];
    return iv.is_string() ? std::stod(iv.get<std::string>()) : iv.get<double>();
  }
  const Json& dv = v["doubleValue"];
  return dv.is_number() ? dv.get<double>() : std::stod(dv.get<std::string>());
}

long long asInteger(const Json& v) {
  const Json& iv = v["integerValue"];
  return iv.is_string() ? std::stoll(iv.get<std::string>()) : iv.get<long long>();
}

// For increment, a missing or non-numeric current value is replaced by the operand. Two integers
// add exactly, and on overflow they clamp toward the operand's sign. For example, INT64_MAX-5 plus
// 10 gives INT64_MAX. Any double on either side gives a double sum. For maximum and minimum, ties
// keep the current value: with current 5 and maximum 3, c is positive, so 5 stays.
Json numeric(const Json* current, const Json& operand, const std::string& kind) {
  const bool currentIsNumber = current && typeOrder(*current) == TypeOrder::Number;
  if (kind == "increment") {
    if (!currentIsNumber) return operand;
    if (isInteger(*current) && isInteger(operand)) {
      long long out = 0;
      if (__builtin_add_overflow(asInteger(*current), asInteger(operand), &out)) {
        out = asInteger(operand) > 0 ? INT64_MAX : INT64_MIN;
      }
      return Json{{"integerValue", std::to_string(out)}};
    }
    return Json{{"doubleValue", asDouble(*current) + asDouble(operand)}};
  }
  if (!currentIsNumber) return operand;
  const int c = compareValues(*current, operand);
  if (kind == "maximum") return c >= 0 ? *current : operand;
  return c <= 0 ? *current : operand;
}

std::optional<RpcError> applyTransform(Json& fields, const Json& transform, std::int64_t commitMicros, Json& results) {
  auto fp = parseFieldPath(transform["fieldPath"].get<std::string>());
  if (!fp) return invalidArgument("Invalid field path in transform");
  const Json* current = getField(fields, *fp);
  Json next;
  if (transform.contains("setToServerValue")) {
    // Every server-value transform in one write gets the same commit time.
    next = Json{{"timestampValue", formatMicros(commitMicros)}};
  } else if (transform.contains("appendMissingElements")) {
    // The operand list is wrapped as an arrayValue so arrayOf and arrayContains can read it like a
    // stored value.
    const Json appendOperand{{"arrayValue", transform["appendMissingElements"]}};
    Json values = arrayOf(current);
    Json wrapped{{"arrayValue", {{"values", values}}}};
    // wrapped is refreshed after each push, so a value repeated in the operand is added once. For
    // example, [1,2] with operand [2,3,3] gives [1,2,3].
    for (const Json& v : arrayOf(&appendOperand)) {
      if (!arrayContains(wrapped, v)) {
        values.push_back(v);
        wrapped["arrayValue"]["values"] = values;
      }
    }
    next = Json{{"arrayValue", {{"values", values}}}};
  } else if (transform.contains("removeAllFromArray")) {
    const Json removeSet{{"arrayValue", transform["removeAllFromArray"]}};
    Json values = Json::array();
    // Drops every occurrence of each listed value, keeping the survivors in their order. For
    // example, [1,2,1,3] minus [1] gives [2,3].
    for (const Json& v : arrayOf(current)) {
      if (!arrayContains(removeSet, v)) values.push_back(v);
    }
    next = Json{{"arrayValue", {{"values", values}}}};
  } else {
    bool handled = false;
    // The loop does not stop at the first match, so if several of these keys are present, the last
    // one checked sets next.
    for (const char* kind : {"increment", "maximum", "minimum"}) {
      if (transform.contains(kind)) {
        next = numeric(current, transform[kind], kind);
        handled = true;
      }
    }
    if (!handled) return invalidArgument("Unsupported field transform");
  }
  // The result is recorded before setField consumes next with a move.
  results.push_back(next);
  setField(fields, *fp, std::move(next));
  return std::nullopt;
}

// Only the first list kind found is value-checked before returning, so any numeric keys on the
// same transform are not examined then.
std::optional<std::string> checkTransform(const Json& t) {
  if (!t.is_object()) return "a field transform must be an object";
  auto fp = t.find("fieldPath");
  if (fp == t.end() || !fp->is_string()) return "a field transform needs a fieldPath";
  for (const char* listKind : {"appendMissingElements", "removeAllFromArray"}) {
    if (auto it = t.find(listKind); it != t.end()) return checkValue(Json{{"arrayValue", *it}});
  }
  for (const char* numberKind : {"increment", "maximum", "minimum"}) {
    if (auto it = t.find(numberKind); it != t.end()) {
      if (auto err = checkValue(*it)) return err;
      // The operand must sort as a number, so text such as "5" is refused for increment, maximum
      // and minimum.
      if (typeOrder(*it) != TypeOrder::Number) return std::string(numberKind) + " needs a number";
    }
  }
  // Comparing a JSON value with a string literal is true only for that exact string, so a
  // non-string setToServerValue is refused too.
  if (auto it = t.find("setToServerValue"); it != t.end() && *it != "REQUEST_TIME") {
    return "setToServerValue must be REQUEST_TIME";
  }
  return std::nullopt;
}

// An absent or null list is accepted, which lets both updateTransforms and the legacy
// fieldTransforms be optional.
std::optional<std::string> checkTransformList(const Json* list) {
  if (!list || list->is_null()) return std::nullopt;
  if (!list->is_array()) return "field transforms must be a list";
  for (const Json& t : *list) {
    if (auto err = checkTransform(t)) return err;
  }
  return std::nullopt;
}

// Returns a pointer into object, so it is valid only while that JSON is alive and unchanged.
const Json* memberOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Every member a write may carry, checked for type before anything reads it.
std::optional<std::string> checkWriteShape(const Json& write) {
  if (!write.is_object()) return "a write must be an object";
  // A null currentDocument is allowed, and checkPrecondition then ignores it.
  if (const Json* pre = memberOf(write, "currentDocument"); pre && !pre->is_object() && !pre->is_null()) {
    return "currentDocument must be an object";
  }
  if (const Json* update = memberOf(write, "update")) {
    if (!update->is_object()) return "update must be a document";
    if (const Json* fields = memberOf(*update, "fields"); fields && !fields->is_null()) {
      if (auto err = checkFields(*fields)) return err;
    }
  }
  if (const Json* mask = memberOf(write, "updateMask"); mask && !mask->is_null()) {
    const Json* paths = mask->is_object() ? memberOf(*mask, "fieldPaths") : nullptr;
    // A mask object without fieldPaths passes and later masks no paths, so nothing from update is
    // applied.
    if (!mask->is_object() || (paths && !paths->is_array() && !paths->is_null())) {
      return "updateMask must hold a list of fieldPaths";
    }
  }
  if (auto err = checkTransformList(memberOf(write, "updateTransforms"))) return err;
  if (const Json* legacy = memberOf(write, "transform")) {
    if (!legacy->is_object()) return "transform must be an object";
    if (auto err = checkTransformList(memberOf(*legacy, "fieldTransforms"))) return err;
  }
  return std::nullopt;
}

}  // namespace

std::variant<WriteOutcome, RpcError> applyWrite(const Json& write, const std::string& path,
                                                const std::optional<Document>& before, std::int64_t commitMicros) {
  // Shape errors surface as invalid-argument before preconditions, so a malformed write never
  // reports not-found or already-exists.
  if (auto err = checkWriteShape(write)) return invalidArgument(*err);
  if (auto err = checkPrecondition(write, path, before)) return *err;
  WriteOutcome out;
  // A delete leaves after unset, which callers read as the document no longer existing; touched
  // stays true.
  if (write.contains("delete")) return out;
  if (write.contains("verify")) {
    out.after = before;
    out.touched = false;
    return out;
  }
  // Merges and transforms start from the stored fields, or from an empty map when the document is
  // new.
  Json fields = before ? before->fields : Json::object();
  const Json* transformList = memberOf(write, "updateTransforms");
  const Json transforms = transformList && transformList->is_array() ? *transformList : Json::array();
  if (auto upd = write.find("update"); upd != write.end()) {
    const Json* fieldsGiven = memberOf(*upd, "fields");
    const Json given = fieldsGiven && fieldsGiven->is_object() ? *fieldsGiven : Json::object();
    if (auto mask = write.find("updateMask"); mask != write.end() && mask->is_object()) {
      const Json* paths = memberOf(*mask, "fieldPaths");
      // Each mask path is copied from the given fields if present there and erased from the result
      // otherwise. For example, mask [a, b] with fields {a: 1} sets a and removes b.
      for (const Json& p : paths && paths->is_array() ? *paths : Json::array()) {
        // A non-string path becomes "", which parseFieldPath must refuse for the write to fail.
        auto fp = parseFieldPath(p.is_string() ? p.get<std::string>() : "");
        if (!fp) return invalidArgument("Invalid field path in update mask");
        if (const Json* v = getField(given, *fp)) {
          setField(fields, *fp, *v);
        } else {
          eraseField(fields, *fp);
        }
      }
    } else {
      // Without a mask, the given fields replace the old ones entirely, and fields absent from
      // update disappear.
      fields = given;
    }
  } else if (!write.contains("transform")) {
    return invalidArgument("Write needs update, delete, verify or transform");
  }
  const Json* legacyList = write.contains("transform") ? memberOf(write["transform"], "fieldTransforms") : nullptr;
  const Json legacy = legacyList && legacyList->is_array() ? *legacyList : Json::array();
  // updateTransforms run before legacy fieldTransforms, and a failing transform aborts the whole
  // write.
  for (const Json* list : {&transforms, static_cast<const Json*>(&legacy)}) {
    for (const Json& t : *list) {
      if (auto err = applyTransform(fields, t, commitMicros, out.transformResults)) return *err;
    }
  }
  Document doc;
  doc.path = path;
  doc.fields = std::move(fields);
  // createTime survives updates; only a new document takes the commit time for both stamps.
  doc.createMicros = before ? before->createMicros : commitMicros;
  doc.updateMicros = commitMicros;
  out.after = std::move(doc);
  return out;
}

}  // namespace vexlo::localcloud

#include "mutation_apply.h"

#include <cmath>

#include "field_path.h"
#include "timestamp.h"
#include "value_order.h"

namespace vexlo::localcloud {

namespace {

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
    if (!before || !ts || *ts != fromMicros(before->updateMicros)) {
      return failedPrecondition("The document was changed since it was read: " + path);
    }
  }
  return std::nullopt;
}

Json arrayOf(const Json* value) {
  if (value && value->contains("arrayValue")) {
    return (*value)["arrayValue"].value("values", Json::array());
  }
  return Json::array();
}

bool isInteger(const Json& v) { return v.is_object() && v.contains("integerValue"); }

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
  auto fp = parseFieldPath(transform.value("fieldPath", ""));
  if (!fp) return invalidArgument("Invalid field path in transform");
  const Json* current = getField(fields, *fp);
  Json next;
  if (transform.contains("setToServerValue")) {
    next = Json{{"timestampValue", formatMicros(commitMicros)}};
  } else if (transform.contains("appendMissingElements")) {
    Json values = arrayOf(current);
    Json wrapped{{"arrayValue", {{"values", values}}}};
    for (const Json& v : transform["appendMissingElements"].value("values", Json::array())) {
      if (!arrayContains(wrapped, v)) {
        values.push_back(v);
        wrapped["arrayValue"]["values"] = values;
      }
    }
    next = Json{{"arrayValue", {{"values", values}}}};
  } else if (transform.contains("removeAllFromArray")) {
    Json removeSet{{"arrayValue", {{"values", transform["removeAllFromArray"].value("values", Json::array())}}}};
    Json values = Json::array();
    for (const Json& v : arrayOf(current)) {
      if (!arrayContains(removeSet, v)) values.push_back(v);
    }
    next = Json{{"arrayValue", {{"values", values}}}};
  } else {
    bool handled = false;
    for (const char* kind : {"increment", "maximum", "minimum"}) {
      if (transform.contains(kind)) {
        next = numeric(current, transform[kind], kind);
        handled = true;
      }
    }
    if (!handled) return invalidArgument("Unsupported field transform");
  }
  results.push_back(next);
  setField(fields, *fp, std::move(next));
  return std::nullopt;
}

}  // namespace

std::variant<WriteOutcome, RpcError> applyWrite(const Json& write, const std::string& path,
                                                const std::optional<Document>& before, std::int64_t commitMicros) {
  if (auto err = checkPrecondition(write, path, before)) return *err;
  WriteOutcome out;
  if (write.contains("delete")) return out;
  if (write.contains("verify")) {
    out.after = before;
    out.touched = false;
    return out;
  }
  Json fields = before ? before->fields : Json::object();
  const Json transforms = write.value("updateTransforms", Json::array());
  if (auto upd = write.find("update"); upd != write.end()) {
    const Json given = upd->value("fields", Json::object());
    if (auto mask = write.find("updateMask"); mask != write.end() && mask->is_object()) {
      for (const Json& p : mask->value("fieldPaths", Json::array())) {
        auto fp = parseFieldPath(p.is_string() ? p.get<std::string>() : "");
        if (!fp) return invalidArgument("Invalid field path in update mask");
        if (const Json* v = getField(given, *fp)) {
          setField(fields, *fp, *v);
        } else {
          eraseField(fields, *fp);
        }
      }
    } else {
      fields = given;
    }
  } else if (!write.contains("transform")) {
    return invalidArgument("Write needs update, delete, verify or transform");
  }
  Json legacy =
      write.contains("transform") ? write["transform"].value("fieldTransforms", Json::array()) : Json::array();
  for (const Json* list : {&transforms, static_cast<const Json*>(&legacy)}) {
    for (const Json& t : *list) {
      if (auto err = applyTransform(fields, t, commitMicros, out.transformResults)) return *err;
    }
  }
  Document doc;
  doc.path = path;
  doc.fields = std::move(fields);
  doc.createMicros = before ? before->createMicros : commitMicros;
  doc.updateMicros = commitMicros;
  out.after = std::move(doc);
  return out;
}

}  // namespace vexlo::localcloud

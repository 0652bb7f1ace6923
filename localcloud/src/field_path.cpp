/*
 * Parses and formats dotted field paths with backtick quoting, and reads, writes and erases values
 * at such paths inside a Firestore fields object. A path is a vector of segment strings;
 * parseFieldPath and formatFieldPath convert between text and that vector. The three accessors
 * walk the vector one segment per nesting level, descending through each level's mapValue.fields.
 */
#include "field_path.h"

namespace vexlo::localcloud {

std::optional<FieldPath> parseFieldPath(std::string_view text) {
  FieldPath out;
  std::string current;
  bool quoted = false;
  bool segmentWasQuoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside backticks a backslash copies the next character as is, so `a\`b` yields the segment
      // a`b.
      if (c == '\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == '`') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == '`') {
      quoted = true;
      segmentWasQuoted = true;
    } else if (c == '.') {
      // An empty unquoted segment, as in "a..b" or ".a", rejects the whole path, while `` stands
      // for a legitimately empty segment.
      if (current.empty() && !segmentWasQuoted) return std::nullopt;
      out.push_back(std::move(current));
      current.clear();
      segmentWasQuoted = false;
    } else {
      current += c;
    }
  }
  if (quoted || (current.empty() && !segmentWasQuoted)) return std::nullopt;
  out.push_back(std::move(current));
  return out;
}

namespace {
bool isPlainSegment(const std::string& s) {
  // Segments that are empty, start with a digit, or contain anything but ASCII letters, digits and
  // underscore are written quoted; for example "1a" becomes `1a`.
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

std::string formatFieldPath(const FieldPath& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += '.';
    if (isPlainSegment(path[i])) {
      out += path[i];
    } else {
      out += '`';
      for (char c : path[i]) {
        if (c == '`' || c == '\\') out += '\\';
        out += c;
      }
      out += '`';
    }
  }
  return out;
}

const Json* getField(const Json& fields, const FieldPath& path) {
  const Json* map = &fields;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!map->is_object()) return nullptr;
    auto it = map->find(path[i]);
    if (it == map->end()) return nullptr;
    // The last segment's value is returned whatever its type; only the segments before it must be
    // map values.
    if (i + 1 == path.size()) return &*it;
    auto mv = it->find("mapValue");
    if (!it->is_object() || mv == it->end()) return nullptr;
    auto inner = mv->find("fields");
    if (inner == mv->end()) return nullptr;
    map = &*inner;
  }
  return nullptr;
}

void setField(Json& fields, const FieldPath& path, Json value) {
  Json* map = &fields;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    Json& slot = (*map)[path[i]];
    // Each intermediate segment is forced into the shape {"mapValue":{"fields":{}}}, so setting
    // a.b while a holds a string discards that string.
    if (!slot.is_object() || !slot.contains("mapValue")) slot = Json{{"mapValue", Json::object()}};
    Json& mv = slot["mapValue"];
    if (!mv.contains("fields") || !mv["fields"].is_object()) mv["fields"] = Json::object();
    map = &mv["fields"];
  }
  (*map)[path.back()] = std::move(value);
}

void eraseField(Json& fields, const FieldPath& path) {
  Json* map = &fields;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    auto it = map->find(path[i]);
    // A missing or non-map level means there is nothing to erase, so the call returns without
    // changes.
    if (it == map->end() || !it->is_object() || !it->contains("mapValue")) return;
    Json& mv = (*it)["mapValue"];
    if (!mv.contains("fields")) return;
    map = &mv["fields"];
  }
  map->erase(path.back());
}

}  // namespace vexlo::localcloud

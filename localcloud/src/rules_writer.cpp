/*
 * Turns a RulesService's flat list of match blocks into nested rules text. writeRules gives each
 * block a parent: among earlier blocks whose pattern its own extends, it keeps the most specific
 * one. writeBlock then prints each tree depth-first, writing each pattern relative to its parent
 * and grouping allows that share a condition. The result sits between service.head and
 * service.tail, which are copied verbatim.
 */
#include "rules_writer.h"

#include <array>
#include <optional>
#include <vector>

namespace vexlo::localcloud {

namespace {

// A block's place in the file: inside the nearest earlier block whose pattern
// its own extends.
struct Node {
  const MatchBlock* block;
  std::size_t depth;  // pattern segments of the enclosing block
  std::vector<std::size_t> children;
};

// True only when outer's segments are a strict prefix of inner's. Wildcards are compared as text,
// so "a/{b}/c" extends "a/{b}" but not "a/{x}" and not itself.
bool extends(std::string_view inner, std::string_view outer) {
  const auto a = patternSegments(inner);
  const auto b = patternSegments(outer);
  if (a.size() <= b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Example: ("projects/{p}/messages/{m}", 2) gives "/messages/{m}". With skip 0 the whole pattern
// is printed with a leading slash.
std::string relativePattern(std::string_view pattern, std::size_t skip) {
  std::string out;
  const auto segments = patternSegments(pattern);
  for (std::size_t i = skip; i < segments.size(); ++i) out += "/" + std::string(segments[i]);
  return out;
}

// Every line after the first starts at the allow's column.
std::string indentContinuations(std::string_view text, const std::string& pad) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += pad;
  }
  return out;
}

void writeAllows(const MatchBlock& block, const std::string& pad, std::string& out) {
  // Ops 0–1 make up read and ops 2–4 make up write; the index ranges below depend on this order.
  const std::array<std::pair<const char*, const Allow*>, 5> ops{{{"get", &block.get},
                                                                 {"list", &block.list},
                                                                 {"create", &block.create},
                                                                 {"update", &block.update},
                                                                 {"delete", &block.remove}}};
  std::array<bool, 5> done{};
  for (std::size_t i = 0; i < ops.size(); ++i) {
    // An empty condition means the operation gets no allow line. Ops already printed in an earlier
    // group are skipped.
    if (done[i] || ops[i].second->rule.empty()) continue;
    std::array<bool, 5> same{};
    // Marks every not-yet-printed op, from i on, whose condition equals op i's. Earlier ops are
    // either done or empty, so they cannot match.
    for (std::size_t j = i; j < ops.size(); ++j) same[j] = !done[j] && ops[j].second->rule == ops[i].second->rule;
    std::vector<std::string> names;
    if (same[0] && same[1]) names.emplace_back("read");
    if (same[2] && same[3] && same[4]) names.emplace_back("write");
    for (std::size_t j = 0; j < ops.size(); ++j) {
      const bool inRead = j < 2 && same[0] && same[1];
      const bool inWrite = j >= 2 && same[2] && same[3] && same[4];
      // Example: get and list "true", create and update "false", delete "x" gives "allow read: if
      // true;", then "allow create, update: if false;", then "allow delete: if x;".
      if (same[j] && !inRead && !inWrite) names.emplace_back(ops[j].first);
      if (same[j]) done[j] = true;
    }
    out += pad + "allow ";
    for (std::size_t n = 0; n < names.size(); ++n) out += (n ? ", " : "") + names[n];
    out += ": if " + indentContinuations(ops[i].second->rule, pad) + ";\n";
  }
}

void writeBlock(const std::vector<Node>& nodes, std::size_t index, int indent, std::string& out) {
  const Node& node = nodes[index];
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  // A block's note is printed as a comment line just above its match line.
  if (!node.block->note.empty()) out += pad + "// " + std::string(node.block->note) + "\n";
  out += pad + "match " + relativePattern(node.block->pattern, node.depth) + " {\n";
  writeAllows(*node.block, pad + "  ", out);
  for (std::size_t child : node.children) {
    out += "\n";
    // Children follow their parent's allows, each after a blank line and indented two more spaces.
    writeBlock(nodes, child, indent + 2, out);
  }
  out += pad + "}\n";
}

}  // namespace

std::string writeRules(const RulesService& service) {
  std::vector<Node> nodes;
  std::vector<std::size_t> roots;
  for (const MatchBlock& block : service.blocks) {
    const std::size_t index = nodes.size();
    // A root keeps depth 0 and so prints its full pattern.
    nodes.push_back(Node{&block, 0, {}});
    std::optional<std::size_t> parent;
    for (std::size_t i = 0; i < index; ++i) {
      if (extends(block.pattern, nodes[i].block->pattern) &&
          (!parent || extends(nodes[i].block->pattern, nodes[*parent].block->pattern))) {
        parent = i;
      }
    }
    if (parent) {
      // Depth is the parent's segment count, so the child prints only the segments it adds.
      nodes[index].depth = patternSegments(nodes[*parent].block->pattern).size();
      nodes[*parent].children.push_back(index);
    } else {
      roots.push_back(index);
    }
  }
  std::string out(service.head);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (i > 0) out += "\n";
    writeBlock(nodes, roots[i], service.indent, out);
  }
  out += service.tail;
  return out;
}

}  // namespace vexlo::localcloud

#pragma once
// A strict reader for our small JSON files: one object, a few known members, nothing else
// built. Any fault gives nothing, so that a damaged file counts exactly as a missing one.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Files larger than this are not read at all.
inline constexpr std::size_t max_data_file_bytes = 16u * 1024u * 1024u;

enum class MemberKind {
  text,          // a JSON string
  text_or_null,  // a JSON string or null
  text_list,     // an array of JSON strings
};

struct MemberRule {
  std::string_view key;
  MemberKind kind;
};

struct MemberValue {
  bool present = false;
  std::optional<std::string> text;  // text and text_or_null (nothing for null)
  std::vector<std::string> list;    // text_list
};

// Reads `json` as one object and gives one value per rule, in the rules' order.
// Nothing when: the text starts with a byte-order mark, is not valid UTF-8, holds a NUL byte,
// is not exactly one JSON object (white space around it allowed), a known member occurs
// twice or has a value of another kind. Members with other keys are skipped, whatever their
// value and depth, without being built.
std::optional<std::vector<MemberValue>> read_members(std::string_view json,
                                                     std::span<const MemberRule> rules);

}  // namespace qv

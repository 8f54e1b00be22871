#include "config/json_reader.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "config/utf8.h"

namespace qv {
namespace {

using json = nlohmann::json;

// SAX events of the whole text. Depth counts the open containers: the top-level object is
// depth 1, a member's array is depth 2. Only a known member's value is kept; events inside
// other members just move the depth, so any nesting costs no memory and no stack.
class MemberHandler {
 public:
  MemberHandler(std::span<const MemberRule> rules, std::vector<MemberValue>& values)
      : rules_(rules), values_(values) {}

  bool top_level_seen() const { return top_level_seen_; }

  bool null() { return scalar_at_member(MemberKind::text_or_null, std::nullopt); }
  bool boolean(bool) { return other_value(); }
  bool number_integer(json::number_integer_t) { return other_value(); }
  bool number_unsigned(json::number_unsigned_t) { return other_value(); }
  bool number_float(json::number_float_t, const json::string_t&) { return other_value(); }
  bool binary(json::binary_t&) { return false; }

  bool string(json::string_t& text) {
    if (depth_ == 0) return false;
    if (in_list_ && depth_ == 2) {
      values_[current_].list.push_back(std::move(text));
      return true;
    }
    if (depth_ != 1 || current_ == unknown) return true;
    const MemberKind kind = rules_[current_].kind;
    if (kind == MemberKind::text_list) return false;
    values_[current_].text = std::move(text);
    return true;
  }

  bool start_object(std::size_t) {
    if (depth_ == 0) {
      top_level_seen_ = true;
    } else if (at_known_member() || in_list_at_elements()) {
      return false;  // no known member holds an object
    }
    return enter();
  }

  bool start_array(std::size_t) {
    if (depth_ == 0) return false;  // the file must be an object
    if (in_list_at_elements()) return false;
    if (at_known_member()) {
      if (rules_[current_].kind != MemberKind::text_list) return false;
      in_list_ = true;
    }
    return enter();
  }

  bool end_object() { return leave(); }
  bool end_array() { return leave(); }

  bool key(json::string_t& name) {
    if (depth_ != 1) return true;  // a key inside a skipped member
    current_ = unknown;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
      if (rules_[i].key != name) continue;
      if (values_[i].present) return false;  // the member occurs twice
      values_[i].present = true;
      current_ = i;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  static constexpr std::size_t unknown = static_cast<std::size_t>(-1);

  bool at_known_member() const { return depth_ == 1 && current_ != unknown; }
  bool in_list_at_elements() const { return in_list_ && depth_ == 2; }

  // A value that no known member accepts: fine inside a skipped member only.
  bool other_value() {
    if (depth_ == 0) return false;
    return !at_known_member() && !in_list_at_elements();
  }

  bool scalar_at_member(MemberKind accepting, std::optional<std::string> value) {
    if (depth_ == 0) return false;
    if (in_list_at_elements()) return false;
    if (!at_known_member()) return true;
    if (rules_[current_].kind != accepting) return false;
    values_[current_].text = std::move(value);
    return true;
  }

  bool enter() {
    ++depth_;
    return true;
  }

  bool leave() {
    --depth_;
    if (depth_ <= 1) {
      in_list_ = false;
      current_ = unknown;
    }
    return true;
  }

  std::span<const MemberRule> rules_;
  std::vector<MemberValue>& values_;
  std::size_t depth_ = 0;
  std::size_t current_ = unknown;
  bool in_list_ = false;
  bool top_level_seen_ = false;
};

bool starts_with_bom(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

}  // namespace

std::optional<std::vector<MemberValue>> read_members(std::string_view json_text,
                                                     std::span<const MemberRule> rules) {
  // The parser skips a byte-order mark and stops at a NUL byte as if the text ended there;
  // neither belongs in our files, so both are refused before parsing.
  if (starts_with_bom(json_text) || json_text.find('\0') != std::string_view::npos ||
      !is_valid_utf8(json_text)) {
    return std::nullopt;
  }
  std::vector<MemberValue> values(rules.size());
  MemberHandler handler(rules, values);
  const bool parsed = json::sax_parse(json_text.data(), json_text.data() + json_text.size(),
                                      &handler, json::input_format_t::json, /*strict=*/true,
                                      /*ignore_comments=*/false);
  if (!parsed || !handler.top_level_seen()) return std::nullopt;
  return values;
}

}  // namespace qv

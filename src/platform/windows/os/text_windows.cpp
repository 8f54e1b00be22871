// Text on Windows: White_Space trimming and the full lower-case mapping.
#include <windows.h>

#include <array>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/os.h"
#include "platform/windows/os/wide.h"

namespace qv::os {
namespace {

// Every code point with the Unicode White_Space property.
constexpr std::array<char32_t, 25> white_space = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// The UTF-8 length of the white space character that `text` starts with, or 0.
std::size_t white_space_prefix(std::string_view text) {
  for (const char32_t c : white_space) {
    char bytes[3];
    std::size_t length = 0;
    if (c < 0x80) {
      bytes[length++] = static_cast<char>(c);
    } else if (c < 0x800) {
      bytes[length++] = static_cast<char>(0xC0 | (c >> 6));
      bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes[length++] = static_cast<char>(0xE0 | (c >> 12));
      bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (text.starts_with(std::string_view(bytes, length))) return length;
  }
  return 0;
}

std::size_t white_space_suffix(std::string_view text) {
  // Every White_Space character is at most 3 bytes long in UTF-8.
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    const std::string_view tail = text.substr(text.size() - length);
    if (white_space_prefix(tail) == length) return length;
  }
  return 0;
}

// The code point at i (a surrogate pair counts as one) and its length in UTF-16 units.
std::pair<char32_t, std::size_t> code_point_at(std::wstring_view s, std::size_t i) {
  const char32_t high = s[i];
  if (high >= 0xD800 && high < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
      s[i + 1] < 0xE000) {
    return {0x10000 + ((high - 0xD800) << 10) + (char32_t{s[i + 1]} - 0xDC00), 2};
  }
  return {high, 1};
}

std::pair<char32_t, std::size_t> code_point_before(std::wstring_view s, std::size_t end) {
  if (end >= 2 && s[end - 1] >= 0xDC00 && s[end - 1] < 0xE000 && s[end - 2] >= 0xD800 &&
      s[end - 2] < 0xDC00) {
    return code_point_at(s, end - 2);
  }
  return {s[end - 1], 1};
}

WORD character_types(std::wstring_view unit, DWORD kind) {
  WORD types[2] = {0, 0};
  if (!GetStringTypeW(kind, unit.data(), static_cast<int>(unit.size()), types)) return 0;
  return types[0];
}

// Case_Ignorable, as far as the system's character types tell it: combining and diacritic
// marks, format characters, and the apostrophes and word-inner punctuation of Unicode's list.
bool is_case_ignorable(std::wstring_view unit, char32_t c) {
  switch (c) {
    case 0x0027: case 0x002E: case 0x003A: case 0x005E: case 0x0060: case 0x00A8:
    case 0x00AD: case 0x00AF: case 0x00B4: case 0x00B7: case 0x00B8: case 0x0387:
    case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52:
    case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A: case 0xFF3E: case 0xFF40:
      return true;
    default:
      break;
  }
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF) return true;
  // The system calls some letters diacritic too (U+01C5); a letter with case is not ignorable.
  const WORD types = character_types(unit, CT_CTYPE3);
  if ((types & C3_NONSPACING) != 0) return true;
  return (types & C3_DIACRITIC) != 0 &&
         (character_types(unit, CT_CTYPE1) & (C1_UPPER | C1_LOWER)) == 0;
}

bool maps_to_other(std::wstring_view unit, DWORD mapping) {
  wchar_t mapped[4] = {};
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, mapping | LCMAP_LINGUISTIC_CASING,
                                   unit.data(), static_cast<int>(unit.size()), mapped, 4, nullptr,
                                   nullptr, 0);
  return length > 0 && std::wstring_view(mapped, static_cast<std::size_t>(length)) != unit;
}

// Cased: upper- or lower-case by the system's character types (which see one UTF-16 unit at a
// time), or changed by a case mapping (title-case and supplementary letters).
bool is_cased(std::wstring_view unit) {
  return (character_types(unit, CT_CTYPE1) & (C1_UPPER | C1_LOWER)) != 0 ||
         maps_to_other(unit, LCMAP_LOWERCASE) || maps_to_other(unit, LCMAP_UPPERCASE);
}

// Final_Sigma: a cased letter before the sigma and none after it, case-ignorable characters
// skipped on both sides.
bool is_final_sigma(std::wstring_view s, std::size_t at) {
  bool cased_before = false;
  for (std::size_t end = at; end > 0;) {
    const auto [c, length] = code_point_before(s, end);
    const std::wstring_view unit = s.substr(end - length, length);
    end -= length;
    if (is_case_ignorable(unit, c)) continue;
    cased_before = is_cased(unit);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t i = at + 1; i < s.size();) {
    const auto [c, length] = code_point_at(s, i);
    const std::wstring_view unit = s.substr(i, length);
    i += length;
    if (is_case_ignorable(unit, c)) continue;
    return !is_cased(unit);
  }
  return true;
}

}  // namespace

std::string trim_white_space(std::string_view utf8) {
  while (const std::size_t length = white_space_prefix(utf8)) utf8.remove_prefix(length);
  while (const std::size_t length = white_space_suffix(utf8)) utf8.remove_suffix(length);
  return std::string(utf8);
}

std::string to_lower(std::string_view utf8) {
  const std::wstring text = win::to_utf16(utf8);
  if (text.empty()) return std::string(utf8);
  // The system maps one code point to one; the full mapping has two cases of its own:
  // U+0130 becomes "i" and U+0307, and a capital sigma at the end of a word becomes U+03C2.
  std::wstring prepared;
  prepared.reserve(text.size() + 8);
  std::vector<std::size_t> final_sigmas;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 0x0130) {
      prepared += L"i\u0307";
      continue;
    }
    if (text[i] == 0x03A3 && is_final_sigma(text, i)) final_sigmas.push_back(prepared.size());
    prepared += text[i];
  }
  if (prepared.size() > INT_MAX) return std::string(utf8);
  constexpr DWORD mapping = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
  const int size = static_cast<int>(prepared.size());
  const int needed = LCMapStringEx(LOCALE_NAME_INVARIANT, mapping, prepared.data(), size, nullptr,
                                   0, nullptr, nullptr, 0);
  if (needed <= 0) fatal("lower-case mapping is unavailable");
  std::wstring lower(static_cast<std::size_t>(needed), L'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, mapping, prepared.data(), size,
                                   lower.data(), needed, nullptr, nullptr, 0);
  if (length <= 0) fatal("lower-case mapping is unavailable");
  lower.resize(static_cast<std::size_t>(length));
  if (lower.size() == prepared.size()) {
    for (const std::size_t at : final_sigmas) lower[at] = 0x03C2;
  }
  return win::to_utf8(lower);
}

}  // namespace qv::os

#include "command_line.h"

std::wstring quote_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  // Backslashes count only before a quote: 2n of them then stand for n, and 2n+1 for n and a
  // literal quote. So each run of backslashes is doubled where a quote (or the closing one)
  // follows.
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  // The program's own name is read up to the next quote, without backslash rules.
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& argument : arguments) {
    line += L' ';
    line += quote_argument(argument);
  }
  return line;
}

std::wstring pack_fields(const std::vector<std::wstring>& fields) {
  std::wstring packed;
  for (const auto& field : fields) {
    packed += std::to_wstring(field.size());
    packed += L':';
    packed += field;
  }
  return packed;
}

std::optional<std::vector<std::wstring>> unpack_fields(const std::wstring& packed) {
  std::vector<std::wstring> fields;
  std::size_t at = 0;
  while (at < packed.size()) {
    std::size_t length = 0;
    std::size_t digits = 0;
    while (at < packed.size() && packed[at] >= L'0' && packed[at] <= L'9' && digits < 9) {
      length = length * 10 + static_cast<std::size_t>(packed[at] - L'0');
      ++at;
      ++digits;
    }
    if (digits == 0 || at >= packed.size() || packed[at] != L':') return std::nullopt;
    ++at;
    if (packed.size() - at < length) return std::nullopt;
    fields.push_back(packed.substr(at, length));
    at += length;
  }
  return fields;
}

std::vector<std::wstring> list_items(const std::wstring& list) {
  std::vector<std::wstring> items;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find_first_of(L" \t\r\n,;", start);
    if (end == std::wstring::npos) end = list.size();
    if (end > start) items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

/*
 * Turns the access arrangements into the words kept in state.json and back, and steps the zoom.
 * state_json writes what access_words gives, and parse_state hands the stored list to
 * access_from_words. Both directions depend on the same word table and step arrays, so a word or
 * step removed there is skipped when an older file is read.
 */
#include "config/access.h"

#include <algorithm>
#include <charconv>

namespace qv {
namespace {

// Indexed by the Overlay value in both directions, so the order must match the enum: "yellow" is
// index 2, as is Overlay::yellow.
constexpr std::array<std::string_view, 7> overlay_words{"none",  "cream", "yellow", "blue",
                                                        "green", "pink",  "lilac"};

// The number after "<name> " in `word`, if `word` starts so and the rest is a whole number.
std::optional<int> number_after(std::string_view word, std::string_view name) {
  // The size test comes first so that word[name.size()] is in range and at least one character
  // follows the space. The space test keeps "zoom_now 150" from matching the name "zoom".
  if (word.size() <= name.size() + 1 || !word.starts_with(name) || word[name.size()] != ' ') {
    return std::nullopt;
  }
  const std::string_view digits = word.substr(name.size() + 1);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Requiring the parse to reach the end refuses "200%", which from_chars alone would read as 200.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

template <std::size_t N>
bool is_one_of(int value, const std::array<int, N>& steps) {
  return std::find(steps.begin(), steps.end(), value) != steps.end();
}

}  // namespace

// The reading rate is left out, as it is the candidate's choice and not a grant.
bool any_arrangement(const Access& access) {
  return access.read_aloud || access.zoom_granted != 100 || access.overlay != Overlay::none ||
         access.high_contrast || access.screen_reader || access.spell_check;
}

std::string_view overlay_word(Overlay overlay) {
  return overlay_words[static_cast<std::size_t>(overlay)];
}

std::optional<Overlay> overlay_from_word(std::string_view word) {
  for (std::size_t i = 0; i < overlay_words.size(); ++i) {
    if (overlay_words[i] == word) return static_cast<Overlay>(i);
  }
  return std::nullopt;
}

std::vector<std::string> access_words(const Access& access) {
  std::vector<std::string> words;
  if (access.read_aloud) words.emplace_back("read_aloud");
  if (access.zoom_granted != 100) {
    words.push_back("zoom " + std::to_string(access.zoom_granted));
    words.push_back("zoom_now " + std::to_string(access.zoom));
  }
  if (access.overlay != Overlay::none) {
    words.push_back("overlay " + std::string(overlay_word(access.overlay)));
  }
  if (access.high_contrast) words.emplace_back("high_contrast");
  if (access.screen_reader) words.emplace_back("screen_reader");
  if (access.spell_check) words.emplace_back("spell_check");
  if (access.reading_rate != 100) words.push_back("rate " + std::to_string(access.reading_rate));
  return words;
}

Access access_from_words(const std::vector<std::string>& words) {
  Access access;
  // Held back until every word is read, since "zoom_now" may come before "zoom". With "zoom 150"
  // and "zoom_now 200" the result is 150; without a "zoom" word it is 100.
  std::optional<int> zoom_now;
  for (const std::string& word : words) {
    if (word == "read_aloud") {
      access.read_aloud = true;
    } else if (word == "high_contrast") {
      access.high_contrast = true;
    } else if (word == "screen_reader") {
      access.screen_reader = true;
    } else if (word == "spell_check") {
      access.spell_check = true;
    } else if (const auto zoom = number_after(word, "zoom"); zoom && is_one_of(*zoom, zoom_steps)) {
      access.zoom_granted = *zoom;
    } else if (const auto now = number_after(word, "zoom_now"); now && is_one_of(*now, zoom_steps)) {
      zoom_now = *now;
    } else if (const auto rate = number_after(word, "rate"); rate && is_one_of(*rate, reading_rates)) {
      access.reading_rate = *rate;
    } else if (std::string_view(word).starts_with("overlay ")) {
      if (const auto overlay = overlay_from_word(std::string_view(word).substr(8))) {
        access.overlay = *overlay;
      }
    }
  }
  // The zoom now never goes past the grant, whatever the file says.
  access.zoom = std::min(zoom_now.value_or(access.zoom_granted), access.zoom_granted);
  return access;
}

// next_zoom(150, 1, 200) gives 175, and a zoom of 200 then stays put. Going down ignores
// `highest`, as a step below a zoom within the grant is within it too.
int next_zoom(int zoom, int direction, int highest) {
  if (direction > 0) {
    for (int step : zoom_steps) {
      if (step > zoom && step <= highest) return step;
    }
    return zoom;
  }
  if (direction < 0) {
    for (auto it = zoom_steps.rbegin(); it != zoom_steps.rend(); ++it) {
      if (*it < zoom) return *it;
    }
  }
  return zoom;
}

bool is_spelling_language(std::string_view language) {
  const auto letters = [&](std::size_t from, std::size_t count, char first, char last) {
    for (std::size_t i = from; i < from + count; ++i) {
      if (language[i] < first || language[i] > last) return false;
    }
    return true;
  };
  const std::size_t hyphen = language.find('-');
  const std::size_t code = hyphen == std::string_view::npos ? language.size() : hyphen;
  // The length is checked before the letters, so the lambda never indexes past the end; the region
  // check below relies on the same order.
  if (code < 2 || code > 3 || !letters(0, code, 'a', 'z')) return false;
  if (hyphen == std::string_view::npos) return true;
  return language.size() == hyphen + 3 && letters(hyphen + 1, 2, 'A', 'Z');
}

}  // namespace qv

#pragma once
// The candidate's access arrangements, granted by the invigilator for the sitting and kept in
// state.json with the run state.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A coloured tint laid over every portal page.
enum class Overlay { none, cream, yellow, blue, green, pink, lilac };

// The zoom levels the invigilator can grant and the candidate can step through, in percent.
inline constexpr std::array<int, 8> zoom_steps{100, 110, 125, 150, 175, 200, 250, 300};
// The reading speeds of read aloud, in percent of the voice's own.
inline constexpr std::array<int, 6> reading_rates{50, 75, 100, 125, 150, 200};

struct Access {
  bool read_aloud = false;
  // The highest zoom the candidate may use; 100 means zoom is not granted.
  int zoom_granted = 100;
  // The zoom the portal view shows now: from 100 up to zoom_granted.
  int zoom = 100;
  Overlay overlay = Overlay::none;
  bool high_contrast = false;
  bool screen_reader = false;
  // The engine's spelling checker in the portal view (off, whatever the page sets, unless
  // granted).
  bool spell_check = false;
  // The read aloud speed the candidate chose (one of reading_rates).
  int reading_rate = 100;
  bool operator==(const Access&) const = default;
};

// True when at least one arrangement is granted.
bool any_arrangement(const Access& access);

// The overlay's word ("cream", ...; "none"), and the overlay a word names.
std::string_view overlay_word(Overlay overlay);
std::optional<Overlay> overlay_from_word(std::string_view word);

// The arrangements as the words state.json keeps ("read_aloud", "zoom 200", "zoom_now 150",
// "overlay cream", "high_contrast", "screen_reader", "spell_check", "rate 125"); nothing for an arrangement
// that is off or a value at its default. access_from_words reads them back, skipping any word
// it does not know and any value that is not one of the allowed steps.
std::vector<std::string> access_words(const Access& access);
Access access_from_words(const std::vector<std::string>& words);

// The zoom step after (`direction` 1) or before (-1) `zoom`, kept within 100..`highest`; the
// same zoom when there is none.
int next_zoom(int zoom, int direction, int highest);

// The spelling language when config.json names none.
inline constexpr std::string_view default_spelling_language = "en-GB";

// True for a spelling language as config.json keeps it: a language code of 2 or 3 lower-case
// letters, optionally a hyphen and a region of 2 upper-case letters ("en", "en-GB", "cy-GB").
bool is_spelling_language(std::string_view language);

}  // namespace qv

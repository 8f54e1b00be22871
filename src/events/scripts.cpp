/*
 * Builds the script texts for the views: fixed calls are literals, free text goes through
 * js_string so that a quotation mark in it cannot end the argument early, and the longer scripts
 * come from embedded files.
 */
#include "events/scripts.h"

#include "embedded/held_scan_js.h"
#include "embedded/update_check_js.h"

namespace qv {

std::string_view bar_reset_script() { return "bar.reset()"; }

std::string_view bar_unlocked_script() { return "bar.unlocked()"; }

std::string_view pin_wrong_script() { return "bar.pinRefused('Wrong PIN.')"; }

std::string_view pin_locked_out_script() {
  return "bar.pinRefused('Too many wrong PINs. Wait a minute and try again.')";
}

std::string bar_unsent_script(std::string_view text) {
  return "bar.unsent(" + js_string(text) + ")";
}

std::string bar_notice_script(std::string_view text) {
  return "bar.notice(" + js_string(text) + ")";
}

// The JSON is inserted as it stands, without quoting, so the caller must pass one complete, valid
// value.
std::string bar_access_script(std::string_view json) {
  return "bar.access(" + std::string(json) + ")";
}

std::string setup_error_script(std::string_view message) {
  return "setupError(" + js_string(message) + ")";
}

namespace {

std::string_view reason_word(ScanReason reason) {
  switch (reason) {
    case ScanReason::Load: return "load";
    case ScanReason::Tick: return "tick";
    case ScanReason::Exit: return "exit";
  }
  return "tick";
}

}  // namespace

std::string held_scan_script(ScanReason reason) {
  // The file holds the reason's place as "__REASON__", between the quotation marks of the
  // answer's reason member.
  constexpr std::string_view placeholder = "__REASON__";
  // Works on a copy, so the replacement never touches the embedded text.
  std::string script(embedded::held_scan_js());
  const auto at = script.find(placeholder);
  // Only the first placeholder is replaced: for Exit, "__REASON__" becomes "exit". Without one the
  // script is returned unchanged.
  if (at != std::string::npos) script.replace(at, placeholder.size(), reason_word(reason));
  return script;
}

std::string_view update_check_script() { return embedded::update_check_js(); }

}  // namespace qv

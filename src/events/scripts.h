#pragma once
// Every script the host runs in a view, and the encoding of their text arguments.
#include <string>
#include <string_view>

#include "config/json_text.h"

namespace qv {

// The text as a JavaScript string literal: its JSON string (config/json_text.h).
inline std::string js_string(std::string_view text) { return json_quoted(text); }

// Bar view.
std::string_view bar_reset_script();          // bar.reset()
std::string_view bar_unlocked_script();       // bar.unlocked()
std::string_view pin_wrong_script();          // bar.pinRefused('Wrong PIN.')
std::string_view pin_locked_out_script();     // bar.pinRefused('Too many wrong PINs. ...')
std::string bar_unsent_script(std::string_view text);  // bar.unsent({json})
std::string bar_notice_script(std::string_view text);  // bar.notice({json})
std::string bar_access_script(std::string_view json);  // bar.access({...}), the JSON as given

// Portal view.
std::string setup_error_script(std::string_view message);  // setupError({json})

// Why the held scan runs; the word goes into the "held" answer as its reason.
enum class ScanReason { Load, Tick, Exit };

// The held scan: posts {"kind":"held","ids":[...],"reason":"load|tick|exit"}.
std::string held_scan_script(ScanReason reason);

// The update check: may post {"kind":"latest","data":...}.
std::string_view update_check_script();

}  // namespace qv

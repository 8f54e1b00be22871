#include "events/guard.h"

#include <optional>
#include <utility>

#include "config/files.h"
#include "events/addresses.h"
#include "events/messages.h"
#include "events/scripts.h"
#include "events/unlock.h"

namespace qv {

namespace {
constexpr std::size_t longest_paper_id = 20;
}

bool is_paper_id(std::string_view id) {
  if (id.size() > longest_paper_id) return false;
  for (char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::vector<std::string> held_ids(const nlohmann::json& ids) {
  std::vector<std::string> kept;
  if (!ids.is_array()) return kept;
  for (const nlohmann::json& id : ids) {
    if (id.is_string() && is_paper_id(id.get_ref<const std::string&>())) {
      kept.push_back(id.get<std::string>());
    }
  }
  return kept;
}

std::string unsent_text(std::size_t count) {
  const std::string phrase = count == 1
                                 ? std::string("1 paper on this computer has")
                                 : std::to_string(count) + " papers on this computer have";
  return phrase + " answers not yet sent. Keep the app open until the internet is back.";
}

void on_held(StepContext& context, const nlohmann::json& message) {
  const auto ids = message.is_object() ? message.find("ids") : message.end();
  std::vector<std::string> held =
      ids != message.end() ? held_ids(*ids) : std::vector<std::string>{};
  const bool for_leave = text_member(message, "reason") == "exit";
  const std::size_t count = held.size();

  AppState& app = context.app;
  if (held != app.state.held) {
    app.state.held = std::move(held);
    context.save_state();
  }
  // Only the answer to a leave's own scan decides it; "load" and "tick" only refresh.
  if (!for_leave) return;
  if (const auto waiting = std::exchange(app.pending_leave, std::nullopt)) {
    warn_or_leave(context, waiting->first, count);
  }
}

void request_leave(StepContext& context, LeaveKind kind) {
  if (portal_view_on_portal(context.app)) {
    context.app.pending_leave = std::pair(kind, context.now());
    context.run_script(View::Portal, held_scan_script(ScanReason::Exit));
    return;
  }
  warn_or_leave(context, kind, context.app.state.held.size());
}

void warn_or_leave(StepContext& context, LeaveKind kind, std::size_t count) {
  if (count == 0) {
    leave(context, kind);
    return;
  }
  context.app.unsent_warned = kind;
  context.run_script(View::Bar, bar_unsent_script(unsent_text(count)));
}

}  // namespace qv

#include "events/access.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "embedded/read_aloud_js.h"
#include "events/access_style.h"
#include "events/addresses.h"
#include "events/leave.h"
#include "events/messages.h"
#include "events/scripts.h"

namespace qv {
namespace {

// The bar shows the arrangements as they are now.
void tell_bar(StepContext& context) {
  context.run_script(View::Bar, bar_access_script(access_for_bar(context.app.state.access).dump()));
}

// Gives the portal view what changed between `before` and the arrangements now. The screen
// reader follows the grant at the end of the step (events/screen_reader.h).
void apply_change(StepContext& context, const Access& before) {
  const Access& now = context.app.state.access;
  if (now.zoom != before.zoom) context.step.effects.emplace_back(SetZoom{now.zoom});
  if (now.spell_check != before.spell_check) {
    context.step.effects.emplace_back(
        SetSpellCheck{now.spell_check, now.spell_check ? spelling_language(context.app) : ""});
  }
  PortalStyle style = portal_style(now);
  if (style != portal_style(before)) {
    context.step.effects.emplace_back(SetPortalStyle{std::move(style.frames), std::move(style.top)});
  }
}

// Sets the arrangement `which` to `value`; false when the pair names none.
bool set_arrangement(Access& access, std::string_view which, const nlohmann::json& value) {
  if (which == "read_aloud" || which == "high_contrast" || which == "screen_reader" ||
      which == "spell_check") {
    if (!value.is_boolean()) return false;
    const bool on = value.get<bool>();
    if (which == "spell_check") access.spell_check = on;
    if (which == "read_aloud") access.read_aloud = on;
    if (which == "high_contrast") access.high_contrast = on;
    if (which == "screen_reader") access.screen_reader = on;
    if (which == "read_aloud" && !on) access.reading_rate = 100;
    return true;
  }
  if (which == "zoom") {
    if (!value.is_number_integer()) return false;
    const auto percent = value.get<long long>();
    if (std::find(zoom_steps.begin(), zoom_steps.end(), percent) == zoom_steps.end()) {
      return false;
    }
    access.zoom_granted = static_cast<int>(percent);
    access.zoom = access.zoom_granted;
    return true;
  }
  if (which == "overlay") {
    if (!value.is_string()) return false;
    const auto overlay = overlay_from_word(value.get<std::string>());
    if (!overlay) return false;
    access.overlay = *overlay;
    return true;
  }
  return false;
}

}  // namespace

std::string read_aloud_script(int rate_percent, int volume_percent) {
  // A percentage as the script's decimal number: 75 -> "0.75".
  const auto decimal = [](int percent) {
    return std::to_string(percent / 100) + "." + std::to_string(percent % 100 / 10) +
           std::to_string(percent % 10);
  };
  std::string script(embedded::read_aloud_js());
  const std::pair<std::string_view, std::string> values[] = {
      {"__RATE__", decimal(rate_percent)}, {"__VOLUME__", decimal(std::clamp(volume_percent, 0, 100))}};
  for (const auto& [placeholder, value] : values) {
    const auto at = script.find(placeholder);
    if (at != std::string::npos) script.replace(at, placeholder.size(), value);
  }
  return script;
}

namespace {

constexpr std::string_view stop_reading_script = "window.speechSynthesis.cancel()";

// The reading rate one step slower (-1) or faster (1), within the rates.
int next_rate(int rate, int direction) {
  const auto at = std::find(reading_rates.begin(), reading_rates.end(), rate);
  if (at == reading_rates.end()) return 100;
  if (direction > 0 && at + 1 != reading_rates.end()) return *(at + 1);
  if (direction < 0 && at != reading_rates.begin()) return *(at - 1);
  return rate;
}

}  // namespace

void on_access_message(StepContext& context, const nlohmann::json& message) {
  AppState& app = context.app;
  if (!is_unlocked(app, context.now())) {
    context.run_script(View::Bar, bar_reset_script());
    return;
  }
  const Access before = app.state.access;
  const auto value = message.find("value");
  if (value == message.end() || !set_arrangement(app.state.access, text_member(message, "set"), *value)) {
    return;
  }
  // Speech that goes on when read aloud is taken back stops with it.
  if (before.read_aloud && !app.state.access.read_aloud) {
    context.step.effects.emplace_back(RunScript{View::Portal, std::string(stop_reading_script), true});
  }
  if (app.state.access == before) return;
  context.save_state();
  apply_change(context, before);
  tell_bar(context);
}

void on_reading_message(StepContext& context, std::string_view kind) {
  Access& access = context.app.state.access;
  if (!access.read_aloud) return;
  if (kind == "read") {
    // Nothing of the kiosk's own pages is read: only a page of the portal, or of the school's
    // sign-in hosts, where the candidate signs in.
    if (!portal_view_on_portal(context.app) && !portal_view_on_sign_in(context.app)) return;
    // As loud as the kiosk's other sound: the engine's mute does not reach its speech.
    const Sound& sound = context.app.media.sound;
    context.step.effects.emplace_back(RunScript{
        View::Portal, read_aloud_script(access.reading_rate, sound.muted ? 0 : sound.level), true});
  } else if (kind == "stop") {
    context.step.effects.emplace_back(RunScript{View::Portal, std::string(stop_reading_script), true});
  } else if (kind == "slower" || kind == "faster") {
    const int rate = next_rate(access.reading_rate, kind == "faster" ? 1 : -1);
    if (rate == access.reading_rate) return;
    access.reading_rate = rate;
    context.save_state();
    tell_bar(context);
  }
}

bool takes_zoom_keys(const AppState& app) { return app.state.access.zoom_granted != 100; }

void on_zoom_key(StepContext& context, int direction) {
  Access& access = context.app.state.access;
  // Not while the bar is in use: the keys there are the invigilator's.
  if (access.zoom_granted == 100 || context.app.bar_focused) return;
  const int zoom = direction == 0 ? access.zoom_granted
                                  : next_zoom(access.zoom, direction, access.zoom_granted);
  if (zoom == access.zoom) return;
  access.zoom = zoom;
  context.save_state();
  context.step.effects.emplace_back(SetZoom{zoom});
  tell_bar(context);
}

void apply_access_at_start(StepContext& context) {
  apply_change(context, Access{});
}

void clear_access(StepContext& context) {
  AppState& app = context.app;
  const Access before = app.state.access;
  if (before == Access{}) return;
  app.state.access = Access{};
  if (before.read_aloud) {
    context.step.effects.emplace_back(RunScript{View::Portal, std::string(stop_reading_script), true});
  }
  context.save_state();
  apply_change(context, before);
  tell_bar(context);
}

nlohmann::json access_for_bar(const Access& access) {
  return {{"read_aloud", access.read_aloud},       {"zoom_granted", access.zoom_granted},
          {"zoom", access.zoom},                   {"overlay", overlay_word(access.overlay)},
          {"high_contrast", access.high_contrast}, {"screen_reader", access.screen_reader},
          {"spell_check", access.spell_check}, {"rate", access.reading_rate}};
}

std::string spelling_language(const AppState& app) {
  if (app.config && !app.config->language.empty()) return app.config->language;
  return std::string(default_spelling_language);
}

}  // namespace qv

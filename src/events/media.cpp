/*
 * Decides whether portal pages may use the microphone and camera, and keeps the bar's display in
 * step. A request is answered at once when the stored answers decide it; otherwise it waits while
 * the bar asks about one device at a time. Each new answer is stored first, then settle_waiting
 * goes through the queue again and picks the next question, and the bar is redrawn last. Sound
 * level and the end of a sitting work on the same state.
 */
#include "events/media.h"

#include <algorithm>
#include <string>

#include "app/addresses.h"
#include "embedded/sound_level_js.h"
#include "events/addresses.h"
#include "events/leave.h"
#include "events/messages.h"
#include "events/scripts.h"

namespace qv {
namespace {

// The reference lets callers write the stored answer. An empty optional means not answered yet,
// which is different from false.
std::optional<bool>& answer_of(AppState& app, Device device) {
  return device == Device::Microphone ? app.state.microphone : app.state.camera;
}
std::optional<bool> answer_of(const AppState& app, Device device) {
  return device == Device::Microphone ? app.state.microphone : app.state.camera;
}

bool& live_flag(AppState& app, Device device) {
  return device == Device::Microphone ? app.media.microphone_live : app.media.camera_live;
}

std::optional<Device> device_named(std::string_view word) {
  if (word == "microphone") return Device::Microphone;
  if (word == "camera") return Device::Camera;
  return std::nullopt;
}

// The devices a request asks for, microphone first.
std::vector<Device> devices_of(const MediaRequest& request) {
  std::vector<Device> devices;
  if (request.microphone) devices.push_back(Device::Microphone);
  if (request.camera) devices.push_back(Device::Camera);
  return devices;
}

// Allow when every device is allowed, Refuse when one is refused, Ask otherwise.
MediaDecision decide_by_answers(const AppState& app, const MediaRequest& request) {
  const auto devices = devices_of(request);
  // Without this test an empty request would leave all_allowed true and be allowed.
  if (devices.empty()) return MediaDecision::Refuse;
  bool all_allowed = true;
  for (Device device : devices) {
    const auto answer = answer_of(app, device);
    // An unanswered device does not compare equal to false, so the loop goes on: with the
    // microphone unanswered and the camera refused, the result is Refuse, not Ask.
    if (answer == false) return MediaDecision::Refuse;
    if (!answer) all_allowed = false;
  }
  return all_allowed ? MediaDecision::Allow : MediaDecision::Ask;
}

void show_bar(StepContext& context) { context.run_script(View::Bar, bar_media_script(context.app)); }

// Answers every waiting request the sitting's answers now decide, then puts the next device
// still unanswered to the bar.
void settle_waiting(StepContext& context) {
  AppState& app = context.app;
  auto& waiting = app.media.waiting;
  // The iterator moves on only past requests that stay; erase already returns the next one.
  // Requests are answered in order of arrival.
  for (auto it = waiting.begin(); it != waiting.end();) {
    const MediaDecision decision = decide_by_answers(app, *it);
    if (decision == MediaDecision::Ask) {
      ++it;
      continue;
    }
    context.step.effects.emplace_back(AnswerMedia{it->id, decision == MediaDecision::Allow});
    it = waiting.erase(it);
  }
  // A question already on the bar is left alone. The front request is still undecided here, so it
  // has at least one unanswered device: if it wants both and the microphone is allowed, the camera
  // is asked about.
  if (!app.media.asking && !waiting.empty()) {
    for (Device device : devices_of(waiting.front())) {
      if (!answer_of(app, device)) {
        app.media.asking = device;
        break;
      }
    }
  }
}

void refuse_all_waiting(StepContext& context) {
  for (const MediaRequest& request : context.app.media.waiting) {
    // Each request gets its answer before the queue is cleared, since the ids are lost with it.
    context.step.effects.emplace_back(AnswerMedia{request.id, false});
  }
  context.app.media.waiting.clear();
  context.app.media.asking.reset();
}

}  // namespace

MediaDecision decide_media(const AppState& app, const MediaRequested& requested) {
  if (requested.view != View::Portal) return MediaDecision::Refuse;
  // The document that asks: the frame where the engine names it (its own origin or the
  // portal's), and in any case the document the portal view shows, which must be the portal's
  // and not one the host is leaving.
  if (!portal_view_on_portal(app) || app.portal_navigation) return MediaDecision::Refuse;
  if (requested.frame && !on_portal(app, *requested.frame)) return MediaDecision::Refuse;
  const MediaDecision decision = decide_by_answers(app, requested.request);
  // The cap counts only against requests that would have to wait; one the stored answers decide is
  // unaffected by a full queue.
  if (decision == MediaDecision::Ask && app.media.waiting.size() >= media_waiting_cap) {
    return MediaDecision::Refuse;
  }
  return decision;
}

std::string media_prompt_text(Device device) {
  return "The exam portal asks to use the " + std::string(device_word(device)) + ".";
}

void on_media_requested(StepContext& context, const MediaRequested& requested) {
  const MediaDecision decision = decide_media(context.app, requested);
  if (decision != MediaDecision::Ask) {
    context.step.effects.emplace_back(
        AnswerMedia{requested.request.id, decision == MediaDecision::Allow});
    return;
  }
  // Read before settle_waiting, which may set it. When a question was already showing, the new
  // request only joins the queue and the bar needs no update.
  const bool was_asking = context.app.media.asking.has_value();
  context.app.media.waiting.push_back(requested.request);
  settle_waiting(context);
  if (!was_asking) show_bar(context);
}

void on_media_answer(StepContext& context, const nlohmann::json& message) {
  AppState& app = context.app;
  const auto device = device_named(text_member(message, "device"));
  // Only an answer about the device now being asked about counts, so a late one for another device
  // changes nothing.
  if (!device || app.media.asking != device || !message.is_object()) return;
  const auto allow = message.find("allow");
  if (allow == message.end() || !allow->is_boolean()) return;
  // The answer must be stored before settle_waiting reads it. If a request wants both devices and
  // the microphone is allowed first, it stays queued and the question moves on to the camera.
  answer_of(app, *device) = allow->get<bool>();
  context.save_state();
  app.media.asking.reset();
  settle_waiting(context);
  show_bar(context);
}

void on_consent(StepContext& context, const nlohmann::json& message) {
  AppState& app = context.app;
  const auto device = device_named(text_member(message, "device"));
  // Unlike the answer to a prompt, a change made here needs the bar to be unlocked.
  if (!device || !message.is_object() || !is_unlocked(app, context.now())) return;
  const auto allow = message.find("allow");
  if (allow == message.end() || !allow->is_boolean()) return;
  if (answer_of(app, *device) == allow->get<bool>()) return;
  // Read before the answer is overwritten. As equal answers have already returned, a device that
  // was allowed is now refused, so its running capture is stopped.
  const bool was_allowed = answer_of(app, *device) == true;
  answer_of(app, *device) = allow->get<bool>();
  context.save_state();
  if (was_allowed) context.step.effects.emplace_back(StopCapture{*device});
  // The prompt about the device has its answer now.
  if (app.media.asking == device) app.media.asking.reset();
  settle_waiting(context);
  show_bar(context);
}

void on_capture_changed(StepContext& context, const CaptureChanged& changed) {
  AppState& app = context.app;
  live_flag(app, changed.device) = changed.live;
  // Capture that is live without a stored yes, whether refused or unanswered, is told to stop. The
  // flag keeps the reported value until another report changes it.
  if (changed.live && answer_of(app, changed.device) != true) {
    context.step.effects.emplace_back(StopCapture{changed.device});
  }
  show_bar(context);
}

std::string sound_level_script(int level) {
  constexpr std::string_view placeholder = "__LEVEL__";
  const int clamped = std::clamp(level, 0, 100);
  // Built from whole digits, always with two decimals: 5 gives "0.05", 75 gives "0.75" and 100
  // gives "1.00".
  std::string fraction = std::to_string(clamped / 100) + "." + std::to_string(clamped % 100 / 10) +
                         std::to_string(clamped % 10);
  std::string script(embedded::sound_level_js());
  for (auto at = script.find(placeholder); at != std::string::npos;
       at = script.find(placeholder, at + fraction.size())) {
    script.replace(at, placeholder.size(), fraction);
  }
  return script;
}

void on_volume(StepContext& context, const nlohmann::json& message) {
  Sound& sound = context.app.media.sound;
  const std::string step = text_member(message, "step");
  if (step == "down") {
    // The level stays within 0 to 100, and either step unmutes even when the level is already at
    // its limit. Muting leaves the level as it is, so unmuting returns to it.
    sound.level = std::max(0, sound.level - sound_step);
    sound.muted = false;
  } else if (step == "up") {
    sound.level = std::min(100, sound.level + sound_step);
    sound.muted = false;
  } else if (step == "mute") {
    sound.muted = !sound.muted;
  } else {
    return;
  }
  context.step.effects.emplace_back(SetSound{sound});
  show_bar(context);
}

void drop_waiting_media(StepContext& context) {
  if (context.app.media.waiting.empty() && !context.app.media.asking) return;
  refuse_all_waiting(context);
  show_bar(context);
}

void end_sitting(StepContext& context) {
  AppState& app = context.app;
  // Copied before the queue is emptied, so that the end of the function can tell whether the bar
  // has anything new to show.
  const MediaState before = app.media;
  refuse_all_waiting(context);
  for (Device device : {Device::Microphone, Device::Camera}) {
    // The live flags are not cleared here; on_capture_changed updates them when the capture's
    // state is reported.
    if (live_flag(app, device)) context.step.effects.emplace_back(StopCapture{device});
  }
  const bool answered = app.state.microphone || app.state.camera;
  // The state is saved only when there was an answer to forget. The sound settings carry over.
  if (answered) {
    app.state.microphone.reset();
    app.state.camera.reset();
    context.save_state();
  }
  if (answered || app.media != before) show_bar(context);
}

bool bar_media_is_plain(const AppState& app) {
  // True only when nothing waits, is asked, live or answered, and the sound equals a default
  // Sound.
  return app.media.waiting.empty() && !app.media.asking && !app.media.microphone_live &&
         !app.media.camera_live && app.media.sound == Sound{} && !app.state.microphone &&
         !app.state.camera;
}

nlohmann::json bar_media_object(const AppState& app) {
  nlohmann::json object = nlohmann::json::object();
  object["ask"] = app.media.asking ? nlohmann::json(std::string(device_word(*app.media.asking)))
                                   : nlohmann::json(nullptr);
  object["askText"] = app.media.asking ? media_prompt_text(*app.media.asking) : std::string();
  nlohmann::json live = nlohmann::json::array();
  nlohmann::json allowed = nlohmann::json::array();
  nlohmann::json refused = nlohmann::json::array();
  for (Device device : {Device::Microphone, Device::Camera}) {
    const bool is_live = device == Device::Microphone ? app.media.microphone_live
                                                      : app.media.camera_live;
    const std::string word(device_word(device));
    if (is_live) live.push_back(word);
    // A device without an answer appears in neither list.
    if (answer_of(app, device) == true) allowed.push_back(word);
    if (answer_of(app, device) == false) refused.push_back(word);
  }
  object["live"] = std::move(live);
  object["allowed"] = std::move(allowed);
  object["refused"] = std::move(refused);
  object["level"] = app.media.sound.level;
  object["muted"] = app.media.sound.muted;
  return object;
}

std::string bar_media_script(const AppState& app) {
  // The dumped JSON serves directly as the call's argument, with its strings already quoted and
  // escaped.
  return "bar.media(" + bar_media_object(app).dump() + ")";
}

}  // namespace qv

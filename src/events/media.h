#pragma once
// The portal's use of the microphone and the camera, with the consent of the person at the
// computer, and the kiosk's own volume.
//
// A request (MediaRequested) is decided at once when it can be:
//   refused   it comes from the bar view, from no document of the portal (another site, a local
//             page, a frame of another host where the engine names the frame), while the host
//             navigates the portal view away, for no device, or for a device refused this
//             sitting; also when media_waiting_cap requests already wait.
//   allowed   every device it asks for was allowed this sitting.
// Otherwise it waits, and the bar asks about one device at a time ("The exam portal asks to use
// the microphone."). The bar's answer holds for the sitting: it is kept in state.json, answers
// every waiting request it decides, and the bar asks about the next device still unanswered.
// A new document in the portal view, or a crash of either view, refuses what waits: the
// document that asked is gone (or the prompt with it).
//
// The invigilator changes a device's answer either way in the unlocked menu, for the rest of the
// sitting: refused (withdrawn), it counts as refused from then on and a capture from it stops;
// allowed, the requests that wait for it are answered and the prompt about it closes. Exit app
// and Change school end the sitting: the answers are forgotten and every capture stops.
//
// While the view captures (CaptureChanged), the bar shows a dot and the device's name; a capture
// from a device that is not allowed is stopped.
#include <nlohmann/json.hpp>

#include "app/app_event.h"
#include "events/step_context.h"

namespace qv {

// What becomes of a request now.
enum class MediaDecision { Allow, Refuse, Ask };

// The decision for a request from `view` (pure: the state is not changed).
MediaDecision decide_media(const AppState& app, const MediaRequested& request);

// The prompt's text for the device: "The exam portal asks to use the microphone."
std::string media_prompt_text(Device device);

void on_media_requested(StepContext& context, const MediaRequested& request);

// "media_answer" from the bar page: {"device": "microphone"|"camera", "allow": true|false},
// taken only for the device the prompt asks about.
void on_media_answer(StepContext& context, const nlohmann::json& message);

// "consent" from the bar page: {"device": ..., "allow": true|false}, taken only while the bar
// is unlocked.
void on_consent(StepContext& context, const nlohmann::json& message);

void on_capture_changed(StepContext& context, const CaptureChanged& changed);

// The script that sets the kiosk's level (0 to 100) on a page's media elements, now and as each
// starts to play; the shells run it in the portal view's documents with the engine's mute.
std::string sound_level_script(int level);

// "volume" from the bar page: {"step": "down"|"up"|"mute"}, from anyone.
void on_volume(StepContext& context, const nlohmann::json& message);

// The portal view shows a new document, or a view's web process ended: what waits is refused
// and the prompt closes.
void drop_waiting_media(StepContext& context);

// Exit app or Change school: the answers are forgotten, waiting requests refused, captures
// stopped.
void end_sitting(StepContext& context);

// bar.media({...}): what the bar shows of the prompt, captures, answers and volume.
std::string bar_media_script(const AppState& app);

// True when the bar has nothing of the portal's devices to show and the volume is as it starts.
bool bar_media_is_plain(const AppState& app);

// The same object, for the bar page's config when the page is built.
nlohmann::json bar_media_object(const AppState& app);

}  // namespace qv

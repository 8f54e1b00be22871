// What the portal view captures from the microphone and the camera, as far as WebView2 lets the
// kiosk know it: the engine reports no capture and has no way to stop one, so the capture guard
// (capture_guard.js) in the portal's documents reports and stops the tracks it sees, and a
// withdrawn device that the document shown was given is ended with the document.
#include <nlohmann/json.hpp>

#include <string>

#include "config/json_text.h"
#include "embedded/capture_guard_js.h"
#include "events/addresses.h"
#include "platform/windows/kiosk/web_view.h"
#include "platform/windows/os/wide.h"

namespace qv::win {
namespace {

constexpr std::string_view report_start = R"({"kind":"capture",)";

bool& live_flag(WebView2View& v, Device device) {
  return device == Device::Microphone ? v.microphone_live : v.camera_live;
}

bool& given_flag(WebView2View& v, Device device) {
  return device == Device::Microphone ? v.microphone_given : v.camera_given;
}

void set_live(WebView2View& v, Device device, bool live) {
  // A document that captures has the device, however it came by it (an answer the runtime kept
  // from before, say).
  if (live) given_flag(v, device) = true;
  if (live_flag(v, device) == live) return;
  live_flag(v, device) = live;
  if (v.proxy) v.proxy->post(CaptureChanged{device, live});
}

// 0 or 1 under the name, else nothing.
std::optional<bool> flag_at(const nlohmann::json& report, const char* name) {
  const auto found = report.find(name);
  if (found == report.end() || !found->is_number_integer()) return std::nullopt;
  const auto value = found->get<std::int64_t>();
  if (value != 0 && value != 1) return std::nullopt;
  return value == 1;
}

}  // namespace

std::string capture_guard_script(const WebView2View& v) {
  std::string script(embedded::capture_guard_js());
  const auto at = script.find("__STOP__;");
  if (at != std::string::npos) script.replace(at, 8, json_quoted(v.capture_stop));
  return script;
}

bool take_capture_report(WebView2View& v, std::string_view text, std::string_view sender) {
  if (v.kind != View::Portal || text.substr(0, report_start.size()) != report_start) return false;
  // Within the page's budget, and only from the portal's own top document: a report from
  // anywhere else is dropped.
  if (!v.proxy || !v.proxy->spend_message(View::Portal) || !on_portal(*v.app, sender)) return true;
  const auto report = nlohmann::json::parse(text, nullptr, false);
  if (!report.is_object() || report.size() != 3) return true;
  const auto microphone = flag_at(report, "microphone");
  const auto camera = flag_at(report, "camera");
  if (!microphone || !camera) return true;
  set_live(v, Device::Microphone, *microphone);
  set_live(v, Device::Camera, *camera);
  return true;
}

void note_media_given(WebView2View& v, COREWEBVIEW2_PERMISSION_KIND kind) {
  if (kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE) v.microphone_given = true;
  if (kind == COREWEBVIEW2_PERMISSION_KIND_CAMERA) v.camera_given = true;
}

void end_document_capture(WebView2View& v) {
  v.ending_document = false;
  v.microphone_given = false;
  v.camera_given = false;
  set_live(v, Device::Microphone, false);
  set_live(v, Device::Camera, false);
}

void stop_capture_in_view(WebView2View& v, Device device) {
  if (!v.webview || v.kind != View::Portal) return;
  // The guards stop the tracks they know of at once.
  const std::string event = v.capture_stop + (device == Device::Microphone ? "-audio" : "-video");
  v.webview->ExecuteScript(
      to_utf16("window.dispatchEvent(new Event(" + json_quoted(event) + "))").c_str(), nullptr);
  // A track the guards never saw cannot be stopped or even known of: when the document shown was
  // given the device, the document goes, and every track of it and its frames with it.
  if (given_flag(v, device)) {
    v.microphone_given = false;
    v.camera_given = false;
    v.ending_document = true;
    v.webview->Reload();
  }
}

}  // namespace qv::win

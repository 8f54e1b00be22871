#pragma once
// Sound and the capture devices of the portal: the devices a page may ask for, the requests
// that wait for the bar's prompt, what the view reports it captures, and the kiosk's own volume.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace qv {

enum class Device { Microphone, Camera };

// The device as the bar names it in its prompt and indicator: "microphone", "camera".
std::string_view device_word(Device device);

// A page's request for capture devices, as the shell numbers it: answered once, by its id.
struct MediaRequest {
  std::uint64_t id = 0;
  bool microphone = false;
  bool camera = false;
  bool operator==(const MediaRequest&) const = default;
};

// The most requests that wait for the prompt at once; any more are refused at once, so a page
// that floods the kiosk with requests holds one prompt and a bounded queue.
inline constexpr std::size_t media_waiting_cap = 8;

// The kiosk's own output: a level in steps of 10 from 0 to 100, and mute. Only the kiosk's
// views are turned down; nothing of the system's mixer is touched.
struct Sound {
  int level = 100;
  bool muted = false;
  bool operator==(const Sound&) const = default;
};

inline constexpr int sound_step = 10;

struct MediaState {
  // Requests of the portal view's current document that wait for an answer, oldest first.
  std::deque<MediaRequest> waiting;
  // The device the bar's prompt asks about, while it shows.
  std::optional<Device> asking;
  // What the portal view reports it captures now.
  bool microphone_live = false;
  bool camera_live = false;
  Sound sound;
  bool operator==(const MediaState&) const = default;
};

}  // namespace qv

#include "platform/linux/kiosk/kiosk_sound.h"

#include <pulse/glib-mainloop.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <string>

#include "base/os.h"

namespace qv::gtk {
namespace {

// The property that marks a stream as this kiosk's: its process id.
constexpr char tag_key[] = "quorvane.exam.kiosk";

struct Mixer {
  pa_glib_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  Sound sound;
};

Mixer& mixer() {
  static Mixer instance;
  return instance;
}

const std::string& own_tag() {
  static const std::string tag = std::to_string(getpid());
  return tag;
}

// Puts one stream of the kiosk's at its sound. The kiosk's own process speaks read aloud at the
// kiosk's level already (the utterance's volume), so its streams take only the mute.
void settle_stream(pa_context* context, const pa_sink_input_info* info, int eol, void*) {
  if (eol != 0 || info == nullptr) return;
  const char* tag = pa_proplist_gets(info->proplist, tag_key);
  if (tag == nullptr || own_tag() != tag) return;
  const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  const bool own_process = pid != nullptr && own_tag() == pid;
  const Sound& sound = mixer().sound;
  const int mute = sound.muted || sound.level == 0 ? 1 : 0;
  if (info->mute != mute) {
    if (pa_operation* op = pa_context_set_sink_input_mute(context, info->index, mute, nullptr, nullptr)) {
      pa_operation_unref(op);
    }
  }
  if (!info->has_volume || !info->volume_writable || info->volume.channels == 0) return;
  pa_cvolume volume;
  pa_cvolume_set(&volume, info->volume.channels,
                 own_process ? PA_VOLUME_NORM : pa_sw_volume_from_linear(sound.level / 100.0));
  if (pa_cvolume_equal(&volume, &info->volume) != 0) return;
  if (pa_operation* op = pa_context_set_sink_input_volume(context, info->index, &volume, nullptr, nullptr)) {
    pa_operation_unref(op);
  }
}

void settle_all(pa_context* context) {
  if (pa_operation* op = pa_context_get_sink_input_info_list(context, settle_stream, nullptr)) {
    pa_operation_unref(op);
  }
}

// A stream that opens or changes (another program may change its volume) is put back at the
// kiosk's sound.
void on_stream_event(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void*) {
  if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
  const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (kind != PA_SUBSCRIPTION_EVENT_NEW && kind != PA_SUBSCRIPTION_EVENT_CHANGE) return;
  if (pa_operation* op = pa_context_get_sink_input_info(context, index, settle_stream, nullptr)) {
    pa_operation_unref(op);
  }
}

void on_state(pa_context* context, void*) {
  if (pa_context_get_state(context) != PA_CONTEXT_READY) return;
  pa_context_set_subscribe_callback(context, on_stream_event, nullptr);
  if (pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr)) {
    pa_operation_unref(op);
  }
  settle_all(context);
}

// The connection to the sound server, made at the first change of the sound and made again
// after the server went away.
pa_context* connection() {
  Mixer& m = mixer();
  if (m.context != nullptr) {
    const pa_context_state_t state = pa_context_get_state(m.context);
    if (PA_CONTEXT_IS_GOOD(state)) return m.context;
    pa_context_set_state_callback(m.context, nullptr, nullptr);
    pa_context_unref(m.context);
    m.context = nullptr;
  }
  if (m.loop == nullptr) m.loop = pa_glib_mainloop_new(nullptr);
  if (m.loop == nullptr) return nullptr;
  m.context = pa_context_new(pa_glib_mainloop_get_api(m.loop), "Quorvane Exam volume");
  if (m.context == nullptr) return nullptr;
  pa_context_set_state_callback(m.context, on_state, nullptr);
  if (pa_context_connect(m.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    pa_context_unref(m.context);
    m.context = nullptr;
  }
  return m.context;
}

}  // namespace

void tag_kiosk_sound() {
  // PULSE_PROP holds "key=value" pairs apart by spaces; every client library of the kiosk and
  // of the processes it starts adds them to the properties of its streams.
  const auto before = os::env("PULSE_PROP");
  std::string props = before ? *before + " " : std::string();
  props += std::string(tag_key) + "=" + own_tag();
  setenv("PULSE_PROP", props.c_str(), 1);
}

void set_kiosk_sound(WebKitWebView* view, Sound sound) {
  webkit_web_view_set_is_muted(view, sound.muted || sound.level == 0 ? TRUE : FALSE);
  mixer().sound = sound;
  pa_context* context = connection();
  if (context != nullptr && pa_context_get_state(context) == PA_CONTEXT_READY) settle_all(context);
}

}  // namespace qv::gtk

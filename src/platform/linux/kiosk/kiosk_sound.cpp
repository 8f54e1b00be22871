#include "platform/linux/kiosk/kiosk_sound.h"

#include <string>

#include "events/media.h"

namespace qv::gtk {

void set_kiosk_sound(WebKitWebView* view, Sound sound) {
  webkit_web_view_set_is_muted(view, sound.muted || sound.level == 0 ? TRUE : FALSE);
  const std::string script = sound_level_script(sound.level);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      "qvexam", nullptr, nullptr, nullptr, nullptr);
}

}  // namespace qv::gtk

#include "platform/linux/kiosk/kiosk_sound.h"

#include <string>

namespace qv::gtk {

void set_kiosk_sound(WebKitWebView* view, Sound sound) {
  webkit_web_view_set_is_muted(view, sound.muted || sound.level == 0 ? TRUE : FALSE);
  // The level as a fraction; the listener is kept on the window of the document and replaced
  // with each new level.
  const std::string level = std::to_string(sound.level / 100.0);
  const std::string script =
      "(function(){var v=" + level +
      ";var set=function(e){var t=e.target;if(t instanceof HTMLMediaElement)t.volume=v;};"
      "if(window.__qvSound)document.removeEventListener('play',window.__qvSound,true);"
      "window.__qvSound=set;document.addEventListener('play',set,true);"
      "document.querySelectorAll('audio,video').forEach(function(m){m.volume=v;});})()";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      "qvexam", nullptr, nullptr, nullptr, nullptr);
}

}  // namespace qv::gtk

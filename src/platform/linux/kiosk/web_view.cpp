#include "platform/linux/kiosk/web_view.h"

#include "embedded/bridge_js.h"
#include "embedded/bridge_world_js.h"
#include "pages/lockdown.h"
#include "platform/linux/kiosk/view_handlers.h"

namespace qv::gtk {
namespace {

// The isolated script world in which the host's end of the bridge lives.
constexpr const char* bridge_world = "qvexam";

void add_top_frame_script(WebKitUserContentManager* content, std::string_view source,
                          const char* world) {
  const std::string text(source);
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Turns on one of the engine's features by its identifier, if this engine has it.
void enable_feature(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature)) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

WebKitSettings* view_settings(const WebViewOptions& options) {
  WebKitSettings* settings = webkit_settings_new();
  if (!options.gl_compositing) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_zoom_text_only(settings, FALSE);
  // No back/forward page cache: a page shown again is asked for again, never brought back
  // from memory after the kiosk's state has moved on.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // Sound and video play; the portal may ask for the microphone and the camera, and the core
  // answers every request (events/media.h). The bar asks for nothing.
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, options.kind == View::Portal);
  webkit_settings_set_enable_mock_capture_devices(settings, options.mock_capture);
  // Made-up devices are granted by the engine itself unless it is told to ask: they must be
  // asked for like real ones, so that the tests see the kiosk's own answers.
  if (options.mock_capture) enable_feature(settings, "MockCaptureDevicesPrompt");
  return settings;
}

}  // namespace

Result<WebKitWebView*> create_web_view(const WebViewOptions& options, EventLoop& loop,
                                       std::shared_ptr<AppState> app) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, "ipc",
                                                                             bridge_world)) {
    g_object_unref(content);
    return fail("WebKit: the message bridge could not be registered.");
  }
  add_top_frame_script(content, embedded::bridge_world_js(), bridge_world);
  add_top_frame_script(content, embedded::bridge_js(), nullptr);
  if (options.kind == View::Portal) add_top_frame_script(content, lockdown_script(), nullptr);

  WebKitSettings* settings = view_settings(options);
  // Never a related view: each view has a web process of its own, so a portal page that hangs
  // or crashes cannot take the bar with it.
  GObject* object =
      G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", options.context,
                            "user-content-manager", content, "settings", settings,
                            "is-controlled-by-automation", options.automation, nullptr));
  g_object_unref(settings);
  if (object == nullptr) {
    g_object_unref(content);
    return fail("WebKit: the web view could not be made.");
  }
  auto* view = WEBKIT_WEB_VIEW(object);
  if (options.kind == View::Bar) {
    // Nothing dropped on the bar navigates anything: the bar takes no drops at all.
    gtk_drag_dest_unset(GTK_WIDGET(view));
  }
  auto* handlers = new ViewHandlers();
  handlers->kind = options.kind;
  handlers->origin = options.origin;
  handlers->loop = &loop;
  handlers->app = std::move(app);
  install_view_handlers(view, content, handlers);
  g_object_unref(content);  // the view keeps it
  return view;
}

}  // namespace qv::gtk

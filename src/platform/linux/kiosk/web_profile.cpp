#include "platform/linux/kiosk/web_profile.h"

#include <libsoup/soup.h>

#include <string_view>

#include "app/local_pages.h"
#include "base/os.h"
#include "kiosk/automation_switch.h"
#include "pages/page_server.h"
#include "platform/linux/kiosk/view_handlers.h"

namespace qv::gtk {
namespace {

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "";
  }
}

// Every request to the local pages origin, from either view, ends in exactly one response.
void on_local_page(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<std::shared_ptr<AppState>*>(data);
  const ViewHandlers* handlers = view_handlers(webkit_uri_scheme_request_get_web_view(request));
  // A request from anything but the kiosk's two views gets the not-found answer.
  const PageResponse page =
      handlers == nullptr
          ? PageResponse{}
          : serve_local_page(*app, handlers->kind, webkit_uri_scheme_request_get_uri(request),
                             embedded_templates());

  GBytes* body = g_bytes_new(page.body.data(), page.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status),
                                        reason_phrase(page.status));
  // A response without a content type (the not-found answer) is shown as plain text.
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : page.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "content-type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// Second guard behind the response decisions: nothing is ever saved.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

// A WebDriver session created for tests drives the two existing views.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(data), "qv-portal-view"));
}

void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "QuorvaneExam");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), context);
}

}  // namespace

bool settle_inspector_environment() {
  const auto test_switch = os::env("QV_TEST_AUTOMATION");
  const auto inspector = os::env("WEBKIT_INSPECTOR_SERVER");
  const bool automation = automation_allowed(
      test_switch ? std::optional<std::string_view>(*test_switch) : std::nullopt,
      inspector ? std::optional<std::string_view>(*inspector) : std::nullopt);
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  if (!automation) g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  return automation;
}

void settle_renderer_environment(bool software_gl) {
  // Runs on the main thread after the toolkit started and before the engine starts a thread.
  if (software_gl) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

Result<WebKitWebContext*> create_web_context(const std::string& user_dir,
                                             std::shared_ptr<AppState> app, bool automation) {
  const std::string data_dir = os::join_path(user_dir, "WebKit");
  const std::string cache_dir = os::join_path(data_dir, "Cache");
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  if (data == nullptr) return fail("WebKit: the browsing profile could not be made.");
  // Cookies are kept only in memory unless they are given a file.
  const std::string cookies = os::join_path(data_dir, "cookies.sqlite");
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                               cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // The engine's own memory watch keeps its defaults; a web process that outgrows the computer
  // is ended by the kiosk's cheaper one (memory_watch.h).
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  if (context == nullptr) return fail("WebKit: the web context could not be made.");

  webkit_web_context_register_uri_scheme(
      context, linux_scheme, on_local_page, new std::shared_ptr<AppState>(std::move(app)),
      [](gpointer p) { delete static_cast<std::shared_ptr<AppState>*>(p); });
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  // No spelling marks, whatever a page's spellcheck attribute says, until the invigilator
  // grants the checker (set_spell_check).
  webkit_web_context_set_spell_checking_enabled(context, FALSE);

  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  return context;
}

void set_spell_check(WebKitWebContext* context, bool on, std::string_view language) {
  if (on) {
    std::string locale(language);
    for (char& c : locale) {
      if (c == '-') c = '_';
    }
    const gchar* const languages[] = {locale.c_str(), nullptr};
    webkit_web_context_set_spell_checking_languages(context, languages);
  }
  webkit_web_context_set_spell_checking_enabled(context, on ? TRUE : FALSE);
}

}  // namespace qv::gtk

// The web process side of the request hash. WebKitGTK 4.1 lets the UI process neither see nor
// change the requests of sub-resources, fetch and XHR; a web process extension's page gets
// each of them, redirects included, in its "send-request" signal before it leaves. The kiosk
// loads this module only when the school set a portal key (request_hash.cpp), and passes it
// the portal's origin, the key and the bar's address. The bar view shows the bar page and
// nothing else (its navigation policy and the page handler see to that), so a page whose
// address is the bar's is the bar view's, and every other page is the portal view's. Page ids
// are no help here: a view's first web process starts before the kiosk can read its id.
// Pages cannot reach the module: the key stays in this process's memory and goes only into
// the hash of an address.
#include <gmodule.h>
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <string_view>

#include "config/portal_key.h"

namespace {

struct Signing {
  std::string portal;
  std::string key;
  std::string bar;  // the bar page's address
};

// True when `address` is `base` or lies below it ("/", "?" or "#" after it).
bool lies_within(std::string_view address, std::string_view base) {
  if (!address.starts_with(base)) return false;
  return address.size() == base.size() || std::string_view("/?#").find(address[base.size()]) !=
                                              std::string_view::npos;
}

// Every request of the portal view's page: the header for the portal's origin, and none for
// any other (a redirect away from the portal would otherwise keep the one it had).
gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                         gpointer data) {
  const auto& signing = *static_cast<const Signing*>(data);
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  if (headers == nullptr) return FALSE;
  const std::string name(qv::request_hash_header);
  soup_message_headers_remove(headers, name.c_str());
  const char* uri = webkit_uri_request_get_uri(request);
  const char* page_uri = webkit_web_page_get_uri(page);
  if (uri == nullptr || (page_uri != nullptr && lies_within(page_uri, signing.bar))) return FALSE;
  if (const auto hash = qv::portal_request_hash(signing.portal, signing.key, uri)) {
    soup_message_headers_replace(headers, name.c_str(), hash->c_str());
  }
  return FALSE;  // the request goes on
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), data);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  if (user_data == nullptr ||
      !g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE("(sss)"))) {
    return;  // no key
  }
  const char* portal = nullptr;
  const char* key = nullptr;
  const char* bar = nullptr;
  g_variant_get(const_cast<GVariant*>(user_data), "(&s&s&s)", &portal, &key, &bar);
  // Lives as long as the web process.
  auto* signing = new Signing{portal, key, bar};
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), signing);
}

// The local pages on Windows: every request a view makes to http://qvexam.localhost, from the
// top document, a frame or a worker, is answered by the page handler. No such request ever
// reaches the network (where a *.localhost name would reach whatever listens on the loopback).
// With the school's portal key, every other request of the portal view passes here too: the
// one to the portal's origin leaves with the request hash, any other without it.
#include <shlwapi.h>

#include "app/addresses.h"
#include "config/portal_key.h"
#include "pages/page_server.h"
#include "platform/windows/os/wide.h"
#include "platform/windows/kiosk/web_view.h"

namespace qv::win {
namespace {

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200: return L"OK";
    case 404: return L"Not Found";
    default: return L"";
  }
}

bool signs_requests(const WebView2View& v) {
  return v.kind == View::Portal && v.app->config && v.app->config->portal_key;
}

// The request hash for the portal's origin; none for any other, even when the request (the
// next leg of a redirect away from the portal) arrives with one.
void sign(const WebView2View& v, ICoreWebView2WebResourceRequest* request, const std::string& uri) {
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  if (FAILED(request->get_Headers(headers.put())) || !headers) return;
  const std::wstring name = to_utf16(request_hash_header);
  const auto& config = *v.app->config;
  if (const auto hash = portal_request_hash(config.portal, config.portal_key, uri)) {
    headers->SetHeader(name.c_str(), to_utf16(*hash).c_str());
  } else {
    headers->RemoveHeader(name.c_str());
  }
}

HRESULT answer(WebView2View& v, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(&uri))) {
    return S_OK;
  }
  const std::string address = take_string(uri);
  if (!is_local_origin(address, v.origin)) {
    // Only the portal view's filter for every address lets one through.
    if (signs_requests(v)) sign(v, request.get(), address);
    return S_OK;
  }
  const PageResponse page = serve_local_page(*v.app, v.kind, address, embedded_templates());
  std::wstring headers;
  bool typed = false;
  for (const auto& [name, value] : page.headers) {
    headers += to_utf16(name) + L": " + to_utf16(value) + L"\r\n";
    typed = typed || _stricmp(name.c_str(), "content-type") == 0;
  }
  // A response without a content type (the not-found answer) is shown as plain text.
  if (!typed) headers += L"Content-Type: text/plain; charset=utf-8\r\n";
  ComPtr<IStream> body = ComPtr<IStream>::adopt(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(page.body.data()),
                        static_cast<UINT>(page.body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (FAILED(v.environment->CreateWebResourceResponse(body.get(), page.status,
                                                      reason_phrase(page.status),
                                                      headers.c_str(), response.put()))) {
    return S_OK;
  }
  return args->put_Response(response.get());
}

}  // namespace

Result<void> serve_local_pages(WebView2View& view) {
  const std::wstring filter = to_utf16(view.origin) + L"/*";
  // Every frame's requests need the filter with request source kinds; the older one sees
  // only the main frame's and same-origin frames'.
  const auto webview22 = query<ICoreWebView2_22>(view.webview.get());
  if (!webview22) {
    return fail(step_failure("the runtime is too old for this program (ICoreWebView2_22)",
                             E_NOINTERFACE));
  }
  // A worker's request is raised on every view that has a filter for its kind: only the portal
  // view, whose pages have workers, answers them, so that each request is answered once.
  const auto kinds = view.kind == View::Portal ? COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL
                                               : COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  if (const HRESULT result = webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, kinds);
      FAILED(result)) {
    return fail(step_failure("the local pages filter", result));
  }
  // The request hash: every request of the portal view, of every source kind, so that a
  // redirect's leg away from the portal can be seen to leave without the header.
  if (signs_requests(view)) {
    if (const HRESULT result = webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
            L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        FAILED(result)) {
      return fail(step_failure("the request hash filter", result));
    }
  }
  WebView2View* v = &view;
  EventRegistrationToken token{};
  const auto handler = make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
      [v](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return answer(*v, args);
      });
  if (const HRESULT result = view.webview->add_WebResourceRequested(handler.get(), &token);
      FAILED(result)) {
    return fail(step_failure("the local pages handler", result));
  }
  return {};
}

}  // namespace qv::win

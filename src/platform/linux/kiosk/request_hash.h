#pragma once
// The request hash on Linux: loads the web process extension (web_extension/) into the web
// processes when the school set a portal key, so that the portal view's page adds
// X-Quorvane-Request-Hash to every request to the portal's origin.
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "base/result.h"

namespace qv::gtk {

// The folder the extension is loaded from: "web-extensions" beside the program (the build
// tree), else lib/quorvane-exam/web-extensions beside the program's bin folder (the package).
// Nothing when neither holds it.
std::optional<std::string> web_extensions_folder();

// Gives each web process, as it starts, the portal and the key of the configuration current
// then, and the bar page's address (whose page signs nothing). Nothing is loaded while there
// is no key. Fails when there is a key and no extension to carry it.
Result<void> sign_portal_requests(WebKitWebContext* context, std::shared_ptr<AppState> app);

}  // namespace qv::gtk

#pragma once
// The one browsing profile of both views: a WebKitWebContext with its data under
// {user_dir}/WebKit (cookies kept in SQLite), the local pages scheme "qvexam" served by the
// local page handler, and no downloads.
#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "app/app_state.h"
#include "base/result.h"

namespace qv::gtk {

// Decides the inspector and automation for this run, before any web context exists: unless
// automation is switched on for tests (QV_TEST_AUTOMATION=1 and a loopback
// WEBKIT_INSPECTOR_SERVER), both inspector variables are removed from the environment.
// Returns whether automation is on.
bool settle_inspector_environment();

// Settles the engine's renderer for this run, before any web context exists. Where the display's
// GL is software only the views draw on the CPU, so the DMA-BUF renderer (GL buffers shared
// with the toolkit) is switched off: setting it up would only cost the start-up its GL
// initialisation. Left alone when the environment already decides it.
void settle_renderer_environment(bool software_gl);

// The web context for both views, its spelling checker off. `automation` lets a WebDriver
// session drive the views.
Result<WebKitWebContext*> create_web_context(const std::string& user_dir,
                                             std::shared_ptr<AppState> app, bool automation);

// Turns the context's spelling checker on with the language ("en-GB": the engine's "en_GB",
// a Hunspell dictionary through Enchant) or off.
void set_spell_check(WebKitWebContext* context, bool on, std::string_view language);

}  // namespace qv::gtk


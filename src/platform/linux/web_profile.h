#pragma once
// The one browsing profile of both views: a WebKitWebContext with its data under
// {user_dir}/WebKit (cookies kept in SQLite), the local pages scheme "qvexam" served by the
// local page handler, and no downloads.
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "main/app_state.h"
#include "platform/result.h"

namespace qv::gtk {

// Decides the inspector and automation for this run, before any web context exists: unless
// automation is switched on for tests (QV_TEST_AUTOMATION=1 and a loopback
// WEBKIT_INSPECTOR_SERVER), both inspector variables are removed from the environment.
// Returns whether automation is on.
bool settle_inspector_environment();

// The web context for both views. `automation` lets a WebDriver session drive the views.
Result<WebKitWebContext*> create_web_context(const std::string& user_dir,
                                             std::shared_ptr<SharedState> app, bool automation);

}  // namespace qv::gtk

